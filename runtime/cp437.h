// Code page 437, the PC's character set, as Unicode: the one table every
// host and tool shows the screen's bytes with.
#pragma once
#include <cstdint>
#include <string>

namespace ds {

// The Unicode character of a byte (0x00 gives U+0000).
char32_t Cp437ToUnicode(uint8_t b);
// The byte for a Unicode character, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t u);
// What a screen cell shows: the byte's glyph, the control codes included, a
// blank for 0.
char32_t Cp437Glyph(uint8_t b);

// A character as UTF-8 into `out` (room for 4 bytes): how many bytes it took.
inline int EncodeUtf8(char32_t u, char* out) {
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (u >> 12));
        out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (u & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (u >> 18));
    out[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (u & 0x3F));
    return 4;
}

// The same, for the hosts and tools that print what the table gives.
inline void AppendUtf8(std::string& out, char32_t u) {
    char b[4];
    out.append(b, static_cast<size_t>(EncodeUtf8(u, b)));
}

}  // namespace ds
