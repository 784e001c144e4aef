#include "platform/hosts/posix/terminal_maps.h"

#include <curses.h>

#include <initializer_list>

namespace ds::term {

namespace {

// clang-format off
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

LegacyGlyph Cp437Legacy(uint8_t b) {
    for (const AcsEntry& e : kAcs)
        if (e.byte == b) return {true, e.letter};
    if (b < 0x20) return {false, kLow[b]};
    if (b == 0x7F) return {false, '^'};
    if (b >= 0x80) return {false, kHigh[b - 0x80]};
    return {false, static_cast<char>(b)};
}

DosKey KeyCodeToDos(int k) {
    if (k >= KEY_F(1) && k <= KEY_F(10)) return Ext(static_cast<uint8_t>(kScanF1 + k - KEY_F(1)));
    if (k == KEY_F(11)) return Ext(kScanF11);
    if (k == KEY_F(12)) return Ext(kScanF12);
    // Shifted, control and alt function keys as xterm-like terminfo numbers them.
    struct Band {
        int first;         // curses number of the band's F1
        uint8_t low, f11;  // scan codes of F1 and of F11 in the band
    };
    for (Band band : {Band{13, kScanShiftF1, kScanShiftF11}, Band{25, kScanCtrlF1, kScanCtrlF11},
                      Band{49, kScanAltF1, kScanAltF11}}) {
        int n = k - KEY_F(band.first);
        if (n >= 0 && n < 10) return Ext(static_cast<uint8_t>(band.low + n));
        if (n == 10 || n == 11) return Ext(static_cast<uint8_t>(band.f11 + n - 10));
    }
    switch (k) {
    case KEY_HOME: case KEY_A1: case KEY_FIND: case KEY_SHOME: return Ext(kScanHome);
    case KEY_UP: case KEY_SR: return Ext(kScanUp);
    case KEY_PPAGE: case KEY_A3: case KEY_SPREVIOUS: return Ext(kScanPgUp);
    case KEY_LEFT: case KEY_SLEFT: return Ext(kScanLeft);
    case KEY_B2: return Ext(kScanCenter);
    case KEY_RIGHT: case KEY_SRIGHT: return Ext(kScanRight);
    case KEY_END: case KEY_C1: case KEY_SELECT: case KEY_SEND: return Ext(kScanEnd);
    case KEY_DOWN: case KEY_SF: return Ext(kScanDown);
    case KEY_NPAGE: case KEY_C3: case KEY_SNEXT: return Ext(kScanPgDn);
    case KEY_IC: case KEY_SIC: return Ext(kScanIns);
    case KEY_DC: case KEY_SDC: return Ext(kScanDel);
    case KEY_BTAB: return Ext(kScanShiftTab);
    case KEY_BACKSPACE: return One(kKeyBackspace);
    case KEY_ENTER: return One(kKeyEnter);
    default: return kNothing;
    }
}

DosKey CharToDos(uint32_t wc) {
    switch (wc) {
    case 0: return Ext(kScanCtrlAt);  // a bare 0 would announce a scan code
    case '\r': case '\n': return One(kKeyEnter);
    case 127: return One(kKeyBackspace);
    default: break;
    }
    if (wc < 0x80) return One(static_cast<uint8_t>(wc));
    int b = UnicodeToCp437(static_cast<char32_t>(wc));
    if (b < 0) return kNothing;
    return One(static_cast<uint8_t>(b));
}

DosKey AltToDos(uint32_t wc) {
    if (wc >= 'A' && wc <= 'Z') wc += 'a' - 'A';
    if (wc >= 'a' && wc <= 'z') return Ext(kLetterScan[wc - 'a']);
    if (wc >= '1' && wc <= '9') return Ext(static_cast<uint8_t>(kScanAlt1 + wc - '1'));
    if (wc == '0') return Ext(kScanAlt0);
    if (wc == '-') return Ext(kScanAltMinus);
    if (wc == '=') return Ext(kScanAltEquals);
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
    const TermColor grey = VgaToTerm(kLightGray, kBlack, depth);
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
