// Standard output or a named file, written in large blocks.
#pragma once
#include <cstdio>
#include <string>

namespace ds::datatool {

class Output {
  public:
    // Empty path: standard output.
    bool Open(const std::string& path, std::string* error);
    ~Output();
    // Writes out and clears `buf` once it has grown past a block, or always with force.
    bool Flush(std::string& buf, bool force = false);
    // Closes; false (and a named file removed) when anything failed.
    bool Close(std::string* error);

  private:
    std::FILE* f_ = nullptr;
    std::string path_;
    bool failed_ = false;
};

}  // namespace ds::datatool
