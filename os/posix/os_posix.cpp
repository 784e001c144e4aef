/*
 * Carries out the file, lock, signal and child-process calls of os/os.h with POSIX system calls.
 * Functions that take a path turn it into a host path with ResolveDosPath first; the others work
 * on the descriptor held in an OsHandle. Most calls report a failure twice: a DOS-style code as
 * the result, often picked by FromErrno, and the finer reason in *api, usually the raw errno. An
 * open for writing also takes a one-byte share lock that lasts as long as the open file. The two
 * signal calls share one saved mask, so they must be used in pairs.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "os/posix/paths.h"
#include "os/os.h"

// POSIX leaves this declaration to the program; OsRunProgram hands it to the child as its
// environment.
extern char** environ;

namespace ds {

namespace {

// Several reasons fold into one code, so callers also store errno in *api. The fallback gives an
// unlisted errno the caller's meaning: EIO becomes kErrReadPastEnd from OsRead but kErrDiskWrite
// from OsTruncate.
int FromErrno(int e, int fallback) {
    switch (e) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EMFILE:
    case ENFILE: return kErrTooManyOpen;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return kErrAccessDenied;
    case EBADF: return kErrFileNotOpen;
    default: return fallback;
    }
}

int Fd(OsHandle h) { return static_cast<int>(h); }

}  // namespace

#if defined(F_OFD_SETLK)
// These locks belong to the open file, not the process: two opens within one process can conflict,
// and closing one leaves the other's lock in place.
constexpr int kSetLock = F_OFD_SETLK, kGetLock = F_OFD_GETLK, kWaitLock = F_OFD_SETLKW;
#else
// With these, two handles of one process do not conflict, and closing any descriptor of a file
// drops all the locks the process has on it.
constexpr int kSetLock = F_SETLK, kGetLock = F_GETLK, kWaitLock = F_SETLKW;  // per process, where the system has no other
#endif

// One byte at kShareLockOffset stands for the whole file: shared holders coexist, an exclusive one
// tolerates nobody. The lock is advisory, so it holds off just those who ask for the same byte. It
// does not wait, and *api is set only with Failed.
ShareLockResult OsTryShareLock(OsHandle h, ShareLock kind, int* api) {
    *api = 0;
    struct flock fl;
    // Clearing the structure also sets l_pid to 0, which the F_OFD commands insist on.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = kind == ShareLock::Shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(kShareLockOffset);
    fl.l_len = 1;
    while (fcntl(Fd(h), kSetLock, &fl) != 0) {
        if (errno == EINTR) continue;
        // POSIX allows either errno for a lock that someone else holds; anything else means that
        // locking itself failed.
        if (errno != EAGAIN && errno != EACCES) {
            *api = errno;
            return ShareLockResult::Failed;
        }
        // Who is in the way: ask as a writer would, which any lock blocks.
        struct flock q = fl;
        q.l_type = F_WRLCK;
        q.l_pid = 0;
        // The query overwrites q with a lock that is in the way, or with F_UNLCK if the holder has
        // left since. That case and a failed query both count as HeldExclusive.
        if (fcntl(Fd(h), kGetLock, &q) == 0 && q.l_type == F_RDLCK) return ShareLockResult::HeldShared;
        return ShareLockResult::HeldExclusive;
    }
    return ShareLockResult::Taken;
}

// Takes a write lock on one byte, sleeping until it is free if `wait` is set. A byte held
// elsewhere gives kErrSharingViolation. Where the file system has no locks the result is 0, but
// *api keeps the errno.
int OsLockByte(OsHandle h, int64_t offset, bool wait, int* api) {
    *api = 0;
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = 1;
    // A signal that interrupts a waiting lock gives EINTR; the loop then goes back to waiting.
    while (fcntl(Fd(h), wait ? kWaitLock : kSetLock, &fl) != 0) {
        if (errno == EINTR) continue;
        *api = errno;
        if (errno == EAGAIN || errno == EACCES) return kErrSharingViolation;
        // A file system without locks: nothing to hold others off with.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return 0;
        return FromErrno(errno, kErrAccessDenied);
    }
    return 0;
}

// The result is 0 in either case; a caller that cares about a failed unlock has to look at *api.
int OsUnlockByte(OsHandle h, int64_t offset, int* api) {
    *api = 0;
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = 1;
    while (fcntl(Fd(h), kSetLock, &fl) != 0) {
        if (errno == EINTR) continue;
        *api = errno;
        return 0;  // nothing was held
    }
    return 0;
}

// Opens a file for reading and writing, keeping the contents of one that exists even when `create`
// is set. Unlike OsOpen it takes no share lock, so others may have it open too.
int OsOpenWorkFile(const char* path, bool create, OsHandle* out, int* api) {
    *out = kNoHandle;
    *api = 0;
    char real[4096];
    int rc = ResolveDosPath(path, real, sizeof real);
    if (rc != 0) return rc;
    // O_CLOEXEC keeps the descriptor from programs started by OsRunProgram, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The umask narrows 0666.
    int fd = open(real, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0), 0666);
    if (fd < 0) {
        *api = errno;
        return FromErrno(errno, kErrAccessDenied);
    }
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    // Checking the descriptor rather than the path judges the file really opened. *api stays 0 on
    // this refusal, which OsOpenFailure words as "not a regular file".
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return kErrAccessDenied;
    }
    *out = fd;
    return 0;
}

// Only the name goes: a handle already open on the file keeps working until it is closed.
int OsRemove(const char* path, int* api) {
    *api = 0;
    char real[4096];
    int rc = ResolveDosPath(path, real, sizeof real);
    if (rc != 0) return rc;
    if (unlink(real) != 0) {
        *api = errno;
        return FromErrno(errno, kErrAccessDenied);
    }
    return 0;
}

int OsRename(const char* from, const char* to, int* api) {
    *api = 0;
    char a[4096], b[4096];
    int rc = ResolveDosPath(from, a, sizeof a);
    if (rc == 0) rc = ResolveDosPath(to, b, sizeof b);
    if (rc != 0) return rc;
    // An existing target is replaced in one step, so its name is at no moment missing. Both paths
    // must be on one file system; otherwise EXDEV ends as kErrAccessDenied.
    if (std::rename(a, b) != 0) {
        *api = errno;
        return FromErrno(errno, kErrAccessDenied);
    }
    return 0;
}

// Deletes the files beside `path` whose names start with prefix and end with suffix, and returns
// how many went. `path` itself must exist, because realpath follows its links to find the
// directory; any failure on the way there gives 0.
int OsRemoveLeftovers(const char* path, const char* prefix, const char* suffix) {
    char host[4096], real[PATH_MAX];
    if (ResolveDosPath(path, host, sizeof host) != 0 || realpath(host, real) == nullptr) return 0;
    char* slash = std::strrchr(real, '/');
    if (slash == nullptr) return 0;
    // "/d/a.dat" becomes "/d", but "/a.dat" must keep its slash and become "/".
    slash[slash == real ? 1 : 0] = 0;
    DIR* dir = opendir(real);
    if (dir == nullptr) return 0;
    size_t pn = std::strlen(prefix), sn = std::strlen(suffix);
    int removed = 0;
    while (const dirent* e = readdir(dir)) {
        size_t n = std::strlen(e->d_name);
        // At least one character must stand between prefix and suffix. With "ab" and ".x", "ab.x"
        // is passed over and "ab1.x" matches. The length test comes first so that the suffix
        // comparison cannot start before the name.
        if (n <= pn + sn || std::strncmp(e->d_name, prefix, pn) != 0 || std::strcmp(e->d_name + n - sn, suffix) != 0)
            continue;
        // The name is taken relative to the open directory, and flag 0 refuses subdirectories. A
        // failed removal adds 0.
        removed += unlinkat(dirfd(dir), e->d_name, 0) == 0;
    }
    closedir(dir);
    return removed;
}

// Waits until the data, and what is needed to read it back such as a new size, has been written
// out. The file's directory entry is left to OsSyncDirectoryOf.
int OsSyncData(OsHandle h, int* api) {
    *api = 0;
    while (fdatasync(Fd(h)) != 0) {
        if (errno == EINTR) continue;
        *api = errno;
        return kErrDiskWrite;
    }
    return 0;
}

// A created or renamed file is sure to be found after a crash only once its directory is synced
// too. The last component is cut off: "/d/f" gives "/d", "/f" gives "/", and "f" gives ".".
int OsSyncDirectoryOf(const char* path, int* api) {
    *api = 0;
    char real[4096];
    int rc = ResolveDosPath(path, real, sizeof real);
    if (rc != 0) return rc;
    char* slash = std::strrchr(real, '/');
    if (slash == nullptr) std::strcpy(real, ".");
    else if (slash == real) real[1] = 0;
    else *slash = 0;
    int fd = open(real, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *api = errno;
        return FromErrno(errno, kErrPathNotFound);
    }
    int r = fsync(fd);
    if (r != 0) *api = errno;
    close(fd);
    // Some file systems answer EINVAL because they cannot sync a directory. That counts as
    // success, though *api keeps the value.
    return r == 0 || *api == EINVAL ? 0 : kErrDiskWrite;
}

// Device and inode number together identify a file. A name that cannot be resolved or looked up
// gives false here and in OsReplaced, so neither is the negation of the other.
bool OsNames(const char* path, OsHandle h) {
    char real[4096];
    struct stat named, open;
    return ResolveDosPath(path, real, sizeof real) == 0 && stat(real, &named) == 0 && fstat(Fd(h), &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

namespace {
// A second hold before the release would store the fully blocked mask here, and the release would
// then leave signals blocked.
sigset_t g_heldFrom;
}

// Signals that arrive while held stay pending and are delivered once OsReleaseSignals restores the
// mask. SIGKILL and SIGSTOP cannot be held.
void OsHoldSignals() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &g_heldFrom);
}

void OsReleaseSignals() { sigprocmask(SIG_SETMASK, &g_heldFrom, nullptr); }

// Refuses by name first, then opens, checks the opened file again, and takes the share lock last.
// *out stays kNoHandle unless all of it succeeds. A read-only open takes no lock, so denyWriters
// has no effect on it.
int OsOpen(const char* path, OpenMode mode, bool denyWriters, OsHandle* out, int* api) {
    *out = kNoHandle;
    *api = 0;
    char real[4096];
    int rc = ResolveDosPath(path, real, sizeof real);
    if (rc != 0) return rc;
    struct stat st;
    if (stat(real, &st) == 0) {
        // A pipe, a socket or a device is no data file: opening one could
        // block, or reading it never end.
        if (!S_ISREG(st.st_mode)) {
            // The code returned is the same for a directory and a device; only EISDIR in *api lets
            // OsOpenFailure tell them apart.
            if (S_ISDIR(st.st_mode)) *api = EISDIR;
            return kErrAccessDenied;
        }
        // No write bit for anyone is the DOS read-only attribute: refused even to root.
        if (mode == OpenMode::ReadWrite && (st.st_mode & 0222) == 0) {
            *api = EACCES;
            return kErrAccessDenied;
        }
    }
    // Non-blocking, in case another kind of file took the name since the stat.
    int fd = open(real, (mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *api = errno;
        return FromErrno(errno, kErrAccessDenied);
    }
    int flags = fcntl(fd, F_GETFL);
    // The non-blocking flag was for the open alone; it is cleared so that later reads and writes
    // wait as usual.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return kErrAccessDenied;
    }
    if (mode == OpenMode::ReadWrite) {
        // Kept apart from *api, so that a file opened without a lock does not report an errno
        // along with success.
        int lockApi = 0;
        ShareLockResult lock =
            OsTryShareLock(fd, denyWriters ? ShareLock::Exclusive : ShareLock::Shared, &lockApi);
        // A file system without locks is opened as before.
        if (lock == ShareLockResult::HeldShared || lock == ShareLockResult::HeldExclusive) {
            close(fd);
            *api = kErrSharingViolation;
            // A plain open gets the DOS answer, access denied; the sharing code in *api still lets
            // OsOpenFailure say that another program holds the file.
            return denyWriters ? kErrSharingViolation : kErrAccessDenied;
        }
    }
    *out = fd;
    return 0;
}

// Gathers short reads until n bytes are in or the file ends. Reaching the end is no error, so the
// caller must compare *got with n.
int OsRead(OsHandle h, void* buf, size_t n, size_t* got, int* api) {
    *got = 0;
    *api = 0;
    auto* p = static_cast<char*>(buf);
    while (*got < n) {
        ssize_t r = read(Fd(h), p + *got, n - *got);
        if (r < 0) {
            if (errno == EINTR) continue;
            *api = errno;
            return FromErrno(errno, kErrReadPastEnd);
        }
        if (r == 0) break;
        *got += static_cast<size_t>(r);
    }
    return 0;
}

int OsWrite(OsHandle h, const void* buf, size_t n, int* api) {
    *api = 0;
    int fd = Fd(h);
    off_t at = lseek(fd, 0, SEEK_CUR);
    struct stat st;
    off_t sizeBefore = fstat(fd, &st) == 0 ? st.st_size : -1;
    // A write that a file-size limit would cut short is refused whole, so a
    // record is never left half old, half new.
    struct rlimit lim;
    // With the position at 90 and a limit of 100, 20 bytes are refused before any is written,
    // while 10 bytes just fit.
    if (at >= 0 && getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(at) + n > lim.rlim_cur) {
        *api = EFBIG;
        return kErrDiskWrite;
    }
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t r = write(fd, p + done, n - done);
        if (r > 0) {
            done += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        *api = r < 0 ? errno : ENOSPC;
        // What a failed write added past the old end goes again: the file
        // keeps its length and no part-record is left at its end.
        if (at >= 0 && sizeBefore >= 0 && at + static_cast<off_t>(n) > sizeBefore) {
            // With an old size of 100 and 20 bytes due at 90, a failure brings the size back to
            // 100. Bytes already overwritten below 100 keep their new values.
            int cut = ftruncate(fd, sizeBefore);
            (void)cut;  // nothing more can be done if even this fails
            // Truncating does not move the position, so it is set back to where the record began.
            lseek(fd, at, SEEK_SET);
        }
        if (*api == EBADF) return kErrFileNotOpen;
        if (*api == EACCES) return kErrAccessDenied;
        return kErrDiskWrite;
    }
    return 0;
}

// Reads at a given offset without moving the file position, so it can be mixed with OsRead,
// OsWrite and OsSeek.
int OsReadAt(OsHandle h, int64_t pos, void* buf, size_t n, size_t* got, int* api) {
    *got = 0;
    *api = 0;
    auto* p = static_cast<char*>(buf);
    while (*got < n) {
        ssize_t r = pread(Fd(h), p + *got, n - *got, static_cast<off_t>(pos) + static_cast<off_t>(*got));
        if (r < 0) {
            if (errno == EINTR) continue;
            *api = errno;
            return FromErrno(errno, kErrReadPastEnd);
        }
        if (r == 0) break;
        *got += static_cast<size_t>(r);
    }
    return 0;
}

// Leaves the file position alone. Unlike OsWrite it neither checks the size limit first nor cuts
// the file back after a failure; OsCheckWriteLimit lets the caller ask beforehand.
int OsWriteAt(OsHandle h, int64_t pos, const void* buf, size_t n, int* api) {
    *api = 0;
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t r = pwrite(Fd(h), p + done, n - done, static_cast<off_t>(pos) + static_cast<off_t>(done));
        if (r > 0) {
            done += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        *api = r < 0 ? errno : ENOSPC;
        if (*api == EBADF) return kErrFileNotOpen;
        if (*api == EACCES) return kErrAccessDenied;
        return kErrDiskWrite;
    }
    return 0;
}

// Writes `a` and then `b` as one unbroken range, normally with a single system call.
int OsWriteAt2(OsHandle h, int64_t pos, const void* a, size_t na, const void* b, size_t nb, int* api) {
    *api = 0;
    iovec iov[2] = {{const_cast<void*>(a), na}, {const_cast<void*>(b), nb}};
    const size_t total = na + nb;
    ssize_t r = 0;
    while ((r = pwritev(Fd(h), iov, 2, static_cast<off_t>(pos))) < 0 && errno == EINTR) {
    }
    if (r == static_cast<ssize_t>(total)) return 0;
    if (r < 0) {
        *api = errno;
        if (*api == EBADF) return kErrFileNotOpen;
        if (*api == EACCES) return kErrAccessDenied;
        return kErrDiskWrite;
    }
    // Cut short: the rest as plain writes, in order.
    const size_t done = static_cast<size_t>(r);
    if (done < na && OsWriteAt(h, pos + static_cast<int64_t>(done), static_cast<const char*>(a) + done, na - done, api))
        return kErrDiskWrite;
    // With na 10, nb 20 and 15 bytes written, 5 came from `b`, so its other 15 go to pos + 15. Had
    // only 4 been written, the rest of `a` goes first and `b` starts at pos + 10.
    const size_t fromB = done > na ? done - na : 0;
    return OsWriteAt(h, pos + static_cast<int64_t>(na + fromB), static_cast<const char*>(b) + fromB, nb - fromB, api);
}

// `end` is the offset just past the last byte to be written, so an end equal to the limit still
// passes.
int OsCheckWriteLimit(int64_t end, int* api) {
    *api = 0;
    struct rlimit lim;
    if (getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(end) > lim.rlim_cur) {
        *api = EFBIG;
        return kErrDiskWrite;
    }
    return 0;
}

// Going past the end is allowed and does not lengthen the file. A negative position fails with
// EINVAL, which the fallback turns into kErrSeekNegative.
int OsSeek(OsHandle h, int64_t pos, int* api) {
    *api = 0;
    if (lseek(Fd(h), static_cast<off_t>(pos), SEEK_SET) < 0) {
        *api = errno;
        return FromErrno(errno, kErrSeekNegative);
    }
    return 0;
}

int OsSize(OsHandle h, int64_t* size, int* api) {
    *api = 0;
    struct stat st;
    if (fstat(Fd(h), &st) != 0) {
        *api = errno;
        *size = 0;
        return FromErrno(errno, kErrFileNotOpen);
    }
    *size = st.st_size;
    return 0;
}

// A `pos` beyond the end lengthens the file with zeros. The file position does not move in either
// case.
int OsTruncate(OsHandle h, int64_t pos, int* api) {
    *api = 0;
    while (ftruncate(Fd(h), static_cast<off_t>(pos)) != 0) {
        if (errno == EINTR) continue;
        *api = errno;
        return FromErrno(errno, kErrDiskWrite);
    }
    return 0;
}

int OsReserve(OsHandle h, int64_t pos, int64_t len, int* api) {
    *api = 0;
#ifdef FALLOC_FL_KEEP_SIZE
    // Sets disk blocks aside without changing the size OsSize reports, so a full disk shows here
    // and not halfway through the writes. A length of 0 is skipped because fallocate rejects it.
    while (len > 0 && fallocate(Fd(h), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(pos), static_cast<off_t>(len)) != 0) {
        if (errno == EINTR) continue;
        if (errno == EOPNOTSUPP || errno == ENOSYS) return 0;  // the writes will tell
        *api = errno;
        return FromErrno(errno, kErrDiskWrite);
    }
#else
    (void)h;
    (void)pos;
    (void)len;
#endif
    return 0;
}

// *api is tested before the code, since a sharing conflict or a directory can also arrive as
// kErrAccessDenied and would be worded as a permission problem.
const char* OsOpenFailure(int code, int api) {
    if (api == kErrSharingViolation) return "held by another program";
    if (api == EISDIR) return "is a directory";
    if (code == kErrFileNotFound || code == kErrPathNotFound) return "not found";
    if (code == kErrAccessDenied) return api == 0 ? "not a regular file" : "permission denied";
    return "cannot be opened";
}

void OsShownPath(const char* path, char* out, size_t cap) {
    if (cap == 0) return;
    if (ResolveDosPath(path, out, cap) == 0) return;
    // A directory on the way is missing: the rest as written, separators translated.
    const PathProbe asWritten{[](const char*) { return true; }, [](const char*, char*, size_t) { return false; }};
    // With a probe that finds everything, no component counts as missing. What can still fail is a
    // drive with no directory set, and then the path is shown as given.
    if (ResolveDosPath(path, out, cap, asWritten) != 0) std::snprintf(out, cap, "%s", path);
}

// True only if the name now leads to a different file from the open one; a name that has vanished
// gives false.
bool OsReplaced(const char* path, OsHandle h) {
    char real[4096];
    struct stat named, open;
    return ResolveDosPath(path, real, sizeof real) == 0 && stat(real, &named) == 0 && fstat(Fd(h), &open) == 0 &&
           (named.st_dev != open.st_dev || named.st_ino != open.st_ino);
}

int OsClose(OsHandle h, int* api) {
    *api = 0;
    // On Linux the descriptor is gone even when close reports EINTR. Closing again could hit a
    // descriptor opened since, so this counts as done.
    if (close(Fd(h)) != 0 && errno != EINTR) {
        *api = errno;
        return FromErrno(errno, kErrFileNotOpen);
    }
    return 0;
}

// Starts the program without arguments and waits for it to end. Its exit status is not passed on:
// 0 means that it was started, not that it succeeded.
int OsRunProgram(const char* path, int* api) {
    *api = 0;
    char real[4096];
    int rc = ResolveDosPath(path, real, sizeof real);
    if (rc != 0) return rc;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t def, none;
    sigemptyset(&def);
    // Ignored signals and the signal mask pass to a new program. Resetting both lets the child
    // react to Ctrl-C as usual, even if this process ignores or holds the signal.
    for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGTSTP}) sigaddset(&def, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &def);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char* argv[] = {real, nullptr};
    pid_t pid = 0;
    int err = posix_spawn(&pid, real, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        *api = err;
        // posix_spawn returns the error number itself, so errno is not consulted here.
        switch (err) {
        case ENOENT: return kErrFileNotFound;
        case ENOTDIR: return kErrPathNotFound;
        case ENOMEM: return kErrNotEnoughMemory;
        case ENOEXEC: return kErrBadFormat;
        default: return FromErrno(err, kErrAccessDenied);
        }
    }
    int status = 0;
    // Waiting also collects the ended child, which would otherwise remain as a zombie. Only an
    // interrupted wait is repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

}  // namespace ds
