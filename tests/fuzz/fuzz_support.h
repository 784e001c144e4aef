// Shared pieces of the fuzz targets: one scratch directory per process, file
// helpers, checks that abort (so libFuzzer and the replay runner both see a
// broken invariant as a crash), and screen invariants. The files are those
// of the in-memory operating-system layer (memory_os.h) the targets run on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memory_os.h"
#include "hosts/script/script_host.h"
#include "runtime/console.h"
#include "runtime/screen_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace ds::fuzz {

[[noreturn]] void Fail(const char* file, int line, const char* what);

#define FUZZ_CHECK(cond)                                                        \
    do {                                                                        \
        if (!(cond)) ::ds::fuzz::Fail(__FILE__, __LINE__, #cond);               \
    } while (0)
#define FUZZ_FAIL(what) ::ds::fuzz::Fail(__FILE__, __LINE__, what)

// A directory of this process's own under $TMPDIR, removed when the process
// exits: the working directory while the program runs. Its files are in memory.
const std::string& ScratchDir();
std::string ScratchFile(const std::string& name);

void WriteFile(const std::string& path, std::string_view bytes);
// The file's bytes; `exists` false (and empty bytes) when it cannot be read.
std::string ReadFile(const std::string& path, bool* exists = nullptr);
// The same into `bytes`, whose buffer is kept; false when it cannot be read.
bool ReadFile(const std::string& path, std::string* bytes);
// The file is there and holds exactly `bytes`.
bool FileHolds(const std::string& path, std::string_view bytes);
// Removes a file or a whole directory tree, if there.
void RemovePath(const std::string& path);
void MakeDirs(const std::string& path);
// The names directly in `dir`, into `names` (see memfs::List).
void Listing(const std::string& dir, std::vector<std::string_view>* names);
// Files the program has open.
int OpenDescriptors();

// What ConsoleInit leaves, copied in from the screen it left once: in this
// build its fill of every cell is a traced compare a cell, most of what a
// short input costs.
void FreshConsole();

// The cursor lies inside the window, the window inside the screen.
void CheckScreenSane(const ScreenModel& s);
// Every cell of the screen is `c`, from the `from`th on (counted row by row from 0).
bool EveryCellIs(const ScreenModel& s, Cell c, size_t from = 0);
// The pause prompt "[PAUSE]" sits just in front of the cursor, in its colours.
void CheckPausePromptBeforeCursor(const ScreenModel& s);

// A scripted host for runs whose only waits are pauses: at every key it
// hands over, the prompt stands in front of the cursor.
class PauseHost : public ScriptHost {
  public:
    int ReadKeyByte() override {
        if (keysLeft() > 0) CheckPausePromptBeforeCursor(Screen());
        return ScriptHost::ReadKeyByte();
    }
};

// The working directory the program's relative paths resolve against, for
// the length of one run.
using memfs::InDirectory;

}  // namespace ds::fuzz
