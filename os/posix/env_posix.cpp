// The environment, apart from the files: the in-memory file layer of the
// fuzz targets links this unit as it is.
#include <cstdlib>
#include <cstring>

#include "os/os.h"

namespace ds {

void OsGetEnv(const char* name, char* out, size_t cap) {
    out[0] = 0;
    const char* v = std::getenv(name);
    if (v == nullptr) return;
    std::strncpy(out, v, cap - 1);
    out[cap - 1] = 0;
}

void OsUserName(char* out, size_t cap) {
    OsGetEnv("USER", out, cap);
    if (out[0] == 0) OsGetEnv("LOGNAME", out, cap);
}

const char* OsSystemName() { return "posix"; }

void OsReasonText(int api, char* out, size_t cap) {
    std::strncpy(out, std::strerror(api), cap - 1);
    out[cap - 1] = 0;
}

void OsCommandInterpreter(char* out, size_t cap) {
    OsGetEnv("COMSPEC", out, cap);
    if (out[0] == 0 && std::getenv("COMSPEC") == nullptr) OsGetEnv("SHELL", out, cap);
}

}  // namespace ds
