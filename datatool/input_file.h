// An import's input, read a block at a time as the reader asks: a file, a
// pipe, a device.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "datatool/rows_in.h"

namespace ds::datatool {

class InputFile : public TextSource {
  public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() override;

    // "-" is standard input. False when it cannot be opened, with the reason.
    bool Open(const std::string& path, std::string* error);
    bool Read(char* to, size_t room, size_t* got) override;
    // Why the last Read() failed.
    const std::string& reason() const { return reason_; }
    // Whether a regular file has another size or time than when it was
    // opened: someone wrote to it while it was read.
    bool ChangedSinceOpen() const;

  private:
    std::FILE* f_ = nullptr;
    std::string reason_, path_;
    bool regular_ = false;
    std::uintmax_t size_ = 0;
    std::filesystem::file_time_type time_{};
};

}  // namespace ds::datatool
