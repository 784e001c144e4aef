#include "hosts/posix/terminal_maps.h"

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

// The byte that starts an escape sequence as the terminal sends it.
constexpr uint8_t kEsc = 0x1B;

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
    // Function keys as xterm-like terminfo numbers them: twelve alone, then
    // twelve with Shift, with Ctrl, with both, with Alt.
    struct Band {
        int first;  // curses number of the band's F1
        KeyShift shift;
    };
    for (Band band : {Band{1, KeyShift::None}, Band{13, KeyShift::Shift}, Band{25, KeyShift::Ctrl},
                      Band{49, KeyShift::Alt}}) {
        const int n = k - KEY_F(band.first);
        if (n >= 0 && n < 12) return Ext(FunctionKeyScan(n, band.shift));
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
    // The other keys by the character they give, plain or shifted: the digit
    // row, then the punctuation keys' own codes.
    static constexpr char kDigitRow[] = "1!2@3#4$5%6^7&8*9(0)";
    for (int i = 0; kDigitRow[i] != 0; ++i)
        if (wc == static_cast<uint8_t>(kDigitRow[i])) return Ext(static_cast<uint8_t>(kScanAlt1 + i / 2));
    struct AltKey {
        char plain, shifted;
        uint8_t scan;
    };
    static constexpr AltKey kKeys[] = {
        {'-', '_', kScanAltMinus},     {'=', '+', kScanAltEquals},      {'[', '{', kScanBracketLeft},
        {']', '}', kScanBracketRight}, {';', ':', kScanSemicolon},      {'\'', '"', kScanQuote},
        {'`', '~', kScanBackquote},    {'\\', '|', kScanBackslash},     {',', '<', kScanComma},
        {'.', '>', kScanPeriod},       {'/', '?', kScanSlash},          {'\r', '\n', kScanEnter},
        {'\b', 0x7F, kScanBackspace},  {'\t', '\t', kScanAltTab},
    };
    for (const AltKey& k : kKeys)
        if (wc == static_cast<uint8_t>(k.plain) || wc == static_cast<uint8_t>(k.shifted)) return Ext(k.scan);
    return kNothing;
}

DosKey AltOfKey(DosKey plain) {
    if (plain.n != 2 || plain.b[0] != 0) return kNothing;
    const uint8_t scan = plain.b[1];
    for (int n = 0; n < 12; ++n)
        if (scan == FunctionKeyScan(n, KeyShift::None)) return Ext(FunctionKeyScan(n, KeyShift::Alt));
    struct Pair {
        uint8_t plain, alt;
    };
    static constexpr Pair kMoves[] = {
        {kScanHome, kScanAltHome}, {kScanUp, kScanAltUp},     {kScanPgUp, kScanAltPgUp}, {kScanLeft, kScanAltLeft},
        {kScanRight, kScanAltRight}, {kScanEnd, kScanAltEnd}, {kScanDown, kScanAltDown}, {kScanPgDn, kScanAltPgDn},
        {kScanIns, kScanAltIns},   {kScanDel, kScanAltDel},
    };
    for (const Pair& p : kMoves)
        if (p.plain == scan) return Ext(p.alt);
    return kNothing;
}

void KeyDecoder::SetHighByte(uint8_t b, char32_t u) {
    if (b >= 0x80) high_[b - 0x80] = u;
}

bool KeyDecoder::Learn(const char* seq, DosKey key) {
    int n = 0;
    while (seq[n] != 0) ++n;
    if (n < 2 || n > kMaxSeq || seq[0] != kEsc || keyCount_ == kMaxKeys) return false;
    bool longer = false;
    if (Match(reinterpret_cast<const uint8_t*>(seq), n, &longer) >= 0) return false;
    Known& k = keys_[keyCount_++];
    k.len = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) k.bytes[i] = static_cast<uint8_t>(seq[i]);
    k.key = key;
    return true;
}

