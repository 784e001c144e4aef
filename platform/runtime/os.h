// Operating-system services beneath the program: files, environment, child
// processes. One implementation per system (platform/hosts/posix, platform/hosts/windows).
// Every call returns a DOS error code (0 for success) and the system's own
// result in *api, so the I/O failure report can name both.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ds {

using OsHandle = intptr_t;
constexpr OsHandle kNoHandle = -1;

enum class OpenMode { ReadWrite, ReadOnly };

// DOS error codes the program reports.
enum DosError : int {
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrTooManyOpen = 4,
    kErrAccessDenied = 5,
    kErrReadPastEnd = 100,
    kErrDiskWrite = 101,
    kErrFileNotOpen = 103,
    kErrBadNumber = 106,
};

// `path` is as the board writes it: backslashes or slashes, maybe a drive.
// Never creates the file.
int OsOpen(const char* path, OpenMode mode, bool denyWriters, OsHandle* out, int* api);
// *got < n at the end of the file, with 0 returned.
int OsRead(OsHandle h, void* buf, size_t n, size_t* got, int* api);
// A write that cannot complete is kErrDiskWrite.
int OsWrite(OsHandle h, const void* buf, size_t n, int* api);
int OsSeek(OsHandle h, int64_t pos, int* api);
int OsSize(OsHandle h, int64_t* size, int* api);
int OsTruncate(OsHandle h, int64_t pos, int* api);
int OsClose(OsHandle h, int* api);

// Empty string when unset. `name` is looked up as given.
void OsGetEnv(const char* name, char* out, size_t cap);
// The command interpreter to start for the shell key: COMSPEC, or the host's
// own fallback when COMSPEC is unset. Empty when there is none.
void OsCommandInterpreter(char* out, size_t cap);
// Start `path` with no arguments and this environment and wait for it.
// 0 when it started (its exit code is not looked at), else a DOS code.
int OsRunProgram(const char* path, int* api);

}  // namespace ds
