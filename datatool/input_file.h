// The whole of an import's input in memory: the file mapped where the system
// can, else read.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace ds::datatool {

class InputFile {
  public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // False when it cannot be read. While it is mapped, a file cut short
    // by someone else ends the program with `status`, saying so: nothing
    // may have been changed by then.
    bool Open(const std::string& path, int status);
    std::string_view text() const { return map_ != nullptr ? std::string_view(map_, mapSize_) : read_; }

  private:
    bool ReadAll(const std::string& path);

    std::string read_;
    const char* map_ = nullptr;
    size_t mapSize_ = 0;
};

}  // namespace ds::datatool
