// Replacing a file whole, so that a crash, a kill or a full disk at any
// moment leaves either all of the old file or all of the new one: a
// temporary file in the same directory, flushed to disk, renamed over it.
// One implementation per system (replace_posix.cpp, replace_windows.cpp).
#pragma once
#include <cstdint>
#include <string>

#include "platform/runtime/os.h"

namespace ds::datatool {

// What tells whether a file changed: which file it is, its length, its time.
struct FileStamp {
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modifiedNs = 0;
    uint32_t owner = 0, group = 0, mode = 0;
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs;
    }
};

// The host's own path for a path as the board writes it.
bool HostPath(const std::string& dosPath, std::string* out, std::string* error);
bool StampOf(OsHandle h, FileStamp* out, std::string* error);
// Whether `hostPath` still names the file that `h` has open.
bool StillNamed(const std::string& hostPath, OsHandle h);

class ReplacementFile {
  public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();  // a file never committed is removed

    // A new temporary file beside `target`, with the owner and mode of `like`.
    bool Create(const std::string& target, const FileStamp& like, std::string* error);
    bool Write(const void* data, size_t n, std::string* error);
    // Flushed to disk and renamed over the target. `held`, the target's open
    // handle, is closed first where the system cannot rename over an open file.
    bool Commit(OsHandle* held, std::string* error);

  private:
    std::string target_, temp_;
    intptr_t handle_ = -1;
};

}  // namespace ds::datatool
