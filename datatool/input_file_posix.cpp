#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "datatool/input_file.h"

namespace ds::datatool {

namespace {

// What the bus-error handler says and returns: a mapped file cut short.
char gCutShort[4096];
size_t gCutShortLength = 0;
int gCutShortStatus = 0;
struct sigaction gBefore;

void OnCutShort(int) {
    ssize_t w = write(2, gCutShort, gCutShortLength);
    (void)w;
    _exit(gCutShortStatus);
}

}  // namespace

InputFile::~InputFile() {
    if (map_ == nullptr) return;
    munmap(const_cast<char*>(map_), mapSize_);
    sigaction(SIGBUS, &gBefore, nullptr);
}

bool InputFile::Open(const std::string& path, const std::string& ifCutShort, int status, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        *error = "is a directory";
        return false;
    }
    // Mapped, not copied: the pages the system has already are used as they are.
    void* m = MAP_FAILED;
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        m = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    // A pipe, an empty file, or one that cannot be mapped is read.
    if (m == MAP_FAILED) {
        std::FILE* f = fdopen(fd, "rb");
        if (f != nullptr) return ReadAll(f, error);
        *error = std::strerror(errno);
        close(fd);
        return false;
    }
    close(fd);
    map_ = static_cast<const char*>(m);
    mapSize_ = static_cast<size_t>(st.st_size);
    gCutShortLength = ifCutShort.copy(gCutShort, sizeof gCutShort);
    gCutShortStatus = status;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnCutShort;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &gBefore);
    return true;
}

}  // namespace ds::datatool
