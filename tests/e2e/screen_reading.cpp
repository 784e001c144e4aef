#include "e2e/screen_reading.h"

#include <regex>
#include <string>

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

namespace {

const Rgb kVga[16] = {{0, 0, 0},       {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                      {170, 0, 0},     {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                      {85, 85, 85},    {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                      {255, 85, 85},   {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
// ANSI numbers red as 1 and blue as 4; the text screen the other way round.
const int kAnsiToVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int NearestVga(Rgb c) {
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = c.r - kVga[i].r, dg = c.g - kVga[i].g, db = c.b - kVga[i].b;
        long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) bestD = d, best = i;
    }
    return best;
}

Rgb Xterm256(int index) {
    if (index >= 232) {
        auto v = static_cast<uint8_t>(8 + 10 * (index - 232));
        return {v, v, v};
    }
    static const uint8_t level[6] = {0, 95, 135, 175, 215, 255};
    int i = index - 16;
    return {level[i / 36], level[(i / 6) % 6], level[i % 6]};
}

}  // namespace

int PaletteVga(const CellColor& c) {
    if (c.isDefault) return -1;
    if (!c.indexed || c.index > 15) return -2;
    return c.index < 8 ? kAnsiToVga[c.index] : kAnsiToVga[c.index - 8] + 8;
}

int Vga(const CellColor& c, bool bold, bool boldIsBright) {
    if (c.isDefault) return -1;
    int v = !c.indexed ? NearestVga(c.rgb) : c.index < 16 ? PaletteVga(c) : NearestVga(Xterm256(c.index));
    if (bold && boldIsBright && v < 8) v += 8;
    return v;
}

}  // namespace ds::e2e
