#include "datatool/input_file.h"

namespace ds::datatool {

InputFile::~InputFile() {
    if (f_ != nullptr) std::fclose(f_);
}

bool InputFile::Open(const std::string& path) {
    f_ = std::fopen(path.c_str(), "rb");
    // The reader's blocks are large: straight into them, no copy between.
    if (f_ != nullptr) std::setvbuf(f_, nullptr, _IONBF, 0);
    return f_ != nullptr;
}

bool InputFile::Read(char* to, size_t room, size_t* got) {
    *got = std::fread(to, 1, room, f_);
    return *got > 0 || !std::ferror(f_);
}

}  // namespace ds::datatool
