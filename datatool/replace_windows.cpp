/*
 * Replaces files on Windows by writing a temporary file in the target's directory and moving it
 * over the target, for the board's files and for a subcommand's output alike. Files are told apart
 * by volume and file index, read through handles opened without access rights. Open handles decide
 * the order of steps: a temporary file is closed before it is moved or deleted, and a handle on
 * the target is closed before the move. A handle of -1 and an empty temporary name mean that
 * nothing is left to clean up.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "datatool/output.h"
#include "datatool/replace.h"

namespace ds::datatool {

namespace {

// The classes keep handles as intptr_t, so their headers need no windows.h; -1 there is
// INVALID_HANDLE_VALUE.
HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::string Why(const std::string& path) { return HostForm(path) + ": " + SystemReason(static_cast<int>(GetLastError())); }

// Takes either slash, since paths may arrive in both forms: "a/b" and "a\b" both give "a", a bare
// "b" gives ".".
std::string DirOf(const std::string& p) {
    size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

bool Identify(HANDLE h, FileStamp* out) {
    BY_HANDLE_FILE_INFORMATION i;
    if (!GetFileInformationByHandle(h, &i)) return false;
    out->device = i.dwVolumeSerialNumber;
    // The index comes in two halves: high 1 and low 2 make 0x100000002. It identifies a file only
    // together with the volume.
    out->inode = (uint64_t{i.nFileIndexHigh} << 32) | i.nFileIndexLow;
    out->size = static_cast<int64_t>((uint64_t{i.nFileSizeHigh} << 32) | i.nFileSizeLow);
    out->modifiedNs =
        static_cast<int64_t>((uint64_t{i.ftLastWriteTime.dwHighDateTime} << 32) | i.ftLastWriteTime.dwLowDateTime) * 100;
    // On this system the mode holds file attributes, which Create() hands to the new file. Owner
    // and group stay as they were.
    out->mode = i.dwFileAttributes;
    return true;
}

}  // namespace

std::string HostForm(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

std::string SystemReason(int code) {
    char text[256] = "";
    // Without IGNORE_INSERTS, a text with places such as %1 would look for arguments that aren't
    // given. If there is no text for the code, the buffer stays empty and the number is reported.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code), 0,
                   text, sizeof text, nullptr);
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == '.')) t.pop_back();
    return t.empty() ? "Windows error " + std::to_string(code) : t;
}

int LastSystemError() { return static_cast<int>(GetLastError()); }

std::string NotAFile(const std::string& hostPath) {
    // A path that doesn't exist gives the empty string too, so only a directory is ever named
    // here.
    DWORD attributes = GetFileAttributesA(hostPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "is a directory"
                                                                                                  : "";
}

namespace {

// A handle that names a file or directory and may do nothing with it.
HANDLE OpenToLook(const std::string& path) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFile open a directory. Asking for no access
    // and sharing everything keeps the look from clashing with a program that has the file open.
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool IdOf(const std::string& path, FileStamp* out) {
    HANDLE h = OpenToLook(path);
    // A path that can't be opened has no identity, so SameFile() falls back on its name.
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = Identify(h, out);
    CloseHandle(h);
    return ok;
}

}  // namespace

bool FinalPath(const std::string& hostPath, std::string* out, std::string* error) {
    *out = hostPath;
    DWORD attributes = GetFileAttributesA(hostPath.c_str());
    // A missing file or one that is no link is its own final place and needs no handle.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
    // Opening follows the link, so the handle's name is the name of the file at its end. A link to
    // nothing can't be opened and is refused.
    HANDLE h = OpenToLook(hostPath);
    char final[MAX_PATH * 2];
    DWORD n = h == INVALID_HANDLE_VALUE ? 0 : GetFinalPathNameByHandleA(h, final, sizeof final, FILE_NAME_NORMALIZED);
    // On success n is the length without the terminator; a value as large as the buffer means that
    // the name didn't fit.
    if (n == 0 || n >= sizeof final) {
        *error = SystemReason(static_cast<int>(GetLastError()));
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        return false;
    }
    CloseHandle(h);
    *out = final;
    return true;
}

bool SameFile(const std::string& a, const std::string& b) {
    FileStamp ia, ib;
    // Catches one file under two names, such as hard links, if both can be opened.
    if (IdOf(a, &ia) && IdOf(b, &ib) && ia.device == ib.device && ia.inode == ib.inode) return true;
    FileStamp da, db;
    size_t sa = a.find_last_of("\\/:"), sb = b.find_last_of("\\/:");
    std::string na = sa == std::string::npos ? a : a.substr(sa + 1), nb = sb == std::string::npos ? b : b.substr(sb + 1);
    // Serves names that aren't there yet: with the directories identical, new.dat and NEW.DAT
    // match. The length -1 tells CompareStringA that the strings end at their null.
    return !na.empty() && IdOf(DirOf(a), &da) && IdOf(DirOf(b), &db) && da.device == db.device &&
           da.inode == db.inode && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, na.c_str(), -1, nb.c_str(), -1) == CSTR_EQUAL;
}

// Windows paths are taken as they are.
bool HostPath(const std::string& dosPath, std::string* out, std::string*) {
    *out = dosPath;
    return true;
}

bool StampOf(OsHandle h, FileStamp* out, std::string* error) {
    if (Identify(H(h), out)) return true;
    *error = Why("the file");
    return false;
}

bool StillNamed(const std::string& hostPath, OsHandle h) {
    HANDLE other = CreateFileA(hostPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    FileStamp a, b;
    // Both files are held open while they are compared, so neither index can pass to another file
    // in between.
    bool same = Identify(other, &a) && Identify(H(h), &b) && a.device == b.device && a.inode == b.inode;
    CloseHandle(other);
    return same;
}

// Closed before it is deleted: Create() opened the file without sharing, and the deletion would
// fail while the handle is open.
ReplacementFile::~ReplacementFile() {
    if (handle_ != -1) CloseHandle(H(handle_));
    if (!temp_.empty()) DeleteFileA(temp_.c_str());
}

bool ReplacementFile::Create(const std::string& target, const FileStamp& like, std::string* error) {
    target_ = target;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        // Eight digits of the tick count and two of the attempt: tick 0x1234 on the second try
        // gives 0000123401. The attempt changes the name even within one tick.
        std::snprintf(suffix, sizeof suffix, "%08lx%02x", static_cast<unsigned long>(GetTickCount()), attempt);
        std::string name = DirOf(target) + "\\" + kToolTempPrefix + suffix + kImportTempSuffix;
        // The new file keeps the old one's attributes; its security comes from the directory.
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               like.mode & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)
                                   ? like.mode & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)
                                   : FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // CREATE_NEW never opens an existing file, so a taken name only leads to the next
            // attempt.
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            *error = Why(name);
            return false;
        }
        temp_ = name;
        handle_ = reinterpret_cast<intptr_t>(h);
        return true;
    }
    *error = DirOf(target) + ": no free name for a temporary file";
    return false;
}

// The backup is a copy here: the old file is held open while it is read.
bool ReplacementFile::LinkOf(OsHandle, const std::string&, bool* unsupported, std::string*) {
    *unsupported = true;
    // *error is left alone, because the caller is expected to copy and not to give up.
    return false;
}

bool ReplacementFile::Write(const void* data, size_t n, std::string* error) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        // WriteFile() counts in 32 bits, so large data goes out in parts of at most 1 GiB: 2.5 GiB
        // takes parts of 1, 1 and 0.5.
        DWORD want = static_cast<DWORD>(n > 0x40000000 ? 0x40000000 : n), wrote = 0;
        if (!WriteFile(H(handle_), p, want, &wrote, nullptr) || wrote == 0) {
            *error = Why(temp_);
            return false;
        }
        p += wrote;
        n -= wrote;
    }
    return true;
}

bool ReplacementFile::Ready(std::string* error) {
    if (ready_) return true;
    HANDLE h = H(handle_);
    // Flushed before the move, so that the target's name never stands for data that isn't on disk
    // yet.
    if (!FlushFileBuffers(h)) {
        *error = Why(temp_);
        return false;
    }
    handle_ = -1;
    CloseHandle(h);
    ready_ = true;
    return true;
}

bool ReplacementFile::Commit(OsHandle* held, std::string* error, bool flushDirectory) {
    if (!Ready(error)) return false;
    // A file open without FILE_SHARE_DELETE cannot be replaced: the held
    // handle goes first, which lets another process in for this moment.
    if (held != nullptr && *held != kNoHandle) {
        int api = 0;
        // The caller's handle is set to kNoHandle right after, so that it isn't closed a second
        // time.
        OsClose(*held, &api);
        *held = kNoHandle;
    }
    // Write-through makes the call return only when the move is on disk. Source and target share a
    // directory, so no copy between volumes is needed.
    if (!MoveFileExA(temp_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | (flushDirectory ? MOVEFILE_WRITE_THROUGH : 0))) {
        *error = Why(target_);
        return false;
    }
    temp_.clear();
    return true;
}

// The output of a subcommand, this system's half.

void Output::BinaryStdout() {
    // Text already buffered goes out in the old mode before the mode changes.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool Output::OpenFile(std::string* error) {
    DWORD attributes = GetFileAttributesA(final_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *error = HostForm(path_) + ": is a directory";
        return false;
    }
    // Opened to see what it is, and that it may be written to; nothing is written yet.
    HANDLE h = CreateFileA(final_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a missing file may be created. A missing directory gives another error and is reported
    // here, before any name is tried.
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) {
        *error = Why(path_);
        return false;
    }
    if (h != INVALID_HANDLE_VALUE) {
        // A console, a pipe or NUL can't be replaced by a move, so the handle opened for the look
        // becomes the one written to.
        if (GetFileType(h) != FILE_TYPE_DISK) {
            handle_ = reinterpret_cast<intptr_t>(h);
            kind_ = Kind::Direct;
            return true;
        }
        // This handle doesn't share deletion; left open, it would block the move in CommitFile().
        CloseHandle(h);
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%08lx%02x", static_cast<unsigned long>(GetTickCount()), attempt);
        std::string name = DirOf(final_) + "\\" + kToolTempPrefix + suffix + kOutputTempSuffix;
        h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            *error = HostForm(path_) + ": no new file can be made beside it: " +
                     SystemReason(static_cast<int>(GetLastError()));
            return false;
        }
        temp_ = name;
        handle_ = reinterpret_cast<intptr_t>(h);
        kind_ = Kind::Replacement;
        return true;
    }
    *error = HostForm(path_) + ": no free name for a file beside it";
    return false;
}

bool Output::WriteFile(const char* p, size_t n) {
    while (n > 0) {
        // The same 1 GiB limit for each call as in ReplacementFile::Write().
        DWORD want = static_cast<DWORD>(n > 0x40000000 ? 0x40000000 : n), wrote = 0;
        // The leading :: picks the system's function; without it the name would mean this method.
        if (!::WriteFile(H(handle_), p, want, &wrote, nullptr) || wrote == 0) {
            reason_ = SystemReason(static_cast<int>(GetLastError()));
            return false;
        }
        p += wrote;
        n -= wrote;
    }
    return true;
}

bool Output::CommitFile(std::string* error) {
    HANDLE h = H(handle_);
    // Cleared first, so that DiscardFile() on a failure deletes the file without closing the
    // handle again.
    handle_ = -1;
    if (!CloseHandle(h)) {
        *error = Why(path_);
        DiscardFile();
        return false;
    }
    if (kind_ == Kind::Direct) return true;
    // Possible only after the close above, because the temporary file was opened without sharing.
    if (!MoveFileExA(temp_.c_str(), final_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *error = Why(path_);
        DiscardFile();
        return false;
    }
    temp_.clear();
    return true;
}

// The handle goes first, as an open temporary file can't be deleted. Afterwards both fields are
// reset, so a further call from the destructor does nothing.
void Output::DiscardFile() {
    if (handle_ != -1) CloseHandle(H(handle_));
    handle_ = -1;
    if (!temp_.empty()) DeleteFileA(temp_.c_str());
    temp_.clear();
}

}  // namespace ds::datatool
