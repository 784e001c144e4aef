#include "datatool/input_file.h"

namespace ds::datatool {

InputFile::~InputFile() = default;

bool InputFile::Open(const std::string& path, int) { return ReadAll(path); }

}  // namespace ds::datatool
