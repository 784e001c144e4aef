// A screen cell as UTF-8 text, for printing the screen: the runtime's
// code-page-437 table, with control bytes and the no-break space as plain
// blanks so that a row's end trims.
#pragma once
#include <cstdint>
#include <string>

#include "platform/runtime/cp437.h"

namespace ds {

inline std::string Cp437Utf8(uint8_t b) {
    if (b < 0x20 || b == 0x7F || b == 0xFF) return " ";
    const char32_t u = Cp437ToUnicode(b);
    std::string out;
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

}  // namespace ds
