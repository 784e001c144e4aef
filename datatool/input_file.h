// The whole of an import's input in memory: the file mapped where the system
// can, else read.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace ds::datatool {

class InputFile {
  public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // False when it cannot be read, with the reason. While it is mapped, a file cut short by
    // someone else ends the program: `ifCutShort` on stderr, exit `status`.
    // Nothing may have been changed by then.
    bool Open(const std::string& path, const std::string& ifCutShort, int status, std::string* error);
    std::string_view text() const { return map_ != nullptr ? std::string_view(map_, mapSize_) : read_; }

  private:
    bool ReadAll(std::FILE* f, std::string* error);  // and closes it

    std::string read_;
    const char* map_ = nullptr;
    size_t mapSize_ = 0;
};

}  // namespace ds::datatool