void KeyDecoder::LearnKeypad() {
    // The keys of a VT keypad in application mode, as SS3 and a letter.
    static constexpr char kFinals[] = "pqrstuvwxyjklmnoXM";
    static constexpr char kGives[] = "0123456789*+,-./=\r";
    for (int i = 0; kFinals[i] != 0; ++i) {
        const char seq[] = {static_cast<char>(kEsc), 'O', kFinals[i], 0};
        Learn(seq, One(static_cast<uint8_t>(kGives[i])));
    }
}

int KeyDecoder::Match(const uint8_t* s, int n, bool* longer) const {
    int hit = -1;
    *longer = false;
    for (int i = 0; i < keyCount_; ++i) {
        const Known& k = keys_[i];
        if (k.len < n) continue;
        bool same = true;
        for (int j = 0; j < n && same; ++j) same = k.bytes[j] == s[j];
        if (!same) continue;
        if (k.len == n)
            hit = i;
        else
            *longer = true;
    }
    return hit;
}

void KeyDecoder::Put(DosKey k) {
    if (k.n == 0) return;
    // Pasted text is typed into a line; anywhere else its letters would be commands.
    if (pasting_ && !typingLine_) {
        pasteRefused_ = true;
        return;
    }
    if (outN_ < kMaxOut) out_[outN_++] = k;
}

void KeyDecoder::EndSequence() {
    seqLen_ = 0;
    intermediates_ = false;
    overlong_ = false;
    alt_ = false;
}

bool KeyDecoder::PasteMark(uint8_t final) {
    if (final != '~' || seqLen_ != 5 || seq_[1] != '[' || seq_[2] != '2' || seq_[3] != '0') return false;
    if (seq_[4] == '0') {
        pasting_ = true;
        pasteRefused_ = !typingLine_;
        return true;
    }
    if (seq_[4] == '1') {
        if (pasting_) EndPaste();
        return true;
    }
    return false;
}

void KeyDecoder::EndPaste() {
    pasting_ = false;
    if (pasteRefused_) refusedPasteEnded_ = true;
    pasteRefused_ = false;
}

bool KeyDecoder::TakeRefusedPaste() {
    const bool r = refusedPasteEnded_;
    refusedPasteEnded_ = false;
    return r;
}

void KeyDecoder::StartCharacter(uint8_t b) {
    lo_ = 0x80;
    hi_ = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need_ = 1;
        cp_ = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need_ = 2;
        cp_ = b & 0x0Fu;
        if (b == 0xE0) lo_ = 0xA0;  // no overlong forms
        if (b == 0xED) hi_ = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need_ = 3;
        cp_ = b & 0x07u;
        if (b == 0xF0) lo_ = 0x90;
        if (b == 0xF4) hi_ = 0x8F;  // nothing past U+10FFFF
    } else {
        dropChar_ = false;  // no first byte of a character: dropped alone
    }
}

