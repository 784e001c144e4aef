/*
 * Carries out the calls of os/os.h with the ANSI functions of the Win32 API, passing paths to the
 * system as they were given. Most failures go through LastError, which keeps the system's code in
 * *api and returns the DOS code that DosErrorFromWin32 picks. Sharing between programs is settled
 * by the flags OsOpen passes to CreateFileA, so OsTryShareLock has nothing left to do. Several
 * other calls likewise have no work here and simply report success. Reads, writes and locks at an
 * offset get their position from At.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "os/windows/win_errors.h"
#include "os/os.h"

namespace ds {

namespace {

// An OsHandle carries the HANDLE as a number; the opens cast it one way and this casts it back.
HANDLE H(OsHandle h) { return reinterpret_cast<HANDLE>(h); }

// Must directly follow the failed call, because another system call in between may replace the
// thread's last error.
int LastError(int* api, int fallback) {
    DWORD e = GetLastError();
    *api = static_cast<int>(e);
    return DosErrorFromWin32(e, fallback);
}

}  // namespace

// A sharing or lock violation comes out as plain access denied, so a caller that must tell them
// apart looks at the Win32 code, as OsOpen and OsLockByte do. Codes not listed take the caller's
// fallback.
int DosErrorFromWin32(unsigned long e, int fallback) {
    switch (e) {
    case ERROR_FILE_NOT_FOUND: return kErrFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return kErrPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return kErrTooManyOpen;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return kErrAccessDenied;
    case ERROR_INVALID_HANDLE: return kErrFileNotOpen;
    case ERROR_HANDLE_EOF: return kErrReadPastEnd;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kErrDiskWrite;
    default: return fallback;
    }
}

// Checks the attributes, opens, then checks what kind of thing was opened. The share flags stay in
// force until the handle is closed, and here denyWriters counts for read-only opens too.
int OsOpen(const char* path, OpenMode mode, bool denyWriters, OsHandle* out, int* api) {
    *out = kNoHandle;
    *api = 0;
    DWORD access = mode == OpenMode::ReadWrite ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
    // Without denyWriters this is DOS compatibility mode: anyone may read and write beside us.
    DWORD share = denyWriters ? FILE_SHARE_READ : (FILE_SHARE_READ | FILE_SHARE_WRITE);
    // Windows refuses a read-only file itself, but wine run as root would
    // not: the attribute decides, as it does for DOS.
    DWORD attrs = GetFileAttributesA(path);
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing file would
    // look read-only. It goes on to CreateFileA, which gives the real reason.
    if (mode == OpenMode::ReadWrite && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY) &&
        !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        *api = ERROR_ACCESS_DENIED;
        return kErrAccessDenied;
    }
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        *api = ERROR_DIRECTORY;
        return kErrAccessDenied;
    }
    // OPEN_EXISTING does not create a file. The null security attributes make the handle
    // non-inheritable, so a child started by OsRunProgram does not get it.
    HANDLE h = CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // This comes first because it also fills *api, which the next test reads.
        int code = LastError(api, kErrAccessDenied);
        // OS/2 names a sharing conflict itself; DOS calls it access denied.
        return denyWriters && *api == ERROR_SHARING_VIOLATION ? kErrSharingViolation : code;
    }
    // A pipe or a device is no data file: reading one could block or never end.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        // *api is still 0 here, which OsOpenFailure words as "not a regular file".
        CloseHandle(h);
        return kErrAccessDenied;
    }
    *out = reinterpret_cast<OsHandle>(h);
    return 0;
}

// The open's sharing flags hold the other processes off already.
ShareLockResult OsTryShareLock(OsHandle, ShareLock, int* api) {
    *api = 0;
    return ShareLockResult::Taken;
}

// Reads on until n bytes are in or the file ends. A short count still returns 0, so the caller
// must look at *got.
int OsRead(OsHandle h, void* buf, size_t n, size_t* got, int* api) {
    *got = 0;
    *api = 0;
    auto* p = static_cast<char*>(buf);
    while (*got < n) {
        // ReadFile takes a 32-bit count, so large requests go in pieces: 0x50000000 bytes are read
        // as 0x40000000 and then 0x10000000.
        DWORD want = static_cast<DWORD>(n - *got > 0x40000000 ? 0x40000000 : n - *got);
        DWORD r = 0;
        if (!ReadFile(H(h), p + *got, want, &r, nullptr)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return LastError(api, kErrReadPastEnd);
        }
        if (r == 0) break;
        *got += r;
    }
    return 0;
}

// Writes at the file pointer, in pieces as OsRead does. Pieces written before a failure stay in
// the file, and the pointer stays after them.
int OsWrite(OsHandle h, const void* buf, size_t n, int* api) {
    *api = 0;
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
        DWORD want = static_cast<DWORD>(n - done > 0x40000000 ? 0x40000000 : n - done);
        DWORD w = 0;
        if (!WriteFile(H(h), p + done, want, &w, nullptr)) return LastError(api, kErrDiskWrite);
        // A success that wrote nothing would repeat forever, so it counts as a disk error, with
        // *api left at 0.
        if (w == 0) return kErrDiskWrite;
        done += w;
    }
    return 0;
}

// Splits a 64-bit offset into the two halves Win32 wants: 0x100000005 becomes Offset 5 and
// OffsetHigh 1. The other fields stay zero, so no event is attached.
static OVERLAPPED At(int64_t pos) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(static_cast<uint64_t>(pos) & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(pos) >> 32);
    return o;
}

// Locks one byte exclusively, and the byte may lie past the end of the file. Windows enforces such
// a lock: reads and writes of that byte through other handles fail. With `wait` the call returns
// once the byte is free.
int OsLockByte(OsHandle h, int64_t offset, bool wait, int* api) {
    *api = 0;
    OVERLAPPED o = At(offset);
    DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (LockFileEx(H(h), flags, 0, 1, 0, &o)) return 0;
    DWORD e = GetLastError();
    *api = static_cast<int>(e);
    // Both codes can mean that someone else has the byte. They are tested here because
    // DosErrorFromWin32 would turn a lock violation into access denied.
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return kErrSharingViolation;
    return DosErrorFromWin32(e, kErrAccessDenied);
}

// The range must be the very one that was locked, here the same offset and one byte. A failure is
// not reported: the result and *api are both 0.
int OsUnlockByte(OsHandle h, int64_t offset, int* api) {
    *api = 0;
    OVERLAPPED o = At(offset);
    UnlockFileEx(H(h), 0, 1, 0, &o);
    return 0;
}

// Opens a file for reading and writing that others may read, write and delete meanwhile. With
// `create`, a missing file is made and an existing one keeps its contents.
int OsOpenWorkFile(const char* path, bool create, OsHandle* out, int* api) {
    *out = kNoHandle;
    *api = 0;
    // Shared for deletion, so that the one who finishes with it can remove it
    // while others look; an open of one whose removal is pending is refused
    // for a moment, and tried again.
    HANDLE h = INVALID_HANDLE_VALUE;
    // 200 tries with 5 ms between them give a pending removal about a second to finish before the
    // refusal is reported.
    for (int tries = 0; tries < 200; ++tries) {
        h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only access denied on a path whose attributes can still be read is worth another try;
        // anything else ends the loop at once.
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED ||
            GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
            break;
        Sleep(5);
    }
    if (h == INVALID_HANDLE_VALUE) return LastError(api, kErrAccessDenied);
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return kErrAccessDenied;
    }
    *out = reinterpret_cast<OsHandle>(h);
    return 0;
}

// A read-only file is refused. A file still open elsewhere can be deleted only if each of its
// handles shares deletion.
int OsRemove(const char* path, int* api) {
    *api = 0;
    if (!DeleteFileA(path)) return LastError(api, kErrAccessDenied);
    return 0;
}

int OsRename(const char* from, const char* to, int* api) {
    *api = 0;
    // An existing target is replaced, and the call returns only once the move is on disk. Copying
    // is not allowed for, so a move to another volume fails.
    if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return LastError(api, kErrAccessDenied);
    return 0;
}

// Deletes the files beside `path` that fit prefix, anything, suffix, and returns how many went.
// For "D:\b\x.dat" with "t" and ".tmp" it searches "D:\b\t*.tmp".
int OsRemoveLeftovers(const char* path, const char* prefix, const char* suffix) {
    std::string dir = path;
    size_t slash = dir.find_last_of("\\/");
    // A bare name means the current directory. "\x.dat" leaves an empty string, and the separator
    // added below makes that the root again.
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\" + prefix + "*" + suffix).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int removed = 0;
    do {
        // Directories are passed over, and a file that cannot be deleted is left uncounted while
        // the search goes on.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            removed += DeleteFileA((dir + "\\" + found.cFileName).c_str()) ? 1 : 0;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return removed;
}

// Writes out the buffered data and the file's own metadata. The handle must have been opened for
// writing.
int OsSyncData(OsHandle h, int* api) {
    *api = 0;
    if (!FlushFileBuffers(H(h))) return LastError(api, kErrDiskWrite);
    return 0;
}

// The file system keeps its own directory entries safe.
int OsSyncDirectoryOf(const char*, int* api) {
    *api = 0;
    return 0;
}

// Volume serial number and file index together identify a file. Any failure to open or query
// either side gives false.
bool OsNames(const char* path, OsHandle h) {
    BY_HANDLE_FILE_INFORMATION open, named;
    if (!GetFileInformationByHandle(H(h), &open)) return false;
    // Access 0 is enough to query a file, and such an open does not clash with the share flags of
    // those who hold it open.
    HANDLE n = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (n == INVALID_HANDLE_VALUE) return false;
    const bool same = GetFileInformationByHandle(n, &named) &&
                      named.dwVolumeSerialNumber == open.dwVolumeSerialNumber &&
                      named.nFileIndexHigh == open.nFileIndexHigh && named.nFileIndexLow == open.nFileIndexLow;
    // Closed only after the comparison: a file index is sure to be unique only while the file is
    // open.
    CloseHandle(n);
    return same;
}

// The console's Ctrl-C and Ctrl-Break come in as keys, not signals.
void OsHoldSignals() {}
void OsReleaseSignals() {}

// On these synchronous handles a read at an offset also moves the file pointer, so call OsSeek
// before going on with OsRead or OsWrite.
int OsReadAt(OsHandle h, int64_t pos, void* buf, size_t n, size_t* got, int* api) {
    *got = 0;
    *api = 0;
    auto* p = static_cast<char*>(buf);
    while (*got < n) {
        DWORD want = static_cast<DWORD>(n - *got > 0x40000000 ? 0x40000000 : n - *got);
        DWORD r = 0;
        OVERLAPPED o = At(pos + static_cast<int64_t>(*got));
        if (!ReadFile(H(h), p + *got, want, &r, &o)) {
            // A read that starts at or past the end fails with this code instead of returning 0
            // bytes; it is still an ordinary end of file.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return LastError(api, kErrReadPastEnd);
        }
        if (r == 0) break;
        *got += r;
    }
    return 0;
}

// Moves the file pointer just as OsReadAt does. Writing past the end lengthens the file, and
// pieces written before a failure stay.
int OsWriteAt(OsHandle h, int64_t pos, const void* buf, size_t n, int* api) {
    *api = 0;
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
        DWORD want = static_cast<DWORD>(n - done > 0x40000000 ? 0x40000000 : n - done);
        DWORD w = 0;
        OVERLAPPED o = At(pos + static_cast<int64_t>(done));
        if (!WriteFile(H(h), p + done, want, &w, &o)) return LastError(api, kErrDiskWrite);
        if (w == 0) return kErrDiskWrite;
        done += w;
    }
    return 0;
}

// Two separate writes, `a` first. If `a` fails, `b` is not tried; if `b` fails, `a` is already in
// the file.
int OsWriteAt2(OsHandle h, int64_t pos, const void* a, size_t na, const void* b, size_t nb, int* api) {
    if (int rc = OsWriteAt(h, pos, a, na, api)) return rc;
    return OsWriteAt(h, pos + static_cast<int64_t>(na), b, nb, api);
}

// Windows has no per-process file-size limit.
int OsCheckWriteLimit(int64_t, int* api) {
    *api = 0;
    return 0;
}

int OsSeek(OsHandle h, int64_t pos, int* api) {
    *api = 0;
    LARGE_INTEGER to;
    to.QuadPart = pos;
    // A negative position is refused with a code DosErrorFromWin32 does not list, so the fallback
    // makes it kErrSeekNegative. A position past the end is accepted.
    if (!SetFilePointerEx(H(h), to, nullptr, FILE_BEGIN)) return LastError(api, kErrSeekNegative);
    return 0;
}

int OsSize(OsHandle h, int64_t* size, int* api) {
    *api = 0;
    LARGE_INTEGER s;
    if (!GetFileSizeEx(H(h), &s)) {
        *size = 0;
        return LastError(api, kErrFileNotOpen);
    }
    *size = s.QuadPart;
    return 0;
}

int OsTruncate(OsHandle h, int64_t pos, int* api) {
    *api = 0;
    // SetEndOfFile cuts at the file pointer; put the pointer back afterwards,
    // as a truncate on other systems leaves it alone.
    LARGE_INTEGER zero, cur, to;
    zero.QuadPart = 0;
    to.QuadPart = pos;
    // Moving by zero changes nothing but returns the current position in `cur`, for the way back.
    if (!SetFilePointerEx(H(h), zero, &cur, FILE_CURRENT)) return LastError(api, kErrFileNotOpen);
    if (!SetFilePointerEx(H(h), to, nullptr, FILE_BEGIN)) return LastError(api, kErrDiskWrite);
    int rc = 0;
    // The error is fetched before the pointer is put back, since that call could replace it.
    if (!SetEndOfFile(H(h))) rc = LastError(api, kErrDiskWrite);
    SetFilePointerEx(H(h), cur, nullptr, FILE_BEGIN);
    return rc;
}

// Files are not sparse here unless asked to be: the writes themselves tell.
int OsReserve(OsHandle, int64_t, int64_t, int* api) {
    *api = 0;
    return 0;
}

// An open file that does not share deletion cannot be renamed over.
const char* OsOpenFailure(int code, int api) {
    // The Win32 code is looked at first, because the DOS code for these cases can be plain access
    // denied.
    if (api == ERROR_SHARING_VIOLATION || api == ERROR_LOCK_VIOLATION) return "held by another program";
    if (api == ERROR_DIRECTORY) return "is a directory";
    if (code == kErrFileNotFound || code == kErrPathNotFound) return "not found";
    if (code == kErrAccessDenied) return api == 0 ? "not a regular file" : "permission denied";
    return "cannot be opened";
}

// Paths are used here as written, so there is nothing to translate; one that is too long is cut to
// fit.
void OsShownPath(const char* path, char* out, size_t cap) {
    if (cap > 0) std::snprintf(out, cap, "%s", path);
}

// OsOpen does not share deletion, so while its handle is open the name cannot pass to another
// file. Handles from OsOpenWorkFile do share it, and this answer says nothing about them.
bool OsReplaced(const char*, OsHandle) { return false; }

int OsClose(OsHandle h, int* api) {
    *api = 0;
    if (!CloseHandle(H(h))) return LastError(api, kErrFileNotOpen);
    return 0;
}

void OsGetEnv(const char* name, char* out, size_t cap) {
    // Returns the length without the terminator if the value fits, otherwise the size needed with
    // it. With cap 10, nine characters return 9 and are kept; ten return 11 and are dropped.
    DWORD n = GetEnvironmentVariableA(name, out, static_cast<DWORD>(cap));
    // Unset, or too long for the buffer: a cut path would name the wrong program.
    if (n == 0 || n >= cap) out[0] = 0;
}

void OsCommandInterpreter(char* out, size_t cap) { OsGetEnv("COMSPEC", out, cap); }

void OsUserName(char* out, size_t cap) { OsGetEnv("USERNAME", out, cap); }

const char* OsSystemName() { return "windows"; }

void OsReasonText(int api, char* out, size_t cap) {
    out[0] = 0;
    // Some system messages contain placeholders such as %1. No arguments are passed for them, so
    // they must be left as they are.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(api), 0, out, static_cast<DWORD>(cap), nullptr);
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r' || out[n - 1] == '.')) out[--n] = 0;
    // Reached when the system has no text for the code, or when the buffer was too small for it.
    if (n == 0) std::snprintf(out, cap, "system error %d", api);
}

// A batch file runs in the system's command interpreter, started by name: the
// system would otherwise start it through COMSPEC, which may be the batch
// file itself.
static bool IsBatchFile(const char* path, size_t len) {
    // With fewer than four characters, `ext` would point before the start of the path.
    if (len < 4) return false;
    const char* ext = path + len - 4;
    return lstrcmpiA(ext, ".bat") == 0 || lstrcmpiA(ext, ".cmd") == 0;
}

// Starts the program and waits for it to end. The exit code is not looked at: 0 means only that it
// was started.
int OsRunProgram(const char* path, int* api) {
    *api = 0;
    // The child gets its own name as the whole command line: no arguments.
    char app[MAX_PATH + 16];
    // wsprintfA does not check this buffer's size; the limit of 255 on the path keeps it in
    // bounds. The longest line is 13 characters of wrapping plus 255, well under 600.
    char cmd[600];
    const size_t len = std::strlen(path);
    if (len > 255) return kErrPathNotFound;
    const char* appName = path;
    if (IsBatchFile(path, len)) {
        UINT n = GetSystemDirectoryA(app, MAX_PATH);
        // A return of MAX_PATH or more would mean the directory did not fit. The 16 extra bytes in
        // `app` leave room for "\cmd.exe".
        if (n == 0 || n >= MAX_PATH) return kErrFileNotFound;
        lstrcatA(app, "\\cmd.exe");
        appName = app;
        wsprintfA(cmd, "cmd.exe /c \"%s\"", path);
        // cmd.exe would start even if the batch file were missing, and its complaint would show
        // only in the exit code, so the file is looked for here.
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return LastError(api, kErrFileNotFound);
    } else {
        // The quotes keep a path with spaces together as one argument.
        wsprintfA(cmd, "\"%s\"", path);
    }
    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    // TRUE lets the child inherit the handles marked inheritable. Naming the program separately
    // keeps the system from working it out from the command line.
    if (!CreateProcessA(appName, cmd, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        DWORD e = GetLastError();
        *api = static_cast<int>(e);
        // Memory and format errors are sorted out here because DosErrorFromWin32 does not list
        // them and would return the fallback.
        switch (e) {
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return kErrNotEnoughMemory;
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH: return kErrBadFormat;
        default: return DosErrorFromWin32(e, kErrAccessDenied);
        }
    }
    // Both handles belong to the caller. The thread's is not needed, while the process handle must
    // stay open until the wait is over.
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    return 0;
}

}  // namespace ds
