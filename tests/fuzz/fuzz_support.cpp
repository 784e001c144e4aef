/*
 * Forwards the targets' file helpers to memfs, so what a target writes is what the program under
 * test opens, and turns a broken check into an abort. Paths start from ScratchDir, which sets the
 * directory up at its first call. The screen checks only read the model they are given, while
 * FreshConsole overwrites the shared one.
 */
#include "fuzz_support.h"

#include "memory_os.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace ds::fuzz {

void Fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::fflush(stderr);
    // abort runs no atexit handlers, so RemoveScratch is skipped after a failed check.
    std::abort();
}

static std::string g_scratch;

static void RemoveScratch() {
    // The error_code overloads don't throw; an exception leaving an atexit handler would end in
    // std::terminate.
    std::error_code ec;
    std::filesystem::permissions(g_scratch, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(g_scratch, ec);
}

const std::string& ScratchDir() {
    if (g_scratch.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "daystats-fuzz-XXXXXX").string();
        // mkdtemp fills in the X's in place and creates the directory on disk; memfs then needs
        // the same path made separately.
        if (mkdtemp(tmpl.data()) == nullptr) Fail(__FILE__, __LINE__, "mkdtemp");
        g_scratch = tmpl;
        std::atexit(RemoveScratch);
        memfs::MakeDirs(g_scratch);
    }
    return g_scratch;
}

std::string ScratchFile(const std::string& name) { return ScratchDir() + "/" + name; }

void WriteFile(const std::string& path, std::string_view bytes) { memfs::Put(path, bytes); }

std::string ReadFile(const std::string& path, bool* exists) {
    std::string bytes;
    const bool there = memfs::Get(path, &bytes);
    if (exists) *exists = there;
    return bytes;
}

bool ReadFile(const std::string& path, std::string* bytes) {
    if (memfs::Get(path, bytes)) return true;
    // Get leaves the buffer alone on failure, so a reused one would still show the previous file's
    // bytes.
    bytes->clear();
    return false;
}

bool FileHolds(const std::string& path, std::string_view bytes) { return memfs::Holds(path, bytes); }

void RemovePath(const std::string& path) { memfs::Remove(path); }
void MakeDirs(const std::string& path) { memfs::MakeDirs(path); }
void Listing(const std::string& dir, std::vector<std::string_view>* names) { memfs::List(dir, names); }
int OpenDescriptors() { return memfs::OpenHandles(); }

void FreshConsole() {
    static const ScreenModel fresh = [] {
        ConsoleInit();
        return Screen();
    }();
    Screen() = fresh;
    // Needed at each call, since ConsoleInit runs only at the first.
    ResetConsoleInput();
}

void CheckScreenSane(const ScreenModel& s) {
    FUZZ_CHECK(1 <= s.winX1 && s.winX1 <= s.winX2 && s.winX2 <= kCols);
    FUZZ_CHECK(1 <= s.winY1 && s.winY1 <= s.winY2 && s.winY2 <= kRows);
    FUZZ_CHECK(s.winX1 <= s.curX && s.curX <= s.winX2);
    FUZZ_CHECK(s.winY1 <= s.curY && s.curY <= s.winY2);
    FUZZ_CHECK(s.damagedRows < (1u << kRows));
}

bool EveryCellIs(const ScreenModel& s, Cell c, size_t from) {
    constexpr size_t kCells = kCols * kRows;
    // Also keeps the unsigned kCells - from - 1 below from wrapping; from == kCells - 1 gives
    // length 0.
    if (from >= kCells) return true;
    // The first one `c` and each equal to the one after it: one compare for the lot.
    const Cell* first = &s.cells[0][0] + from;
    return *first == c && std::memcmp(first + 1, first, sizeof(Cell) * (kCells - from - 1)) == 0;
}

void CheckPausePromptBeforeCursor(const ScreenModel& s) {
    // Help and colour lines run in the whole screen, so cells follow each other row by row.
    FUZZ_CHECK(s.winX1 == 1 && s.winX2 == kCols && s.winY1 == 1 && s.winY2 == kRows);
    // Zero-based cell index from the one-based cursor: curY 1, curX 8 gives 7, the smallest that
    // leaves room for the prompt. With curY 2, curX 1 the prompt ends row 1.
    int at = (s.curY - 1) * kCols + (s.curX - 1);
    FUZZ_CHECK(at >= 7);
    static constexpr Cell kPrompt[] = {{'[', 0x01}, {'P', 0x09}, {'A', 0x09}, {'U', 0x09},
                                       {'S', 0x09}, {'E', 0x09}, {']', 0x01}};
    FUZZ_CHECK(std::memcmp(&s.cells[0][0] + (at - 7), kPrompt, sizeof kPrompt) == 0);
    FUZZ_CHECK(s.attr == 0x07);
}

}  // namespace ds::fuzz
