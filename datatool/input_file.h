// An import's input, read a block at a time as the reader asks: a file, a
// pipe, a device.
#pragma once
#include <cstdio>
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

  private:
    std::FILE* f_ = nullptr;
    std::string reason_;
};

}  // namespace ds::datatool
