/*
 * Opens the input with stdio and hands the stream to ReadAll, mapping nothing.
 */
#include "datatool/input_file.h"

namespace ds::datatool {

InputFile::~InputFile() = default;

bool InputFile::Open(const std::string& path, const std::string&, int) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    return f != nullptr && ReadAll(f);
}

}  // namespace ds::datatool