bool KeyDecoder::EscapeByte(uint8_t b, bool typingLine) {
    const DosKey esc = One(kKeyEscape);
    if (overlong_) {
        if (b >= 0x20 && b <= 0x3F) return true;
        bool final = b >= 0x40 && b <= 0x7E;
        EndSequence();
        return final;
    }
    if (seqLen_ < kMaxSeq) {
        seq_[seqLen_] = b;
        bool longer = false;
        int hit = Match(seq_, seqLen_ + 1, &longer);
        if (longer) {
            ++seqLen_;
            return true;  // wait: a longer key may follow, else the timeout takes this one
        }
        if (hit >= 0) {
            Put(alt_ ? AltOfKey(keys_[hit].key) : keys_[hit].key);
            EndSequence();
            return true;
        }
    }
    if (seqLen_ == 1) {  // the byte right after ESC
        if (b == '[' || b == 'O') {
            seq_[seqLen_++] = b;
            return true;
        }
        // Esc twice: the second may start a sequence, which the first gives
        // Alt (as a terminal sends Alt with a key); else the first is a key.
        if (b == kEsc) {
            if (alt_) Put(esc);
            alt_ = true;
            return true;
        }
        if (alt_) Put(esc);
        EndSequence();
        if (typingLine) {
            Put(esc);
            return false;
        }
        if (b >= 0x80) {  // Alt with a character beyond ASCII gives nothing
            dropChar_ = true;
            return false;
        }
        Put(AltToDos(b));
        return true;
    }
    // Inside CSI or SS3.
    if ((b >= 0x30 && b <= 0x3F && !intermediates_) || (b >= 0x20 && b <= 0x2F)) {
        if (b <= 0x2F) intermediates_ = true;
        if (seqLen_ < kMaxSeq)
            seq_[seqLen_++] = b;
        else
            overlong_ = true;
        return true;
    }
    if (b >= 0x40 && b <= 0x7E) {
        // An X10 mouse report: CSI M and three bytes of button and position.
        if (seqLen_ == 2 && seq_[1] == '[' && b == 'M') skip_ = 3;
        if (!intermediates_) PasteMark(b);
        EndSequence();
        return true;
    }
    EndSequence();  // cut off by a byte no sequence holds
    return false;
}

int KeyDecoder::Feed(uint8_t b, bool typingLine, DosKey out[kMaxOut]) {
    out_ = out;
    outN_ = 0;
    typingLine_ = typingLine;
    if (skip_ > 0) {
        --skip_;
        return 0;
    }
    for (;;) {
        if (seqLen_ > 0) {
            if (EscapeByte(b, typingLine)) return outN_;
            continue;
        }
        if (need_ > 0) {
            if (b >= lo_ && b <= hi_) {
                cp_ = cp_ << 6 | (b & 0x3Fu);
                lo_ = 0x80;
                hi_ = 0xBF;
                if (--need_ == 0) {
                    if (!dropChar_) Put(CharToDos(cp_));
                    dropChar_ = false;
                }
                return outN_;
            }
            need_ = 0;  // the character broke off: what came of it is dropped
            dropChar_ = false;
            continue;
        }
        if (b == kEsc) {
            seq_[0] = b;
            seqLen_ = 1;
        } else if (b < 0x80) {
            Put(CharToDos(b));
        } else if (!utf8_) {
            if (!dropChar_ && high_[b - 0x80] != 0) Put(CharToDos(high_[b - 0x80]));
            dropChar_ = false;
        } else {
            StartCharacter(b);
        }
        return outN_;
    }
}

int KeyDecoder::Timeout(bool typingLine, DosKey out[kMaxOut]) {
    out_ = out;
    outN_ = 0;
    typingLine_ = typingLine;
    if (!Pending()) {
        if (pasting_) EndPaste();
        return 0;
    }
    skip_ = 0;
    need_ = 0;  // a character cut short does not decode
    dropChar_ = false;
    if (seqLen_ == 0) return 0;
    bool longer = false;
    int hit = overlong_ ? -1 : Match(seq_, seqLen_, &longer);
    if (hit >= 0) {
        Put(alt_ ? AltOfKey(keys_[hit].key) : keys_[hit].key);
    } else if (seqLen_ == 1) {
        if (alt_) Put(One(kKeyEscape));
        Put(One(kKeyEscape));
    } else if (seqLen_ == 2 && !overlong_) {
        if (alt_) Put(One(kKeyEscape));
        // ESC and one key, the start of no sequence after all: Alt with it.
        if (typingLine) {
            Put(One(kKeyEscape));
            Put(CharToDos(seq_[1]));
        } else {
            Put(AltToDos(seq_[1]));
        }
    }
    // A sequence cut short is dropped.
    EndSequence();
    return outN_;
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
        p->vgaFg[0] = 7;
        p->vgaBg[0] = 0;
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
                    p->vgaFg[pair] = static_cast<uint8_t>(fg);
                    p->vgaBg[pair] = static_cast<uint8_t>(bg);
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
