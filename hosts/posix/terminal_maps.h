// The pure translations beneath the terminal host: code page 437 to what a
// terminal can show, curses key codes to the DOS key stream, VGA colours to
// the terminal's colours and colour pairs. No curses state is touched here.
#pragma once
#include <cstdint>

#include "runtime/cp437.h"
#include "os/dos.h"

namespace ds::term {

// ---- Characters ----

// In a UTF-8 locale a cell shows Cp437Glyph (runtime/cp437.h).

// What a cell shows elsewhere: a line-drawing or symbol character of the
// terminal's alternate set (named by its VT100 letter, the index curses'
// acs_map takes), or a plain printable ASCII character.
struct LegacyGlyph {
    bool acs;
    char ch;
};
LegacyGlyph Cp437Legacy(uint8_t b);

// ---- Keys ----

// Up to two bytes of the DOS key stream; n == 0 when the key gives nothing.
struct DosKey {
    int n;
    uint8_t b[2];
};

// A curses function-key code (KEY_*), as 0 then its scan code.
DosKey KeyCodeToDos(int cursesKey);
// A typed character (a Unicode value); Enter, Backspace and DEL normalised,
// characters above 127 mapped back to code page 437 or dropped.
DosKey CharToDos(uint32_t wc);
// The key that came at once after ESC, as Alt with it: 0 and the scan code
// the US keyboard gives for Alt with that key (shifted or not); n == 0 when
// Alt with it gives nothing.
DosKey AltToDos(uint32_t wc);
// A function or cursor key with Alt held: its Alt scan code where the
// keyboard has one; n == 0 otherwise (and for a key that types a character).
DosKey AltOfKey(DosKey plain);

// What the terminal's bytes come to, one key at a time: characters in the
// locale's encoding, the escape sequences of function, cursor and keypad
// keys, Alt as ESC and a key (ESC and a key's whole sequence too). A
// bracketed paste (CSI 200 ~ to CSI 201 ~) is typed where a line is, and
// refused as a whole elsewhere. Any other complete control sequence (ECMA-48:
// CSI or SS3, parameters, intermediates, a final byte) is taken whole and
// gives nothing, and so is a byte that does not decode. Storage is fixed:
// sequences are learnt at start-up, decoding never allocates.
class KeyDecoder {
  public:
    static constexpr int kMaxOut = 3;  // keys one byte can complete (Esc, Esc, a character)

    // In a UTF-8 locale bytes above 127 are UTF-8; elsewhere each is a
    // character of its own, as SetHighByte says (unset: does not decode).
    void SetUtf8(bool utf8) { utf8_ = utf8; }
    void SetHighByte(uint8_t b, char32_t u);
    // A key's sequence, starting with ESC. The first one learnt for a
    // sequence wins; false when it was known already or there is no room.
    bool Learn(const char* seq, DosKey key);
    // The keypad's application-mode keys (SS3 p..y, j..o, X, M): the digits,
    // operators and Enter. Learnt before the terminal's own keys.
    void LearnKeypad();

    // One byte in; the keys it completes go to `out`, their number returned.
    // `typingLine`: a line is being typed, where ESC and a key that make no
    // known sequence are Esc, then that key.
    int Feed(uint8_t b, bool typingLine, DosKey out[kMaxOut]);
    // Bytes wait for more before they can be told apart.
    bool Pending() const { return seqLen_ > 0 || need_ > 0 || skip_ > 0; }
    // Inside a paste, whose end has not come.
    bool Pasting() const { return pasting_; }
    // No byte came within the escape delay: what the waiting bytes are. With
    // none waiting inside a paste, the paste is taken as ended (its end lost).
    int Timeout(bool typingLine, DosKey out[kMaxOut]);
    // A paste has ended of which some part came where no line is typed: none
    // of it was taken, and the user is told so once. True once per paste.
    bool TakeRefusedPaste();

  private:
    static constexpr int kMaxSeq = 16, kMaxKeys = 320;
    struct Known {
        uint8_t len;
        uint8_t bytes[kMaxSeq];
        DosKey key;
    };
    // Index of the key whose sequence is exactly s[0..n), or -1; *longer
    // tells whether a longer known sequence starts with it.
    int Match(const uint8_t* s, int n, bool* longer) const;
    // A byte after ESC; false when it ended what came before and must be
    // looked at again on its own.
    bool EscapeByte(uint8_t b, bool typingLine);
    void StartCharacter(uint8_t b);
    void Put(DosKey k);
    void EndSequence();
    // The CSI sequence ending in `final` starts or ends a paste.
    bool PasteMark(uint8_t final);
    void EndPaste();

