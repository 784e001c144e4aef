// Preloaded into the program under test to make it crash for real at a known
// moment: the lookup of COMSPEC, which the shell key makes while the program
// still has the terminal in its own modes. DS_CRASH names the crash.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

const char* Lookup(const char* name) {
    const size_t n = std::strlen(name);
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
    return nullptr;
}

[[noreturn]] void Crash(const char* how) {
    if (std::strcmp(how, "segv") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(how, "fpe") == 0) {
        volatile int seven = 7, zero = 0;
        volatile int r = seven / zero;
        (void)r;
    } else if (std::strcmp(how, "ill") == 0) {
        __builtin_trap();
    } else if (std::strcmp(how, "bus") == 0) {
        // A mapped page whose file has gone shorter.
        int fd = memfd_create("crash", 0);
        if (fd >= 0 && ftruncate(fd, 4096) == 0) {
            void* p = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED && ftruncate(fd, 0) == 0) {
                volatile char c = *static_cast<volatile char*>(p);
                (void)c;
            }
        }
    }
    std::abort();
}

}  // namespace

extern "C" char* getenv(const char* name) {
    const char* how = Lookup("DS_CRASH");
    if (how != nullptr && std::strcmp(name, "COMSPEC") == 0) Crash(how);
    return const_cast<char*>(Lookup(name));
}
