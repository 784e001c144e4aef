// The PC the program was written for, by name: the bytes of its key stream
// and the scan codes of its extended keys, its 16 text colours, and the codes
// its failure reports give. Every host translates to and from these.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ds {

// ---- Keys ----

// Key-stream bytes with a role of their own. Other ordinary keys are their
// code-page-437 character.
enum KeyByte : uint8_t {
    kKeyExtended = 0,  // an extended key: its scan code is the next byte
    kKeyCtrlC = 3,
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyEnter = 13,
    kKeyEscape = 27,
};

// A key byte (so below 256) with a glyph of its own: what a typed line takes in.
constexpr bool IsPrintableKey(int k) { return k >= 32 && k != 127; }

// The scan code after kKeyExtended. The keyboard's own key codes (kScanEsc,
// the letters, the digit row) are also what a console reports for a key.
enum Scan : uint8_t {
    kScanEsc = 1,
    kScan1 = 2,  // the digit row: 1..9 then 0
    kScan0 = 11,
    kScanCtrlAt = 3,  // Ctrl-@, whose character would be the 0 of an extended key
    kScanBackspace = 14,
    kScanShiftTab = 15,  // also the Tab key's own code
    kScanAltQ = 16,      // Alt with a letter gives the letter key's code
    kScanAltP = 25,
    kScanBracketLeft = 26,  // [ and {: Alt with a punctuation key gives its key code
    kScanBracketRight = 27,
    kScanEnter = 28,
    kScanAltA = 30,
    kScanAltL = 38,
    kScanSemicolon = 39,
    kScanQuote = 40,
    kScanBackquote = 41,
    kScanBackslash = 43,
    kScanAltZ = 44,
    kScanAltM = 50,
    kScanComma = 51,
    kScanPeriod = 52,
    kScanSlash = 53,
    kScanSpace = 57,
    kScanKeyF11 = 87,  // the F11 and F12 keys' own codes; the key stream has kScanF11, kScanF12
    kScanKeyF12 = 88,
    kScanF1 = 59,  // F1..F10 in a row
    kScanF10 = 68,
    kScanHome = 71,
    kScanUp = 72,
    kScanPgUp = 73,
    kScanLeft = 75,
    kScanCenter = 76,  // keypad 5
    kScanRight = 77,
    kScanEnd = 79,
    kScanDown = 80,
    kScanPgDn = 81,
    kScanIns = 82,
    kScanDel = 83,
    kScanShiftF1 = 84,  // Shift, Ctrl and Alt with F1..F10, each in a row
    kScanCtrlF1 = 94,
    kScanAltF1 = 104,
    kScanCtrlLeft = 115,
    kScanCtrlRight = 116,
    kScanCtrlEnd = 117,
    kScanCtrlPgDn = 118,
    kScanCtrlHome = 119,
    kScanAlt1 = 120,  // Alt with 1..9 then 0, in a row
    kScanAlt0 = 129,
    kScanAltMinus = 130,
    kScanAltEquals = 131,
    kScanCtrlPgUp = 132,
    kScanF11 = 133,
    kScanF12 = 134,
    kScanShiftF11 = 135,  // Shift, Ctrl and Alt with F11, each followed by F12
    kScanCtrlF11 = 137,
    kScanAltF11 = 139,
    kScanCtrlUp = 141,
    kScanCtrlDown = 145,
    kScanCtrlIns = 146,
    kScanCtrlDel = 147,
    kScanCtrlTab = 148,
    kScanAltHome = 151,
    kScanAltUp = 152,
    kScanAltPgUp = 153,
    kScanAltLeft = 155,
    kScanAltRight = 157,
    kScanAltEnd = 159,
    kScanAltDown = 160,
    kScanAltPgDn = 161,
    kScanAltIns = 162,
    kScanAltDel = 163,
    kScanAltTab = 165,
};

// The scan code of function key F1 + n (n 0 to 11), alone or with Shift,
// Ctrl or Alt: F1 to F10 in a row for each, F11 and F12 in another.
enum class KeyShift : uint8_t { None, Shift, Ctrl, Alt };
constexpr uint8_t FunctionKeyScan(int n, KeyShift shift) {
    constexpr uint8_t kF1[] = {kScanF1, kScanShiftF1, kScanCtrlF1, kScanAltF1};
    constexpr uint8_t kF11[] = {kScanF11, kScanShiftF11, kScanCtrlF11, kScanAltF11};
    const auto band = static_cast<size_t>(shift);
    return static_cast<uint8_t>(n < 10 ? kF1[band] + n : kF11[band] + n - 10);
}

// The key codes of the letters A..Z, which Alt with a letter gives.
inline constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// ---- Colours ----

// The text colours by their console names; 0..7 may also be backgrounds.
enum Color : uint8_t {
    kBlack,
    kBlue,
    kGreen,
    kCyan,
    kRed,
    kMagenta,
    kBrown,
    kLightGray,
    kDarkGray,
    kLightBlue,
    kLightGreen,
    kLightCyan,
    kLightRed,
    kLightMagenta,
    kYellow,
    kWhite,
};
// Added to a text colour: the character blinks.
constexpr int kBlink = 128;

// The VGA attribute byte: bits 0-3 text colour, 4-6 background, 7 blink.
constexpr uint8_t Attribute(Color text, Color background) {
    return static_cast<uint8_t>(text | (background << 4));
}
constexpr int Foreground(uint8_t attr) { return attr & 0x0F; }
constexpr int Background(uint8_t attr) { return (attr >> 4) & 0x07; }
constexpr bool Blinking(uint8_t attr) { return (attr & 0x80) != 0; }

// The VGA text palette, 0xRRGGBB, by Color.
inline constexpr uint32_t kVgaRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// ---- Codes ----

// The codes a failure report or IOResult gives: DOS error codes, the
// runtime's own, and the OS/2 runtime's for Ctrl-C and Ctrl-Break.
enum DosError : int {
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrTooManyOpen = 4,
    kErrAccessDenied = 5,
    kErrNotEnoughMemory = 8,
    kErrBadFormat = 11,  // a program that cannot be started
    kErrSharingViolation = 32,  // OS/2's DosOpen while another process bars us
    kErrReadPastEnd = 100,
    kErrDiskWrite = 101,
    kErrFileNotOpen = 103,
    kErrBadNumber = 106,
    kErrSeekNegative = 131,
    kErrCtrlC = 306,
    kErrCtrlBreak = 307,
};

}  // namespace ds
