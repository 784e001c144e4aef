#include "os/posix/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "os/os.h"

namespace ds {

namespace {

bool Exists(const char* p) {
    struct stat st;
    return lstat(p, &st) == 0;
}

bool SameIgnoringCase(const char* a, const char* b, size_t bn) {
    for (size_t i = 0; i < bn; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == 0) return false;
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return a[bn] == 0;
}

// Looks in `dir` for an entry equal to name[0..n) but for case; copies its
// real name over it. Reads the directory with getdents64 into a fixed buffer
// so no memory is allocated.
bool MatchCase(const char* dir, char* name, size_t n) {
    int fd = open(dir[0] ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    alignas(8) char buf[8192];
    bool found = false;
    for (;;) {
        long got = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (got <= 0) break;
        for (long off = 0; off < got;) {
            auto* d = reinterpret_cast<struct dirent64*>(buf + off);
            if (SameIgnoringCase(d->d_name, name, n)) {
                std::memcpy(name, d->d_name, n);
                found = true;
                break;
            }
            off += d->d_reclen;
        }
        if (found) break;
    }
    close(fd);
    return found;
}

}  // namespace

int ResolveDosPath(const char* in, char* out, size_t cap) { return ResolveDosPath(in, out, cap, {Exists, MatchCase}); }

namespace {

// The last component of out[0..len), from nameAt, matched in its directory
// without regard to case. Apart, so that only a path that needs it pays for
// the directory's buffer (under the address sanitizer, every call does).
[[gnu::noinline]] bool MatchComponent(const PathProbe& probe, char* out, size_t nameAt, size_t len) {
    char dir[4096];
    std::memcpy(dir, out, nameAt);
    dir[nameAt] = 0;
    return probe.matchCase(dir, out + nameAt, len - nameAt);
}

// The path as written, turned into this host's; with `probe`, each
// component that does not exist as written is matched without regard to case.
int Translate(const char* in, char* out, size_t cap, const PathProbe* probe) {
    size_t len = 0;
    out[0] = 0;
    auto put = [&](char c) {
        if (len + 1 < cap) out[len++] = c;
        out[len] = 0;
    };
    // In one copy, as far as there is room.
    auto append = [&](const char* p, size_t n) {
        n = std::min(n, cap - 1 - len);
        std::memcpy(out + len, p, n);
        len += n;
        out[len] = 0;
    };
    const char* s = in;
    if (((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':') {
        char var[] = "DAYSTATS_DRIVE_X";
        var[15] = static_cast<char>(s[0] & ~0x20);
        const char* root = std::getenv(var);
        if (root == nullptr || root[0] == 0) return kErrPathNotFound;
        append(root, std::strlen(root));
        if (out[len - 1] != '/') put('/');
        s += 2;
    } else if (*s == '\\' || *s == '/') {
        put('/');
    }
    bool parentMissing = false;
    while (*s) {
        s += std::strspn(s, "\\/");
        if (!*s) break;
        const char* e = s + std::strcspn(s, "\\/");
        if (parentMissing) return kErrPathNotFound;
        if (len > 0 && out[len - 1] != '/') put('/');
        size_t nameAt = len;
        append(s, static_cast<size_t>(e - s));
        if (probe != nullptr && !probe->exists(out) && !MatchComponent(*probe, out, nameAt, len)) parentMissing = true;
        s = e;
    }
    return 0;
}

}  // namespace

int ResolveDosPath(const char* in, char* out, size_t cap, const PathProbe& probe) {
    // Most paths name what exists as written: then one look at the whole
    // path does, where matching case looks at each component in turn.
    int rc = Translate(in, out, cap, nullptr);
    if (rc != 0 || probe.exists(out)) return rc;
    return Translate(in, out, cap, &probe);
}

}  // namespace ds
