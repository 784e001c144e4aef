// Console key records to the bytes of the DOS key stream.
#include <gtest/gtest.h>

#include <vector>

#include "hosts/windows/keys.h"
#include "os/dos.h"

namespace ds {
namespace {

// One key record and the bytes it must give. A scan of 0 stands for a record without a scan code,
// and an empty bytes for a key that adds nothing to the stream. ch is unsigned so that 0x82 can be
// written as it is.
struct Case {
    const char* what;
    WORD vk, scan;
    unsigned char ch;
    DWORD state;
    std::vector<int> bytes;
};

// The record as the console would deliver it, with fields not named here left at zero. The same
// case can be built as a release by passing FALSE.
KEY_EVENT_RECORD Record(const Case& c, BOOL down = TRUE) {
    KEY_EVENT_RECORD k{};
    k.bKeyDown = down;
    k.wRepeatCount = 1;
    k.wVirtualKeyCode = c.vk;
    k.wVirtualScanCode = c.scan;
    k.uChar.AsciiChar = static_cast<CHAR>(c.ch);
    k.dwControlKeyState = c.state;
    return k;
}

// Windows sets this flag on the separate cursor keys and the keypad Enter. The stream makes no
// difference: Up gives the same bytes with and without it.
constexpr DWORD kExt = ENHANCED_KEY;

TEST(KeyDecoding, RecordsGiveTheDosKeyStream) {
    // Modifiers pick another scan code and don't add a byte: Ctrl-F10 is kScanCtrlF1 + 9. Where
    // the scan code is missing, the virtual key has to do, as for Up and Alt-Q. AltGr arrives as
    // right Alt with left Ctrl and must type its character, not count as Alt. F11 and F12 have one
    // code on the keyboard and another in the stream.
    const Case cases[] = {
        {"letter", 'A', kLetterScan['a' - 'a'], 'a', 0, {'a'}},
        {"shifted letter", 'A', kLetterScan['a' - 'a'], 'A', SHIFT_PRESSED, {'A'}},
        {"Enter", VK_RETURN, kScanEnter, '\r', 0, {kKeyEnter}},
        {"keypad Enter", VK_RETURN, kScanEnter, '\r', kExt, {kKeyEnter}},
        {"Esc", VK_ESCAPE, kScanEsc, 27, 0, {kKeyEscape}},
        {"Backspace", VK_BACK, kScanBackspace, 8, 0, {kKeyBackspace}},
        {"Ctrl-C as a key", 'C', kLetterScan['c' - 'a'], 3, LEFT_CTRL_PRESSED, {kKeyCtrlC}},
        {"code page 437 character", 0, 0, 0x82, 0, {0x82}},
        {"F1", VK_F1, kScanF1, 0, 0, {kKeyExtended, kScanF1}},
        {"Shift-F1", VK_F1, kScanF1, 0, SHIFT_PRESSED, {kKeyExtended, kScanShiftF1}},
        {"Ctrl-F10", VK_F10, kScanF10, 0, LEFT_CTRL_PRESSED, {kKeyExtended, kScanCtrlF1 + 9}},
        {"Alt-F2", VK_F2, kScanF1 + 1, 0, LEFT_ALT_PRESSED, {kKeyExtended, kScanAltF1 + 1}},
        {"F11", VK_F11, kScanKeyF11, 0, 0, {kKeyExtended, kScanF11}},
        {"Shift-F12", VK_F12, kScanKeyF12, 0, SHIFT_PRESSED, {kKeyExtended, kScanShiftF11 + 1}},
        {"Up", VK_UP, kScanUp, 0, kExt, {kKeyExtended, kScanUp}},
        {"Up without a scan code", VK_UP, 0, 0, kExt, {kKeyExtended, kScanUp}},
        {"keypad 8 without NumLock", VK_UP, kScanUp, 0, 0, {kKeyExtended, kScanUp}},
        {"PgDn", VK_NEXT, kScanPgDn, 0, kExt, {kKeyExtended, kScanPgDn}},
        {"Home", VK_HOME, kScanHome, 0, kExt, {kKeyExtended, kScanHome}},
        {"End", VK_END, kScanEnd, 0, kExt, {kKeyExtended, kScanEnd}},
        {"Ctrl-Left", VK_LEFT, kScanLeft, 0, kExt | LEFT_CTRL_PRESSED, {kKeyExtended, kScanCtrlLeft}},
        {"Ctrl-PgUp", VK_PRIOR, kScanPgUp, 0, kExt | RIGHT_CTRL_PRESSED, {kKeyExtended, kScanCtrlPgUp}},
        {"Alt-Home", VK_HOME, kScanHome, 0, kExt | LEFT_ALT_PRESSED, {kKeyExtended, kScanAltHome}},
        {"Alt-X", 'X', kLetterScan['x' - 'a'], 'x', LEFT_ALT_PRESSED, {kKeyExtended, kLetterScan['x' - 'a']}},
        {"Alt-Q without a scan code", 'Q', 0, 'q', RIGHT_ALT_PRESSED, {kKeyExtended, kScanAltQ}},
        {"Alt-1", '1', kScan1, '1', LEFT_ALT_PRESSED, {kKeyExtended, kScanAlt1}},
        {"AltGr types its character", 'Q', kScanAltQ, '@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED, {'@'}},
        {"Shift-Tab", VK_TAB, kScanShiftTab, 9, SHIFT_PRESSED, {kKeyExtended, kScanShiftTab}},
        {"Ctrl-2 is NUL", '2', kScan1 + 1, 0, LEFT_CTRL_PRESSED, {kKeyExtended, kScanCtrlAt}},
        {"Shift alone", VK_SHIFT, 42, 0, SHIFT_PRESSED, {}},
        {"Ctrl alone", VK_CONTROL, 29, 0, LEFT_CTRL_PRESSED, {}},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that a byte which is counted in n but never written shows up as
        // 0xEE. Two bytes are the longest a key gives.
        uint8_t out[2] = {0xEE, 0xEE};
        int n = DecodeKeyEvent(Record(c), out);
        std::vector<int> got(out, out + n);
        EXPECT_EQ(got, c.bytes) << c.what;
        uint8_t up[2];
        // Each press is followed by a release, so a release that gave bytes would double every
        // key.
        EXPECT_EQ(DecodeKeyEvent(Record(c, FALSE), up), 0) << c.what << ": a key-up gives nothing";
    }
}

}  // namespace
}  // namespace ds
