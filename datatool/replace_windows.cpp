/*
 * Swaps a file for a new one on Windows: Create makes a temporary file beside the target, Write
 * fills it, and Commit flushes it, closes it and moves it over the target. The three must run in
 * that order and share handle_ and temp_; what is still set at the end, the destructor closes or
 * deletes. Identify reads a file's volume and index, by which StillNamed tells whether a path
 * still leads to the open file.
 */
#include <windows.h>

#include <cstdio>

#include "datatool/replace.h"

namespace ds::datatool {

namespace {

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::string Why(const std::string& path) {
    char text[256] = "";
    // Read first, as FormatMessageA may set the error code anew.
    DWORD e = GetLastError();
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, e, 0, text, sizeof text,
                   nullptr);
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == '.')) t.pop_back();
    return path + ": " + (t.empty() ? "Windows error " + std::to_string(e) : t);
}

std::string DirOf(const std::string& p) {
    size_t slash = p.find_last_of("\\/");
    // A file in the root, C:\HISTORY.DAT, gives C: without the backslash, which Create adds again.
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

bool Identify(HANDLE h, FileStamp* out) {
    BY_HANDLE_FILE_INFORMATION i;
    if (!GetFileInformationByHandle(h, &i)) return false;
    out->device = i.dwVolumeSerialNumber;
    out->inode = (uint64_t{i.nFileIndexHigh} << 32) | i.nFileIndexLow;
    out->size = static_cast<int64_t>((uint64_t{i.nFileSizeHigh} << 32) | i.nFileSizeLow);
    out->modifiedNs =
        static_cast<int64_t>((uint64_t{i.ftLastWriteTime.dwHighDateTime} << 32) | i.ftLastWriteTime.dwLowDateTime) * 100;
    // The attribute bits, from which Create picks those for the new file; owner and group are not
    // filled in here.
    out->mode = i.dwFileAttributes;
    return true;
}

}  // namespace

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
    // Access 0 asks for the file's identity only and all sharing is offered, so a file that others
    // hold open can still be compared.
    HANDLE other = CreateFileA(hostPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    FileStamp a, b;
    bool same = Identify(other, &a) && Identify(H(h), &b) && a.device == b.device && a.inode == b.inode;
    CloseHandle(other);
    return same;
}

// The backup is a copy here: the old file is held open while it is read.
bool LinkBackup(OsHandle, const std::string&, const std::string&, bool* unsupported, std::string*) {
    *unsupported = true;
    return false;
}

ReplacementFile::~ReplacementFile() {
    // The file was opened without sharing, so it must be closed before it can be deleted.
    if (handle_ != -1) CloseHandle(H(handle_));
    if (!temp_.empty()) DeleteFileA(temp_.c_str());
}

bool ReplacementFile::Create(const std::string& target, const FileStamp& like, std::string* error) {
    target_ = target;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        // The attempt number makes the names differ even while the tick count stands still:
        // attempt 10 ends in 0a.
        std::snprintf(suffix, sizeof suffix, "%08lx%02x", static_cast<unsigned long>(GetTickCount()), attempt);
        std::string name = DirOf(target) + "\\.daystats-data-" + suffix + ".tmp";
        // The new file keeps the old one's attributes; its security comes from the directory.
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               like.mode & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)
                                   ? like.mode & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)
                                   : FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // CREATE_NEW fails on a taken name instead of opening that file; only this failure is
            // worth another attempt.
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

// Nothing to reuse: the backup is a copy here, renamed over the old one.
bool ReplacementFile::Recycle(const std::string&, const std::string&, const FileStamp&) { return false; }

bool ReplacementFile::Write(const void* data, size_t n, std::string* error) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        // WriteFile takes a 32-bit count, so 3 GiB go out in at least three calls of at most 1
        // GiB.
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

bool ReplacementFile::Commit(OsHandle* held, std::string* error) {
    HANDLE h = H(handle_);
    if (!FlushFileBuffers(h)) {
        *error = Why(temp_);
        return false;
    }
    // Cleared before the close, so that the destructor does not close the handle a second time.
    handle_ = -1;
    CloseHandle(h);
    // A file open without FILE_SHARE_DELETE cannot be replaced: the held
    // handle goes first, which lets another process in for this moment.
    if (held != nullptr && *held != kNoHandle) {
        int api = 0;
        OsClose(*held, &api);
        *held = kNoHandle;
    }
    // On failure temp_ stays set and the destructor deletes the new file; a handle passed in held
    // is closed by then all the same.
    if (!MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = Why(target_);
        return false;
    }
    temp_.clear();
    return true;
}

}  // namespace ds::datatool
