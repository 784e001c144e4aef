#include "datatool/input_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace ds::datatool {

InputFile::~InputFile() {
    if (f_ != nullptr) std::fclose(f_);
}

bool InputFile::Open(const std::string& path, std::string* error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        *error = "is a directory";
        return false;
    }
    f_ = std::fopen(path.c_str(), "rb");
    if (f_ == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    // The reader's blocks are large: straight into them, no copy between.
    std::setvbuf(f_, nullptr, _IONBF, 0);
    return true;
}

bool InputFile::Read(char* to, size_t room, size_t* got) {
    *got = std::fread(to, 1, room, f_);
    if (*got > 0 || !std::ferror(f_)) return true;
    reason_ = std::strerror(errno);
    return false;
}

}  // namespace ds::datatool
