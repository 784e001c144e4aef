// The screen the start-up benchmark hands its bare ncursesw program: each
// cell's character and the terminal's colour numbers, worked out beforehand.
#pragma once
#include <cstdint>

namespace bench {

constexpr int kBareRows = 25, kBareCols = 80;

struct BareCell {
    uint32_t glyph;  // Unicode
    int16_t fg, bg;  // the terminal's colour numbers
    uint8_t blink;
    uint8_t bold;  // the bright half of a terminal of eight colours
    uint8_t pad[2];
};

struct BareScreen {
    BareCell cells[kBareRows][kBareCols];
    int32_t cursorX, cursorY;  // 0-based
};

}  // namespace bench
