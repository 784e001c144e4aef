/*
 * Replaces files on POSIX systems by writing beside the target and renaming over it, for the
 * board's own files and for a subcommand's output. Paths are first followed through their links,
 * so that the rename lands on the real file and not on a link to it. ReplacementFile flushes to
 * disk before its rename; Output skips that, and where it can writes to a file without a name that
 * gets one only at the commit. In both, a temporary name that is not empty means a file still to
 * be removed.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "datatool/output.h"
#include "datatool/replace.h"
#include "os/posix/paths.h"

namespace ds::datatool {

namespace {

std::string Why(const std::string& path, int e) { return path + ": " + std::strerror(e); }

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".", so the result can always be opened as
// a directory.
std::string DirOf(const std::string& p) {
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

void FillStamp(const struct stat& st, FileStamp* out) {
    out->device = st.st_dev;
    out->inode = st.st_ino;
    out->size = st.st_size;
    // Seconds and nanoseconds in one number: 2 s and 5 ns make 2000000005.
    out->modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out->owner = st.st_uid;
    out->group = st.st_gid;
    // Keeps the permission, set-id and sticky bits and drops the file type, so the value can go to
    // fchmod() as it is.
    out->mode = st.st_mode & 07777;
}

// A free name for a temporary file in `dir`, made by `make` (false: taken).
template <typename Make>
bool MakeTempName(const std::string& dir, const char* suffix, std::string* name, int* err, Make make) {
    std::random_device rd;
    // `make` has to leave its reason in errno. Only a taken name is worth another try; any other
    // error would come back each time. After 100 taken names *err is EEXIST, which Create() words
    // differently.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char random[16];
        // Padded to eight digits: 0x1a2b becomes 00001a2b.
        std::snprintf(random, sizeof random, "%08x", static_cast<unsigned>(rd()));
        *name = dir + "/" + kToolTempPrefix + random + suffix;
        if (make(*name)) return true;
        if (errno != EEXIST) break;
    }
    *err = errno;
    return false;
}

}  // namespace

std::string HostForm(const std::string& path) { return path; }
std::string SystemReason(int code) { return std::strerror(code); }
int LastSystemError() { return errno; }

std::string NotAFile(const std::string& hostPath) {
    struct stat st;
    // A path that stat() can't reach also gives the empty string, so empty doesn't prove that a
    // file is there.
    if (stat(hostPath.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    return S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file";
}

namespace {

// A path reached through links, in its directory's own terms: no "..".
std::string Tidied(const std::string& p) {
    char dir[PATH_MAX];
    // Only the directory is resolved, since the last name may not exist yet and realpath() would
    // then fail. Without links on the way, "/a/b/../f" becomes "/a/f".
    if (realpath(DirOf(p).c_str(), dir) == nullptr) return p;
    std::string out = dir;
    if (out != "/") out += '/';
    return out + p.substr(p.rfind('/') + 1);
}

}  // namespace

bool FinalPath(const std::string& hostPath, std::string* out, std::string* error) {
    std::string p = hostPath;
    // Each turn follows one link. A loop never reaches a name that isn't a link, so the count ends
    // it with ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        bool there = lstat(p.c_str(), &st) == 0;
        if (!there && errno != ENOENT) {
            *error = std::strerror(errno);
            return false;
        }
        // A missing name is a result too: a link that points at nothing yet yields the place where
        // the file would be made. A path that was no link comes back exactly as given.
        if (!there || !S_ISLNK(st.st_mode)) {
            *out = hops == 0 || p.find('/') == std::string::npos ? p : Tidied(p);
            return true;
        }
        char to[4096];
        ssize_t n = readlink(p.c_str(), to, sizeof to);
        // readlink() cuts a long target short without an error, so a full buffer may hold only
        // part of it and is refused.
        if (n < 0 || static_cast<size_t>(n) >= sizeof to) {
            *error = n < 0 ? std::strerror(errno) : std::string("a symbolic link too long to follow");
            return false;
        }
        std::string next(to, static_cast<size_t>(n));
        // A relative target counts from the link's own directory: "/a/l" pointing to "b/f" becomes
        // "/a/b/f". A link given as a bare name lies in the current directory, so its target
        // serves unchanged.
        if (next[0] == '/' || p.find('/') == std::string::npos) {
            p = next;
        } else {
            p = DirOf(p);
            p += '/';
            p += next;
        }
    }
    *error = std::strerror(ELOOP);
    return false;
}

namespace {

// The directory a path's last name is in, and that name.
bool PlaceOf(const std::string& p, struct stat* dir, std::string* name) {
    size_t slash = p.rfind('/');
    *name = slash == std::string::npos ? p : p.substr(slash + 1);
    // An empty name, "." and ".." name no entry of the directory that could be compared, so they
    // never match.
    return !name->empty() && *name != "." && *name != ".." && stat(DirOf(p).c_str(), dir) == 0;
}

// Folds only a to z, by 32: 'a' (97) becomes 'A' (65). Other bytes, such as those of accented
// letters, must be equal.
bool SameButCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    // Device and inode together identify a file, so hard links and symbolic links to it match
    // whatever their names.
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    // Or where either is, or would be made, links followed: the board finds
    // its files by name without regard to case.
    std::string fa, fb, na, nb, ignored;
    struct stat da, db;
    // Directories are compared by identity, so two spellings of one directory agree. A path that
    // can't be followed counts as a different file.
    return FinalPath(a, &fa, &ignored) && FinalPath(b, &fb, &ignored) && PlaceOf(fa, &da, &na) &&
           PlaceOf(fb, &db, &nb) && da.st_dev == db.st_dev && da.st_ino == db.st_ino && SameButCase(na, nb);
}

bool HostPath(const std::string& dosPath, std::string* out, std::string* error) {
    char real[4096];
    int rc = ResolveDosPath(dosPath.c_str(), real, sizeof real);
    // Whatever the code returned, the message is the same.
    if (rc != 0) {
        *error = dosPath + ": path not found";
        return false;
    }
    *out = real;
    return true;
}

bool StampOf(OsHandle h, FileStamp* out, std::string* error) {
    struct stat st;
    // Asks the open file and not a path, so a rename in the meantime can't put another file's
    // stamp here.
    if (fstat(static_cast<int>(h), &st) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    FillStamp(st, out);
    return true;
}

bool StillNamed(const std::string& hostPath, OsHandle h) {
    struct stat a, b;
    // A path that is gone gives false, just like one that now leads to another file.
    return stat(hostPath.c_str(), &a) == 0 && fstat(static_cast<int>(h), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// After LinkOf() the handle is still -1: the descriptor it was given stays the caller's to close.
// After a commit or Keep() the name is empty and nothing is removed.
ReplacementFile::~ReplacementFile() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    if (!temp_.empty()) unlink(temp_.c_str());
}

bool ReplacementFile::Create(const std::string& target, const FileStamp& like, std::string* error) {
    target_ = target;
    like_ = like;
    int fd = -1, err = 0;
    std::string name;
    if (!MakeTempName(DirOf(target), kImportTempSuffix, &name, &err, [&](const std::string& n) {
            // O_EXCL turns a taken name into EEXIST, which MakeTempName() waits for. Mode 0600
            // keeps other users out until the final mode is set.
            fd = open(n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return fd >= 0;
        })) {
        *error = err == EEXIST ? DirOf(target) + ": no free name for a temporary file" : Why(name, err);
        return false;
    }
    // Recorded before the owner and mode are set, so that the destructor removes the file if that
    // fails.
    temp_ = name;
    handle_ = fd;
    return TakeOwnerAndMode(error);
}

bool ReplacementFile::LinkOf(OsHandle h, const std::string& target, bool* unsupported, std::string* error) {
    *unsupported = false;
    target_ = target;
    // The open file itself, not whatever its name may stand for by now.
    std::string self = "/proc/self/fd/" + std::to_string(static_cast<int>(h)), name;
    int err = 0;
    if (!MakeTempName(DirOf(target), kImportTempSuffix, &name, &err, [&](const std::string& n) {
            return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, n.c_str(), AT_SYMLINK_FOLLOW) == 0;
        })) {
        // These errors mean that no second name can be had here, for instance without /proc,
        // across file systems or at the limit of links. They are no failure of the import: *error
        // stays untouched and the caller copies.
        if (err == ENOENT || err == EPERM || err == EOPNOTSUPP || err == EXDEV || err == EMLINK) {
            *unsupported = true;
        } else {
            *error = Why(name, err);
        }
        return false;
    }
    temp_ = name;
    struct stat a, b;
    // Makes sure that the new name leads to the file `h` has open. On a mismatch temp_ is already
    // set, so the destructor takes the name away again.
    if (stat(temp_.c_str(), &a) != 0 || fstat(static_cast<int>(h), &b) != 0 || a.st_ino != b.st_ino ||
        a.st_dev != b.st_dev) {
        *error = target + ": the old file could not be given a second name";
        return false;
    }
    // Its blocks are on disk already; the rename's directory is flushed.
    ready_ = true;
    return true;
}

bool ReplacementFile::TakeOwnerAndMode(std::string* error) {
    int fd = static_cast<int>(handle_);
    // The owner first: changing it may clear the set-id bits the mode then gives back.
    struct stat st;
    if (fstat(fd, &st) == 0 && (st.st_uid != like_.owner || st.st_gid != like_.group) &&
        fchown(fd, like_.owner, like_.group) != 0) {
        *error = Why(temp_, errno) + " (the new file would not keep the owner of " + target_ + ")";
        return false;
    }
    // Unlike the mode given to open(), this one isn't cut down by the umask.
    if (fchmod(fd, static_cast<mode_t>(like_.mode)) != 0) {
        *error = Why(temp_, errno);
        return false;
    }
    return true;
}

bool ReplacementFile::Write(const void* data, size_t n, std::string* error) {
    const auto* p = static_cast<const char*>(data);
    // write() may take fewer bytes than asked, so the rest is offered again. A call that takes
    // none without an error is reported as a full disk, which also keeps the loop from running
    // forever.
    while (n > 0) {
        ssize_t w = write(static_cast<int>(handle_), p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            *error = Why(temp_, w < 0 ? errno : ENOSPC);
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
#ifdef SYNC_FILE_RANGE_WRITE
    // Writeback starts now rather than at the flush in Ready().
    (void)sync_file_range(static_cast<int>(handle_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    return true;
}

bool ReplacementFile::Ready(std::string* error) {
    if (ready_) return true;
    int fd = static_cast<int>(handle_);
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on a file with missing contents.
    if (fsync(fd) != 0) {
        *error = Why(temp_, errno);
        return false;
    }
    // Given up before close(), so that the destructor doesn't close the number a second time, when
    // it may already belong to another file.
    handle_ = -1;
    if (close(fd) != 0 && errno != EINTR) {
        *error = Why(temp_, errno);
        return false;
    }
    ready_ = true;
    return true;
}

bool ReplacementFile::Commit(OsHandle* /*held*/, std::string* error, bool flushDirectory) {
    if (!Ready(error)) return false;
    // Where the target is already this file, rename() would leave both names.
    struct stat a, b;
    // This happens when the target is the very file LinkOf() gave its second name. Removing the
    // spare name is then all there is to do. lstat() is used because rename() acts on a link
    // itself, not on what it points to.
    bool same = lstat(temp_.c_str(), &a) == 0 && lstat(target_.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
                a.st_ino == b.st_ino;
    if (same ? unlink(temp_.c_str()) != 0 : rename(temp_.c_str(), target_.c_str()) != 0) {
        *error = Why(target_, errno);
        return false;
    }
    // The name is gone from the directory, so the destructor must not try to remove it.
    temp_.clear();
    if (!flushDirectory) return true;
    // The rename itself is on disk only once the directory is.
    int dir = open(DirOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// The output of a subcommand, this system's half.

void Output::BinaryStdout() {}

bool Output::OpenFile(std::string* error) {
    struct stat st;
    bool exists = stat(final_.c_str(), &st) == 0;
    // Only ENOENT means a file to be created; with any other error it is unknown what is there.
    if (!exists && errno != ENOENT) {
        *error = path_ + ": " + std::strerror(errno);
        return false;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        *error = path_ + ": is a directory";
        return false;
    }
    // Renaming over a device or FIFO would put a regular file in its place, so these are opened
    // themselves.
    if (exists && !S_ISREG(st.st_mode)) {
        // A FIFO, a terminal, /dev/null: written as it goes.
        int fd = open(final_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            *error = path_ + ": " + std::strerror(errno);
            return false;
        }
        handle_ = fd;
        kind_ = Kind::Direct;
        return true;
    }
    // The rename would replace a file that may not be written to.
    if (exists && access(final_.c_str(), W_OK) != 0) {
        *error = path_ + ": " + std::strerror(errno);
        return false;
    }
    if (exists) {
        mode_ = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is put back at once. With 022 a new file
        // gets 0666 & ~022 = 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode_ = 0666 & ~mask;
    }
    // A file with no name while it is written: a kill leaves nothing behind.
    std::string dir = DirOf(final_);
    int fd = -1;
#ifdef O_TMPFILE
    // A writer that opens the file by name can't use a nameless one. Where the system or file
    // system refuses O_TMPFILE, fd stays negative and a named file is made below.
    if (!named_) fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
        int err = 0;
        if (!MakeTempName(dir, kOutputTempSuffix, &temp_, &err, [&](const std::string& n) {
                fd = open(n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                return fd >= 0;
            })) {
            *error = path_ + ": no new file can be made beside it in " + dir + ": " + std::strerror(err);
            // MakeTempName() leaves the last name it tried, which may be someone else's file;
            // DiscardFile() would remove it.
            temp_.clear();
            return false;
        }
    }
    if (exists) {
        // The owner where this user may give it, before the mode: a change of owner clears set-id bits.
        struct stat now;
        // Only root or the same owner can: a refusal leaves the new file this user's own.
        if (fstat(fd, &now) == 0 && (now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
            fchown(fd, st.st_uid, st.st_gid) != 0) {
        }
    }
    handle_ = fd;
    kind_ = Kind::Replacement;
    return true;
}

bool Output::WriteFile(const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(static_cast<int>(handle_), p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // Kept for Close(), which puts the path in front of it.
            reason_ = std::strerror(w < 0 ? errno : ENOSPC);
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool Output::CommitFile(std::string* error) {
    int fd = static_cast<int>(handle_);
    // The error code comes in by value, because the close() and unlink() in DiscardFile() may
    // change errno before the caller sees it.
    auto fail = [&](int e) {
        *error = path_ + ": " + std::strerror(e);
        DiscardFile();
        return false;
    };
    if (kind_ == Kind::Direct) {
        handle_ = -1;
        if (close(fd) == 0 || errno == EINTR) return true;
        *error = path_ + ": " + std::strerror(errno);
        return false;
    }
    // No flush to disk: an output is not a board's file, and a copy is made again.
    if (fchmod(fd, static_cast<mode_t>(mode_)) != 0) return fail(errno);
    // A nameless file needs a name before it can be renamed. linkat() won't replace an existing
    // file, so it can't go straight to final_ and takes a temporary name first.
    if (temp_.empty()) {
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        int err = 0;
        if (!MakeTempName(DirOf(final_), kOutputTempSuffix, &temp_, &err, [&](const std::string& n) {
                return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, n.c_str(), AT_SYMLINK_FOLLOW) == 0;
            })) {
            temp_.clear();
            return fail(err);
        }
    }
    if (rename(temp_.c_str(), final_.c_str()) != 0) return fail(errno);
    temp_.clear();
    handle_ = -1;
    if (close(fd) != 0 && errno != EINTR) {
        *error = path_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Closing is enough to free a nameless file; a named one is also unlinked. The reset fields make a
// second call do nothing, as when the destructor follows a failed commit.
void Output::DiscardFile() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = -1;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace ds::datatool
