#include "datatool/input_file.h"

#include <cerrno>
#include <cstring>

namespace ds::datatool {

bool InputFile::ReadAll(std::FILE* f, std::string* error) {
    // Read straight into place, in one call where the size is known.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        std::rewind(f);
        if (size > 0) {
            read_.resize(static_cast<size_t>(size));
            read_.resize(std::fread(read_.data(), 1, read_.size(), f));
        }
    }
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) read_.append(buf, n);
    bool ok = !std::ferror(f);
    if (!ok) *error = std::strerror(errno);
    std::fclose(f);
    return ok;
}

}  // namespace ds::datatool
