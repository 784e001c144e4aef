// An allocation counter for a whole process, put in with LD_PRELOAD: every
// call that allocates heap memory, from any library, is counted before it is
// passed on to the C library's allocator. The first read from standard input
// (the program's first key read) is marked. At exit the counts go to the
// file named by DS_ALLOC_REPORT:
//   total N          every allocation of the process
//   before_key M     of those, the ones before the first key read
//   key_reads K      reads from standard input
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

// The C library's own allocator, under the names it exports for this.
extern "C" {
void* __libc_malloc(size_t);           // NOLINT(bugprone-reserved-identifier)
void* __libc_calloc(size_t, size_t);   // NOLINT(bugprone-reserved-identifier)
void* __libc_realloc(void*, size_t);   // NOLINT(bugprone-reserved-identifier)
void* __libc_memalign(size_t, size_t); // NOLINT(bugprone-reserved-identifier)
void __libc_free(void*);               // NOLINT(bugprone-reserved-identifier)
}

namespace {
long g_total = 0;
long g_beforeKey = -1;
long g_keyReads = 0;

void Count() { __atomic_add_fetch(&g_total, 1, __ATOMIC_RELAXED); }
}  // namespace

extern "C" {

void* malloc(size_t n) {
    Count();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
    Count();
    return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
    Count();
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t a, size_t n) {
    Count();
    return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
    Count();
    return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
    Count();
    void* p = __libc_memalign(a, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t n) {
    Count();
    return __libc_memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), n);
}

ssize_t read(int fd, void* buf, size_t n) {
    if (fd == 0) {
        if (g_beforeKey < 0) g_beforeKey = g_total;
        ++g_keyReads;
    }
    return syscall(SYS_read, fd, buf, n);
}

}  // extern "C"

__attribute__((destructor)) static void Report() {
    const long total = g_total, before = g_beforeKey, reads = g_keyReads;
    const char* path = getenv("DS_ALLOC_REPORT");
    if (path == nullptr) return;
    char line[160];
    int len = snprintf(line, sizeof line, "total %ld\nbefore_key %ld\nkey_reads %ld\n", total, before, reads);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ssize_t w = write(fd, line, static_cast<size_t>(len));
    (void)w;
    close(fd);
}
