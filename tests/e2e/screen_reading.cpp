#include "e2e/screen_reading.h"

#include <regex>
#include <string>

#include "os/dos.h"

namespace ds::e2e {

std::pair<int, int> ShownEntry(const PtyTerminal& t) {
    static const std::regex re(R"(\[(\d+)/(\d+)\])");
    std::smatch m;
    const std::string row = t.Row(4);
    if (!std::regex_search(row, m, re)) return {0, 0};
    return {std::stoi(m[1]), std::stoi(m[2])};
}

bool AtEntry(const PtyTerminal& t, int n, int count) {
    return ShownEntry(t) == std::pair{n, count} && t.Row(23).find("Your Choice:") != std::string::npos &&
           t.CursorColumn() == 17 && t.CursorRow() == 23 && t.At(80, 24).ch == U'\u2518';
}

Rgb VgaRgb(int vga) {
    const uint32_t c = kVgaRgb[vga];
    return {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

namespace {

// ANSI numbers red as 1 and blue as 4; the text screen the other way round.
const int kAnsiToVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int NearestVga(Rgb c) {
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < 16; ++i) {
        const Rgb vga = VgaRgb(i);
        long dr = c.r - long{vga.r}, dg = c.g - long{vga.g}, db = c.b - long{vga.b};
        long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) bestD = d, best = i;
    }
    return best;
}

}  // namespace

int PaletteVga(const CellColor& c) {
    if (c.isDefault) return -1;
    if (!c.indexed || c.index > 15) return -2;
    return c.index < 8 ? kAnsiToVga[c.index] : kAnsiToVga[c.index - 8] + 8;
}

int Vga(const CellColor& c, bool bold, bool boldIsBright) {
    if (c.isDefault) return -1;
    // Past the first 16 the terminal's own palette (the xterm cube and grey
    // ramp) has resolved the index already.
    int v = c.indexed && c.index < 16 ? PaletteVga(c) : NearestVga(c.rgb);
    if (bold && boldIsBright && v < 8) v += 8;
    return v;
}

}  // namespace ds::e2e
