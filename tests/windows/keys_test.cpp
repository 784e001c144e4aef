// Console key records to the bytes of the DOS key stream.
#include <gtest/gtest.h>

#include <vector>

#include "platform/hosts/windows/keys.h"

namespace ds {
namespace {

struct Case {
    const char* what;
    WORD vk, scan;
    unsigned char ch;
    DWORD state;
    std::vector<int> bytes;
};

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

constexpr DWORD kExt = ENHANCED_KEY;

TEST(KeyDecoding, RecordsGiveTheDosKeyStream) {
    const Case cases[] = {
        {"letter", 'A', 30, 'a', 0, {'a'}},
        {"shifted letter", 'A', 30, 'A', SHIFT_PRESSED, {'A'}},
        {"Enter", VK_RETURN, 28, '\r', 0, {13}},
        {"keypad Enter", VK_RETURN, 28, '\r', kExt, {13}},
        {"Esc", VK_ESCAPE, 1, 27, 0, {27}},
        {"Backspace", VK_BACK, 14, 8, 0, {8}},
        {"Ctrl-C as a key", 'C', 46, 3, LEFT_CTRL_PRESSED, {3}},
        {"code page 437 character", 0, 0, 0x82, 0, {0x82}},
        {"F1", VK_F1, 59, 0, 0, {0, 59}},
        {"Shift-F1", VK_F1, 59, 0, SHIFT_PRESSED, {0, 84}},
        {"Ctrl-F10", VK_F10, 68, 0, LEFT_CTRL_PRESSED, {0, 103}},
        {"Alt-F2", VK_F2, 60, 0, LEFT_ALT_PRESSED, {0, 105}},
        {"F11", VK_F11, 87, 0, 0, {0, 133}},
        {"Shift-F12", VK_F12, 88, 0, SHIFT_PRESSED, {0, 136}},
        {"Up", VK_UP, 72, 0, kExt, {0, 72}},
        {"Up without a scan code", VK_UP, 0, 0, kExt, {0, 72}},
        {"keypad 8 without NumLock", VK_UP, 72, 0, 0, {0, 72}},
        {"PgDn", VK_NEXT, 81, 0, kExt, {0, 81}},
        {"Home", VK_HOME, 71, 0, kExt, {0, 71}},
        {"End", VK_END, 79, 0, kExt, {0, 79}},
        {"Ctrl-Left", VK_LEFT, 75, 0, kExt | LEFT_CTRL_PRESSED, {0, 115}},
        {"Ctrl-PgUp", VK_PRIOR, 73, 0, kExt | RIGHT_CTRL_PRESSED, {0, 132}},
        {"Alt-Home", VK_HOME, 71, 0, kExt | LEFT_ALT_PRESSED, {0, 151}},
        {"Alt-X", 'X', 45, 'x', LEFT_ALT_PRESSED, {0, 45}},
        {"Alt-Q without a scan code", 'Q', 0, 'q', RIGHT_ALT_PRESSED, {0, 16}},
        {"Alt-1", '1', 2, '1', LEFT_ALT_PRESSED, {0, 120}},
        {"AltGr types its character", 'Q', 16, '@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED, {'@'}},
        {"Shift-Tab", VK_TAB, 15, 9, SHIFT_PRESSED, {0, 15}},
        {"Ctrl-2 is NUL", '2', 3, 0, LEFT_CTRL_PRESSED, {0, 3}},
        {"Shift alone", VK_SHIFT, 42, 0, SHIFT_PRESSED, {}},
        {"Ctrl alone", VK_CONTROL, 29, 0, LEFT_CTRL_PRESSED, {}},
    };
    for (const Case& c : cases) {
        uint8_t out[2] = {0xEE, 0xEE};
        int n = DecodeKeyEvent(Record(c), out);
        std::vector<int> got(out, out + n);
        EXPECT_EQ(got, c.bytes) << c.what;
        uint8_t up[2];
        EXPECT_EQ(DecodeKeyEvent(Record(c, FALSE), up), 0) << c.what << ": a key-up gives nothing";
    }
}

}  // namespace
}  // namespace ds
