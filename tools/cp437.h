// A screen cell as UTF-8 text, for printing the screen: the runtime's
// code-page-437 table, with control bytes and the no-break space as plain
// blanks so that a row's end trims.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/cp437.h"

namespace ds {

inline std::string Cp437Utf8(uint8_t b) {
    if (b < 0x20 || b == 0x7F || b == 0xFF) return " ";
    const char32_t u = Cp437ToUnicode(b);
    std::string out;
    AppendUtf8(out, u);
    return out;
}

}  // namespace ds
