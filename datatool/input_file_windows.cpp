/*
 * Opens an import's input by name, unless NotAFile gives a reason against it, and leaves the
 * reading to ReadAll, whose result becomes Open's own.
 */
#include "datatool/input_file.h"

#include <cerrno>
#include <cstring>

#include "datatool/replace.h"

namespace ds::datatool {

InputFile::~InputFile() = default;

bool InputFile::Open(const std::string& path, const std::string&, int, std::string* error) {
    *error = NotAFile(path);
    if (!error->empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    return ReadAll(f, error);
}

}  // namespace ds::datatool
