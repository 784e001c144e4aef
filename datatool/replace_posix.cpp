#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "datatool/replace.h"
#include "platform/hosts/posix/paths.h"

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
    std::random_device rd;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
    std::string temp = DirOf(backup) + "/.daystats-data-" + suffix + ".tmp";
    // The open file itself, not whatever the name may stand for by now.
    std::string self = "/proc/self/fd/" + std::to_string(static_cast<int>(h));
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno == ENOENT || errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK) {
            *unsupported = true;
        } else {
            *error = Why(temp, errno);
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
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
        std::string name = DirOf(target) + "/.daystats-data-" + suffix + ".tmp";
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            *error = Why(name, errno);
            return false;
        }
        temp_ = name;
        handle_ = fd;
        // The owner first: changing it may clear the set-id bits the mode then gives back.
        struct stat st;
        if (fstat(fd, &st) == 0 && (st.st_uid != like.owner || st.st_gid != like.group) &&
            fchown(fd, like.owner, like.group) != 0) {
            *error = Why(name, errno) + " (the new file would not keep the owner of " + target + ")";
            return false;
        }
        if (fchmod(fd, static_cast<mode_t>(like.mode)) != 0) {
            *error = Why(name, errno);
            return false;
        }
        return true;
    }
    *error = DirOf(target) + ": no free name for a temporary file";
    return false;
}

bool ReplacementFile::Write(const void* data, size_t n, std::string* error) {
    const auto* p = static_cast<const char*>(data);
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
