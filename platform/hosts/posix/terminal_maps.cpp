#include "platform/hosts/posix/terminal_maps.h"

#include <curses.h>

#include <initializer_list>

namespace ds::term {

namespace {

// clang-format off
constexpr char32_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Plain stand-ins where neither the character nor a line-drawing one exists.
constexpr char kLow[33] = " o******#o#mfdd*><|!PS_|^v><L-^v";
constexpr char kHigh[129] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#_##-"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
// clang-format on

// Bytes the terminal's alternate set draws, with the VT100 letter of each.
struct AcsEntry {
    uint8_t byte;
    char letter;
};
constexpr AcsEntry kAcs[] = {
    {0xDA, 'l'}, {0xD5, 'l'}, {0xD6, 'l'}, {0xC9, 'l'},  // top-left corners
    {0xBF, 'k'}, {0xB8, 'k'}, {0xB7, 'k'}, {0xBB, 'k'},  // top-right
    {0xC0, 'm'}, {0xD4, 'm'}, {0xD3, 'm'}, {0xC8, 'm'},  // bottom-left
    {0xD9, 'j'}, {0xBE, 'j'}, {0xBD, 'j'}, {0xBC, 'j'},  // bottom-right
    {0xC3, 't'}, {0xC6, 't'}, {0xC7, 't'}, {0xCC, 't'},  // tee pointing right
    {0xB4, 'u'}, {0xB5, 'u'}, {0xB6, 'u'}, {0xB9, 'u'},  // tee pointing left
    {0xC2, 'w'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xCB, 'w'},  // tee pointing down
    {0xC1, 'v'}, {0xCF, 'v'}, {0xD0, 'v'}, {0xCA, 'v'},  // tee pointing up
    {0xC5, 'n'}, {0xD8, 'n'}, {0xD7, 'n'}, {0xCE, 'n'},  // crossings
    {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'},  // lines
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'},               // shades
    {0xDB, '0'}, {0xDC, '0'}, {0xDD, '0'}, {0xDE, '0'}, {0xDF, '0'}, {0xFE, '0'},
    {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'},
    {0x07, '~'}, {0xF9, '~'}, {0xFA, '~'}, {0x04, '`'},
    {0x18, '-'}, {0x1E, '-'}, {0x19, '.'}, {0x1F, '.'},
    {0x1A, '+'}, {0x10, '+'}, {0x1B, ','}, {0x11, ','},
};

DosKey One(uint8_t b) { return {1, {b, 0}}; }
DosKey Ext(uint8_t scan) { return {2, {0, scan}}; }
constexpr DosKey kNothing = {0, {0, 0}};

}  // namespace

char32_t Cp437ToUnicode(uint8_t b) { return kCp437[b]; }

int UnicodeToCp437(char32_t u) {
    if (u < 0x80 && u != 0x7F && u >= 0x20) return static_cast<int>(u);
    for (int b = 0; b < 256; ++b)
        if (kCp437[b] == u) return b;
    return -1;
}

char32_t Cp437Glyph(uint8_t b) { return b == 0 ? U' ' : kCp437[b]; }

LegacyGlyph Cp437Legacy(uint8_t b) {
    for (const AcsEntry& e : kAcs)
        if (e.byte == b) return {true, e.letter};
    if (b < 0x20) return {false, kLow[b]};
    if (b == 0x7F) return {false, '^'};
    if (b >= 0x80) return {false, kHigh[b - 0x80]};
    return {false, static_cast<char>(b)};
}

DosKey KeyCodeToDos(int k) {
    if (k >= KEY_F(1) && k <= KEY_F(10)) return Ext(static_cast<uint8_t>(59 + k - KEY_F(1)));
    if (k == KEY_F(11)) return Ext(133);
    if (k == KEY_F(12)) return Ext(134);
    // Shifted, control and alt function keys as xterm-like terminfo numbers them.
    struct Band {
        int first;         // curses number of the band's F1
        uint8_t low, f11;  // scan codes of F1 and of F11 in the band
    };
    for (Band band : {Band{13, 84, 135}, Band{25, 94, 137}, Band{49, 104, 139}}) {
        int n = k - KEY_F(band.first);
        if (n >= 0 && n < 10) return Ext(static_cast<uint8_t>(band.low + n));
        if (n == 10 || n == 11) return Ext(static_cast<uint8_t>(band.f11 + n - 10));
    }
    switch (k) {
    case KEY_HOME: case KEY_A1: case KEY_FIND: case KEY_SHOME: return Ext(71);
    case KEY_UP: case KEY_SR: return Ext(72);
    case KEY_PPAGE: case KEY_A3: case KEY_SPREVIOUS: return Ext(73);
    case KEY_LEFT: case KEY_SLEFT: return Ext(75);
    case KEY_B2: return Ext(76);
    case KEY_RIGHT: case KEY_SRIGHT: return Ext(77);
    case KEY_END: case KEY_C1: case KEY_SELECT: case KEY_SEND: return Ext(79);
    case KEY_DOWN: case KEY_SF: return Ext(80);
    case KEY_NPAGE: case KEY_C3: case KEY_SNEXT: return Ext(81);
    case KEY_IC: case KEY_SIC: return Ext(82);
    case KEY_DC: case KEY_SDC: return Ext(83);
    case KEY_BTAB: return Ext(15);
    case KEY_BACKSPACE: return One(8);
    case KEY_ENTER: return One(13);
    default: return kNothing;
    }
}

DosKey CharToDos(uint32_t wc) {
    switch (wc) {
    case 0: return Ext(3);  // Ctrl-@: a bare 0 would announce a scan code
    case '\r': case '\n': return One(13);
    case 127: return One(8);
    default: break;
    }
    if (wc < 0x80) return One(static_cast<uint8_t>(wc));
    int b = UnicodeToCp437(static_cast<char32_t>(wc));
    if (b < 0) return kNothing;
    return One(static_cast<uint8_t>(b));
}

DosKey AltToDos(uint32_t wc) {
    if (wc >= 'A' && wc <= 'Z') wc += 'a' - 'A';
    static constexpr const char* kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr uint8_t kFirst[] = {16, 30, 44};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; kRows[r][i]; ++i)
            if (wc == static_cast<uint32_t>(kRows[r][i])) return Ext(static_cast<uint8_t>(kFirst[r] + i));
    if (wc >= '1' && wc <= '9') return Ext(static_cast<uint8_t>(120 + wc - '1'));
    if (wc == '0') return Ext(129);
    if (wc == '-') return Ext(130);
    if (wc == '=') return Ext(131);
    return kNothing;
}

ColorDepth DepthFor(int colors) {
    if (colors >= 256) return ColorDepth::Colors256;
    if (colors >= 16) return ColorDepth::Colors16;
    return ColorDepth::Colors8;
}

namespace {

// One depth's plan, or false when it does not fit in `colorPairs` and
// `forceFit` is not set.
constexpr bool TryPlan(ColorDepth depth, int colorPairs, bool forceFit, PairPlan* p) {
    p->depth = depth;
    p->pairsUsed = 1;
    p->pairZeroGrey = false;
    const TermColor grey = VgaToTerm(7, 0, depth);
    // Count the distinct terminal pairs first.
    int distinct = 0;
    short seenFg[128] = {}, seenBg[128] = {};
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            TermColor t = VgaToTerm(fg, bg, depth);
            bool seen = false;
            for (int i = 0; i < distinct && !seen; ++i) seen = seenFg[i] == t.fg && seenBg[i] == t.bg;
            if (!seen) {
                seenFg[distinct] = t.fg;
                seenBg[distinct] = t.bg;
                ++distinct;
            }
        }
    const int usable = colorPairs - 1;  // pair 0 is not ours to define
    bool useZero = false;
    if (distinct > usable) {
        if (distinct > usable + 1 && !forceFit) return false;
        useZero = colorPairs > 0;
    }
    if (useZero) {
        p->pairZeroGrey = true;
        p->fg[0] = grey.fg;
        p->bg[0] = grey.bg;
    }
    for (int fg = 0; fg < 16; ++fg) p->bold[fg] = VgaToTerm(fg, 0, depth).bold;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            TermColor t = VgaToTerm(fg, bg, depth);
            short pair = -1;
            if (useZero && t.fg == grey.fg && t.bg == grey.bg) pair = 0;
            for (int i = 1; i < p->pairsUsed && pair < 0; ++i)
                if (p->fg[i] == t.fg && p->bg[i] == t.bg) pair = static_cast<short>(i);
            if (pair < 0) {
                if (p->pairsUsed < colorPairs && p->pairsUsed < 256) {
                    pair = static_cast<short>(p->pairsUsed++);
                    p->fg[pair] = t.fg;
                    p->bg[pair] = t.bg;
                } else {
                    pair = 0;  // out of pairs: the terminal's default colours
                }
            }
            p->pair[fg][bg] = pair;
        }
    return true;
}

// A depth's plan on a terminal with pairs to spare: one pair for each
// distinct combination, pair 0 left as the terminal's default.
constexpr PairPlan SparePlan(ColorDepth depth) {
    PairPlan p{};
    TryPlan(depth, 256, false, &p);
    return p;
}

// Made by the compiler: working them out took a good part of a start.
constexpr PairPlan kSparePlans[3] = {SparePlan(ColorDepth::Colors256), SparePlan(ColorDepth::Colors16),
                                     SparePlan(ColorDepth::Colors8)};

}  // namespace

void PlanPairs(int colors, int colorPairs, PairPlan* plan) {
    const ColorDepth richest = DepthFor(colors);
    for (ColorDepth d : {ColorDepth::Colors256, ColorDepth::Colors16, ColorDepth::Colors8}) {
        if (d < richest) continue;
        const PairPlan& spare = kSparePlans[static_cast<int>(d)];
        if (spare.pairsUsed <= colorPairs) {
            *plan = spare;
            return;
        }
        if (TryPlan(d, colorPairs, d == ColorDepth::Colors8, plan)) return;
    }
}

}  // namespace ds::term
