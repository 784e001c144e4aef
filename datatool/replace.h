// Replacing a file whole, so that a crash, a kill or a full disk at any
// moment leaves either all of the old file or all of the new one: a
// temporary file in the same directory, flushed to disk, renamed over it.
// One implementation per system (replace_posix.cpp, replace_windows.cpp).
#pragma once
#include <cstdint>
#include <string>

#include "data/board.h"  // the temporary files' names
#include "os/os.h"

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

// A path as this host writes it: backslashes on Windows.
std::string HostForm(const std::string& path);
// The system's own words for one of its error codes (errno, GetLastError()).
std::string SystemReason(int code);
// The system's code of the last failed call.
int LastSystemError();

// "is a directory" or "is not a regular file" for such a path; else empty.
std::string NotAFile(const std::string& hostPath);

// The host's own path for a path as the board writes it.
bool HostPath(const std::string& dosPath, std::string* out, std::string* error);
bool StampOf(OsHandle h, FileStamp* out, std::string* error);
// Where writing to `hostPath` lands: symbolic links in its last component
// followed to their end. The result may not exist yet. False, with the
// reason, for a loop or a link that cannot be read.
bool FinalPath(const std::string& hostPath, std::string* out, std::string* error);
// Whether two host paths name one file: the same file however it is reached
// (device and inode, or volume and file ID), or the same name but for case
// in the same directory, whether or not it is there yet.
bool SameFile(const std::string& a, const std::string& b);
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
    // Or a temporary second name, beside `target`, for the file `h` has open:
    // the old file itself becomes the backup, with nothing copied. False
    // with *unsupported where the file system or the system has no such
    // names; then the caller copies.
    bool LinkOf(OsHandle h, const std::string& target, bool* unsupported, std::string* error);
    bool Write(const void* data, size_t n, std::string* error);
    // Flushed to disk and closed, not yet renamed.
    bool Ready(std::string* error);
    // Ready, and renamed over the target. `held`, the target's open handle,
    // is closed first where the system cannot rename over an open file.
    // With `flushDirectory` the rename is on disk when it returns.
    bool Commit(OsHandle* held, std::string* error, bool flushDirectory = true);
    const std::string& tempPath() const { return temp_; }
    // Leaves the temporary file where it is, no longer this object's to remove.
    void Keep() { temp_.clear(); }

  private:
    bool TakeOwnerAndMode(std::string* error);

    std::string target_, temp_;
    intptr_t handle_ = -1;
    FileStamp like_;
    bool ready_ = false;
};

}  // namespace ds::datatool
