// Preloaded into the program under test to kill it for real at the k-th
// change it makes to a file (DS_KILL_AT=k): a write, a truncation or a
// removal, counted before it is made. Only regular files count, not the
// terminal. DS_KILL_AT unset or 0: nothing is killed. With DS_KILL_TORN=1
// the k-th write is cut short instead: its first half written, then the kill.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>

namespace {

long g_left = 0;
bool g_torn = false;

__attribute__((constructor)) void ReadKillAt() {
    const char* v = std::getenv("DS_KILL_AT");
    g_left = v != nullptr ? std::strtol(v, nullptr, 10) : 0;
    const char* t = std::getenv("DS_KILL_TORN");
    g_torn = t != nullptr && t[0] == '1';
}

// True when this is the change to cut short: the caller writes half, then Kill().
bool Count(bool regular, bool canTear = false) {
    if (g_left <= 0 || !regular || --g_left != 0) return false;
    if (g_torn && canTear) return true;
    kill(getpid(), SIGKILL);
    return false;
}

void Kill() { kill(getpid(), SIGKILL); }

bool Regular(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
    static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (Count(Regular(fd), true)) {
        real(fd, buf, n / 2);
        Kill();
    }
    return real(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (Count(Regular(fd), true)) {
        real(fd, buf, n / 2, at);
        Kill();
    }
    return real(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
    static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    if (Count(Regular(fd), true)) {
        real(fd, buf, n / 2, at);
        Kill();
    }
    return real(fd, buf, n, at);
}

// The first `n` bytes of the vector `iov`, in `out`; how many entries.
static int Prefix(const struct iovec* iov, int count, size_t n, struct iovec* out) {
    int k = 0;
    for (; k < count && n > 0; ++k) {
        out[k] = iov[k];
        if (out[k].iov_len > n) out[k].iov_len = n;
        n -= out[k].iov_len;
    }
    return k;
}

ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t at) {
    static auto real = Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
    if (Count(Regular(fd), true) && count <= 16) {
        size_t total = 0;
        for (int i = 0; i < count; ++i) total += iov[i].iov_len;
        struct iovec half[16];
        real(fd, half, Prefix(iov, count, total / 2, half), at);
        Kill();
    }
    return real(fd, iov, count, at);
}

ssize_t pwritev64(int fd, const struct iovec* iov, int count, off_t at) { return pwritev(fd, iov, count, at); }

int ftruncate(int fd, off_t length) {
    static auto real = Next<int (*)(int, off_t)>("ftruncate");
    Count(Regular(fd));
    return real(fd, length);
}

int ftruncate64(int fd, off_t length) {
    static auto real = Next<int (*)(int, off_t)>("ftruncate64");
    Count(Regular(fd));
    return real(fd, length);
}

int unlink(const char* path) {
    static auto real = Next<int (*)(const char*)>("unlink");
    Count(true);
    return real(path);
}

}  // extern "C"
