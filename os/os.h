// Operating-system services beneath the program: files, environment, child
// processes. One implementation per system (hosts/posix,
// hosts/windows). Every call returns a DOS error code (DosError, 0
// for success) and the system's own result in *api, so the I/O failure report
// can name both.
#pragma once
#include <cstddef>
#include <cstdint>

#include "os/dos.h"

namespace ds {

using OsHandle = intptr_t;
constexpr OsHandle kNoHandle = -1;

enum class OpenMode { ReadWrite, ReadOnly };

// `path` is as the board writes it: backslashes or slashes, maybe a drive.
// Never creates the file, never blocks, and opens nothing but a regular file.
// A read-and-write open takes the share lock below: shared, or exclusive with
// `denyWriters`. While another process's lock stands in the way the open
// fails: kErrAccessDenied, the DOS code for a sharing conflict, or
// kErrSharingViolation with `denyWriters` (the OS/2 code); *api is then
// kErrSharingViolation too.
int OsOpen(const char* path, OpenMode mode, bool denyWriters, OsHandle* out, int* api);
// Why an OsOpen failed, from its code and *api, in words for a message:
// "not found", "permission denied", "held by another program", "is a
// directory", "not a regular file".
const char* OsOpenFailure(int code, int api);
// The path as the system names it, for a message: the DOS form translated
// where it can be (as OsOpen would), else as it is.
void OsShownPath(const char* path, char* out, size_t cap);

// The share modes of DOS and OS/2 between processes of this family of tools,
// as an advisory lock on one byte far past any real end of file. Every
// process that opens HISTORY.DAT for writing holds Shared (DOS: deny none) or
// Exclusive (OS/2: deny writers; a whole-file replacer too). On Windows the
// sharing flags of the open do the same, and the call only reports Taken.
constexpr int64_t kShareLockOffset = int64_t{1} << 62;
enum class ShareLock { Shared, Exclusive };
enum class ShareLockResult {
    Taken,
    HeldShared,     // another open file holds a shared lock in the way
    HeldExclusive,  // another open file holds the exclusive lock
    Failed,         // the system refused for another reason (*api)
};
// Takes or changes the lock of the open file `h`; never waits. The lock goes
// with the last handle on that open file.
ShareLockResult OsTryShareLock(OsHandle h, ShareLock kind, int* api);
// A byte of its own beside the share lock: a program of the family holds it
// exclusively while it compares a record with what it read and writes (or
// moves) it, so that two cannot both find the record unchanged.
constexpr int64_t kWriteLockOffset = kShareLockOffset + 1;
// The exclusive lock on byte `offset` of `h`, waited for with `wait`; else
// kErrSharingViolation while another open file holds it. Goes, as the share
// lock does, with the last handle on the open file.
int OsLockByte(OsHandle h, int64_t offset, bool wait, int* api);
int OsUnlockByte(OsHandle h, int64_t offset, int* api);
// A working file of the program's own (the record of a move): opened for
// reading and writing with no share lock, created empty with `create` when
// it is not there; a regular file only.
int OsOpenWorkFile(const char* path, bool create, OsHandle* out, int* api);
int OsRemove(const char* path, int* api);
// `from` renamed to `to`, replacing a file there.
int OsRename(const char* from, const char* to, int* api);
// Removes the files beside the file `path` names (its links followed) whose
// names begin with `prefix` and end with `suffix`: what a program of the
// family that was killed left there. Returns how many it removed.
int OsRemoveLeftovers(const char* path, const char* prefix, const char* suffix);
// The file's data, and its length, on the disk before this returns.
int OsSyncData(OsHandle h, int* api);
// The directory entry of `path` on the disk (after the file was created).
int OsSyncDirectoryOf(const char* path, int* api);
// Whether `path` names the open file `h` itself.
bool OsNames(const char* path, OsHandle h);
// Every signal that can be held back waits until OsReleaseSignals, which
// delivers what came meanwhile. Not nested.
void OsHoldSignals();
void OsReleaseSignals();
// *got < n at the end of the file, with 0 returned.
int OsRead(OsHandle h, void* buf, size_t n, size_t* got, int* api);
// A write that cannot complete is kErrDiskWrite.
int OsWrite(OsHandle h, const void* buf, size_t n, int* api);
int OsSeek(OsHandle h, int64_t pos, int* api);
// Reads and writes at `pos`, one system call each where the system has
// them; the file position afterwards is unspecified. No file-size limit is
// looked at here: see OsCheckWriteLimit.
int OsReadAt(OsHandle h, int64_t pos, void* buf, size_t n, size_t* got, int* api);
int OsWriteAt(OsHandle h, int64_t pos, const void* buf, size_t n, int* api);
// `a` then `b` at `pos`, in one system call where the system has one: the
// bytes land in order, so that when a write is cut short what got there is
// a beginning of them.
int OsWriteAt2(OsHandle h, int64_t pos, const void* a, size_t na, const void* b, size_t nb, int* api);
// kErrDiskWrite (api EFBIG) when the process may not write up to byte `end`
// of a file, so that an operation of many writes can be refused before its
// first one.
int OsCheckWriteLimit(int64_t end, int* api);
int OsSize(OsHandle h, int64_t* size, int* api);
int OsTruncate(OsHandle h, int64_t pos, int* api);
// Makes the disk hold blocks for [pos, pos+len) before anything is written
// there, the file's length unchanged, so that a full disk fails here and not
// halfway through a move. 0 where the system cannot set space aside.
int OsReserve(OsHandle h, int64_t pos, int64_t len, int* api);
// Whether `path` now names another file than the open `h`: one renamed over
// it. False while it names the same file, or nothing at all.
bool OsReplaced(const char* path, OsHandle h);
int OsClose(OsHandle h, int* api);

// Empty string when unset. `name` is looked up as given.
void OsGetEnv(const char* name, char* out, size_t cap);
// The name of the user this process runs for, where the system has one;
// else empty.
void OsUserName(char* out, size_t cap);
// "posix" or "windows": which of the implementations this is.
const char* OsSystemName();
// The system's words for its own error code `api` (errno, GetLastError()).
void OsReasonText(int api, char* out, size_t cap);
// The command interpreter to start for the shell key: COMSPEC, or the host's
// own fallback when COMSPEC is unset. Empty when there is none.
void OsCommandInterpreter(char* out, size_t cap);
// Start `path` with no arguments and this environment and wait for it.
// 0 when it started (its exit code is not looked at), else a DOS code.
int OsRunProgram(const char* path, int* api);

}  // namespace ds
