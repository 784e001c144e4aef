#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "datatool/replace.h"
#include "os/posix/paths.h"

namespace ds::datatool {

namespace {

std::string Why(const std::string& path, int e) { return path + ": " + std::strerror(e); }

std::string DirOf(const std::string& p) {
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

void FillStamp(const struct stat& st, FileStamp* out) {
    out->device = st.st_dev;
    out->inode = st.st_ino;
    out->size = st.st_size;
    out->modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out->owner = st.st_uid;
    out->group = st.st_gid;
    out->mode = st.st_mode & 07777;
}

// A free name for a temporary file in `dir`, made by `make` (false: taken).
template <typename Make>
bool MakeTempName(const std::string& dir, std::string* name, int* err, Make make) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
        *name = dir + "/.daystats-data-" + suffix + ".tmp";
        if (make(*name)) return true;
        if (errno != EEXIST) break;
    }
    *err = errno;
    return false;
}

}  // namespace

bool HostPath(const std::string& dosPath, std::string* out, std::string* error) {
    char real[4096];
    int rc = ResolveDosPath(dosPath.c_str(), real, sizeof real);
    if (rc != 0) {
        *error = dosPath + ": path not found";
        return false;
    }
    *out = real;
    return true;
}

bool StampOf(OsHandle h, FileStamp* out, std::string* error) {
    struct stat st;
    if (fstat(static_cast<int>(h), &st) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    FillStamp(st, out);
    return true;
}

bool StillNamed(const std::string& hostPath, OsHandle h) {
    struct stat a, b;
    return stat(hostPath.c_str(), &a) == 0 && fstat(static_cast<int>(h), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool LinkBackup(OsHandle h, const std::string& target, const std::string& backup, bool* unsupported,
                std::string* error) {
    *unsupported = false;
    // The open file itself, not whatever the name may stand for by now.
    std::string self = "/proc/self/fd/" + std::to_string(static_cast<int>(h)), temp;
    int err = 0;
    if (!MakeTempName(DirOf(backup), &temp, &err, [&](const std::string& n) {
            return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, n.c_str(), AT_SYMLINK_FOLLOW) == 0;
        })) {
        if (err == ENOENT || err == EPERM || err == EOPNOTSUPP || err == EXDEV || err == EMLINK) {
            *unsupported = true;
        } else {
            *error = Why(temp, err);
        }
        return false;
    }
    struct stat a, b;
    if (stat(temp.c_str(), &a) != 0 || fstat(static_cast<int>(h), &b) != 0 || a.st_ino != b.st_ino ||
        a.st_dev != b.st_dev || rename(temp.c_str(), backup.c_str()) != 0) {
        *error = Why(backup, errno);
        unlink(temp.c_str());
        return false;
    }
    // When the backup already was a name of this file, rename() leaves both
    // names as they were: the temporary one goes here.
    unlink(temp.c_str());
    (void)target;
    // No flush of the directory here: the rename of the new file comes after
    // it in the same directory and is flushed, and the journal keeps their order.
    return true;
}

ReplacementFile::~ReplacementFile() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    if (!temp_.empty()) unlink(temp_.c_str());
}

bool ReplacementFile::Create(const std::string& target, const FileStamp& like, std::string* error) {
    target_ = target;
    like_ = like;
    int fd = -1, err = 0;
    std::string name;
    if (!MakeTempName(DirOf(target), &name, &err, [&](const std::string& n) {
            fd = open(n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return fd >= 0;
        })) {
        *error = err == EEXIST ? DirOf(target) + ": no free name for a temporary file" : Why(name, err);
        return false;
    }
    temp_ = name;
    handle_ = fd;
    return TakeOwnerAndMode(error);
}

bool ReplacementFile::Recycle(const std::string& target, const std::string& backup, const FileStamp& like) {
    int fd = open(backup.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    int api = 0;
    // One name only, so not the target's too. No write bit for anyone is
    // the DOS read-only attribute: such a file is only replaced.
    bool mine = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_mode & 0222) != 0;
    if (mine) {
        ShareLockResult lock = OsTryShareLock(fd, ShareLock::Exclusive, &api);
        mine = lock != ShareLockResult::HeldShared && lock != ShareLockResult::HeldExclusive;
    }
    // The temporary name keeps it when HISTORY.BAK becomes the old file's name.
    std::string self = "/proc/self/fd/" + std::to_string(fd), name;
    int err = 0;
    if (!mine || !MakeTempName(DirOf(backup), &name, &err, [&](const std::string& n) {
            return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, n.c_str(), AT_SYMLINK_FOLLOW) == 0;
        })) {
        close(fd);
        return false;
    }
    target_ = target;
    temp_ = name;
    handle_ = fd;
    like_ = like;
    recycled_ = true;
    return true;
}

bool ReplacementFile::TakeOwnerAndMode(std::string* error) {
    int fd = static_cast<int>(handle_);
    adopted_ = true;
    // The owner first: changing it may clear the set-id bits the mode then gives back.
    struct stat st;
    if (fstat(fd, &st) == 0 && (st.st_uid != like_.owner || st.st_gid != like_.group) &&
        fchown(fd, like_.owner, like_.group) != 0) {
        *error = Why(temp_, errno) + " (the new file would not keep the owner of " + target_ + ")";
        return false;
    }
    if (fchmod(fd, static_cast<mode_t>(like_.mode)) != 0) {
        *error = Why(temp_, errno);
        return false;
    }
    return true;
}

bool ReplacementFile::Write(const void* data, size_t n, std::string* error) {
    if (!adopted_ && !TakeOwnerAndMode(error)) return false;
    const auto* p = static_cast<const char*>(data);
    written_ += n;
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
    // Writeback starts now rather than at the flush in Commit().
    (void)sync_file_range(static_cast<int>(handle_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    return true;
}

bool ReplacementFile::Commit(OsHandle* /*held*/, std::string* error) {
    int fd = static_cast<int>(handle_);
    // A reused file may have been longer.
    struct stat st;
    if (recycled_ && (fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(written_)) &&
        ftruncate(fd, static_cast<off_t>(written_)) != 0) {
        *error = Why(temp_, errno);
        return false;
    }
    if (fsync(fd) != 0) {
        *error = Why(temp_, errno);
        return false;
    }
    handle_ = -1;
    if (close(fd) != 0) {
        *error = Why(temp_, errno);
        return false;
    }
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        *error = Why(target_, errno);
        return false;
    }
    temp_.clear();
    // The rename itself is on disk only once the directory is.
    int dir = open(DirOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace ds::datatool
