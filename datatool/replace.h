// Replacing a file whole, so that a crash, a kill or a full disk at any
// moment leaves either all of the old file or all of the new one: a
// temporary file in the same directory, flushed to disk, renamed over it.
// One implementation per system (replace_posix.cpp, replace_windows.cpp).
#pragma once
#include <cstdint>
#include <string>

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

// Makes `backup` a second name of the file `h` has open (`target`), through a
// temporary name renamed over it: the old file itself becomes the backup when
// the new one replaces it, with nothing copied. False with *unsupported where
// the file system or the system has no such names; then the caller copies.
bool LinkBackup(OsHandle h, const std::string& target, const std::string& backup, bool* unsupported,
                std::string* error);

class ReplacementFile {
  public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();  // a file never committed is removed

    // A new temporary file beside `target`, with the owner and mode of `like`.
    bool Create(const std::string& target, const FileStamp& like, std::string* error);
    // The old `backup` of `target` under a temporary name, to be written over
    // in place of a new file: its blocks are reused, none freed or allocated.
    // Only a plain file that has no other name, that may be written and that
    // no editor holds; false where it is not one or the system cannot, and
    // then nothing changed. Write() only once `backup` names another file: it
    // takes the owner and mode of `like` then.
    bool Recycle(const std::string& target, const std::string& backup, const FileStamp& like);
    bool Write(const void* data, size_t n, std::string* error);
    // Flushed to disk and renamed over the target. `held`, the target's open
    // handle, is closed first where the system cannot rename over an open file.
    bool Commit(OsHandle* held, std::string* error);

  private:
    bool TakeOwnerAndMode(std::string* error);

    std::string target_, temp_;
    intptr_t handle_ = -1;
    FileStamp like_;
    bool recycled_ = false, adopted_ = false;
    uint64_t written_ = 0;
};

}  // namespace ds::datatool
