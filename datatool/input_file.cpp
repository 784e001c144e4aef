/*
 * Reads an import's input through one C stream, standard input or a named file. Open must succeed
 * before Read is called. For a regular file it also notes size and time, which ChangedSinceOpen
 * compares with what the path shows later.
 */
#include "datatool/input_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace ds::datatool {

InputFile::~InputFile() {
    if (f_ != nullptr && f_ != stdin) std::fclose(f_);
}

bool InputFile::Open(const std::string& path, std::string* error) {
    if (path == "-") {
#ifdef _WIN32
        // The bytes as they come: no CR LF turned into LF, no end at Ctrl-Z.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        f_ = stdin;
        return true;
    }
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
    path_ = path;
    // A pipe or device leaves this false, and ChangedSinceOpen then reports no change.
    regular_ = std::filesystem::is_regular_file(path, ec);
    if (regular_) {
        size_ = std::filesystem::file_size(path, ec);
        time_ = std::filesystem::last_write_time(path, ec);
    }
    return true;
}

bool InputFile::ChangedSinceOpen() const {
    if (!regular_) return false;
    std::error_code a, b;
    std::uintmax_t size = std::filesystem::file_size(path_, a);
    auto time = std::filesystem::last_write_time(path_, b);
    // A file that can no longer be looked up, say one deleted meanwhile, counts as changed.
    return a || b || size != size_ || time != time_;
}

bool InputFile::Read(char* to, size_t room, size_t* got) {
    *got = std::fread(to, 1, room, f_);
    // No bytes with true means the end of the input.
    if (*got > 0 || !std::ferror(f_)) return true;
    reason_ = std::strerror(errno);
    return false;
}

}  // namespace ds::datatool
