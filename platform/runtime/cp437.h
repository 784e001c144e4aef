// Code page 437, the PC's character set, as Unicode: the one table every
// host and tool shows the screen's bytes with.
#pragma once
#include <cstdint>

namespace ds {

// The Unicode character of a byte (0x00 gives U+0000).
char32_t Cp437ToUnicode(uint8_t b);
// The byte for a Unicode character, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t u);
// What a screen cell shows: the byte's glyph, the control codes included, a
// blank for 0.
char32_t Cp437Glyph(uint8_t b);

}  // namespace ds
