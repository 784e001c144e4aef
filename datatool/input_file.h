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

    bool Open(const std::string& path);  // false when it cannot be opened
    bool Read(char* to, size_t room, size_t* got) override;

  private:
    std::FILE* f_ = nullptr;
};

}  // namespace ds::datatool
