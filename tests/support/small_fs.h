// A small file system of its own for a test that needs a full disk: a tmpfs
// mounted in this process's private mount namespace, so nothing outside the
// test process sees it and it goes with the process. Needs the right to
// mount (root); ok() is false elsewhere and the test skips. POSIX only.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace ds::testing {

class SmallFileSystem {
  public:
    explicit SmallFileSystem(size_t bytes) {
        static const bool privateNs =
            unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        if (!privateNs) return;
        const std::string opts = "size=" + std::to_string(bytes) + ",mode=0755";
        mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, opts.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool ok() const { return mounted_; }
    const std::string& path() const { return dir_.path(); }
    std::string File(const std::string& name) const { return dir_.File(name); }

    // The blocks for `bytes` of the file `name` taken before the disk is
    // filled, its length left as it is: writes there then find room.
    bool Reserve(const std::string& name, off_t bytes) const {
        int fd = ::open(File(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool ok = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, bytes) == 0;
        ::close(fd);
        return ok;
    }

    // Takes every free block with a file of its own; true when it got there.
    bool Fill() const {
        int fd = ::open(File("FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        std::vector<char> block(4096, 'f');
        bool full = false;
        for (;;) {
            ssize_t w = ::write(fd, block.data(), block.size());
            if (w < 0) {
                full = errno == ENOSPC;
                break;
            }
        }
        // A last part-block, where the size left one.
        while (::write(fd, block.data(), 1) == 1) {
        }
        ::close(fd);
        return full;
    }

  private:
    TempDir dir_;
    bool mounted_ = false;
};

}  // namespace ds::testing