    Known keys_[kMaxKeys] = {};
    int keyCount_ = 0;
    bool utf8_ = true;
    char32_t high_[128] = {};
    uint8_t seq_[kMaxSeq] = {};
    int seqLen_ = 0;
    bool intermediates_ = false;  // the sequence is past its parameters
    bool overlong_ = false;       // longer than kept: dropped up to its final byte
    int skip_ = 0;                // bytes of a mouse report still to drop
    uint32_t cp_ = 0;             // a UTF-8 character in progress
    int need_ = 0;
    uint8_t lo_ = 0x80, hi_ = 0xBF;  // the range its next byte must be in
    bool dropChar_ = false;       // the character in progress came with Alt
    bool alt_ = false;            // the sequence in progress came after an ESC of its own
    bool typingLine_ = false;     // of the byte being fed
    bool pasting_ = false, pasteRefused_ = false, refusedPasteEnded_ = false;
    DosKey* out_ = nullptr;
    int outN_ = 0;
};

// ---- Colours ----

enum class ColorDepth { Colors256, Colors16, Colors8 };
ColorDepth DepthFor(int colors);

constexpr uint32_t Xterm256Rgb(int i) {
    if (i >= 232) {
        uint32_t v = static_cast<uint32_t>(8 + 10 * (i - 232));
        return v << 16 | v << 8 | v;
    }
    constexpr uint32_t kLevel[6] = {0, 95, 135, 175, 215, 255};
    int c = i - 16;
    return kLevel[c / 36] << 16 | kLevel[c / 6 % 6] << 8 | kLevel[c % 6];
}

// The xterm-256 index (16..255, the fixed cube and grey ramp) nearest to rgb.
constexpr int NearestXterm256(uint32_t rgb) {
    // Indices 0..15 are left out: terminals repaint those at will.
    int best = 16;
    long bestDist = -1;
    for (int i = 16; i < 256; ++i) {
        uint32_t t = Xterm256Rgb(i);
        long d = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            long a = static_cast<long>(rgb >> shift & 0xFF), b = static_cast<long>(t >> shift & 0xFF);
            d += (a - b) * (a - b);
        }
        if (bestDist < 0 || d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// The palette on a 256-colour terminal, worked out by the compiler.
inline constexpr auto kVgaXterm256 = [] {
    struct {
        short index[16];
    } t{};
    for (int c = 0; c < 16; ++c) t.index[c] = static_cast<short>(NearestXterm256(kVgaRgb[c]));
    return t;
}();

struct TermColor {
    short fg, bg;
    bool bold;  // the bright half on a terminal of eight colours
};
// VGA foreground 0..15 and background 0..7 as the terminal's colour numbers.
constexpr TermColor VgaToTerm(int fg, int bg, ColorDepth d) {
    fg &= 15;
    bg &= 7;
    // VGA numbers blue as 1 and red as 4; ANSI (curses' COLOR_*) the other way round.
    constexpr short kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    switch (d) {
    case ColorDepth::Colors256: return {kVgaXterm256.index[fg], kVgaXterm256.index[bg], false};
    case ColorDepth::Colors16: return {static_cast<short>(kAnsi[fg & 7] + (fg & 8)), kAnsi[bg], false};
    case ColorDepth::Colors8:
    default: return {kAnsi[fg & 7], kAnsi[bg], fg >= 8};
    }
}

// Colour pairs for the 16 x 8 VGA combinations, within a terminal's limit.
// Pair 0 is the terminal's default colours; when the plan needs it, it is
// given light grey on black (curses' assume_default_colors).
struct PairPlan {
    ColorDepth depth;
    short pair[16][8];     // pair number for VGA foreground x background
    bool bold[16];         // A_BOLD for the foreground
    short fg[256], bg[256];  // colours of each pair number used (index = pair)
    int pairsUsed;         // highest pair number + 1
    bool pairZeroGrey;     // pair 0 stands for light grey on black
    // The VGA foreground and background each pair was made for: a terminal
    // of direct colour is given those as RGB values.
    uint8_t vgaFg[256], vgaBg[256];
};
// Picks the richest depth whose pairs fit in `colorPairs` (curses'
// COLOR_PAIRS); with too few even for eight colours, combinations past the
// limit fall back to pair 0.
void PlanPairs(int colors, int colorPairs, PairPlan* plan);

}  // namespace ds::term
