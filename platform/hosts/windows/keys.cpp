/*
 * Turns one Windows console key record into the bytes a DOS program would read: none, one
 * character, or a 0 followed by an extended code. DecodeKeyEvent drops key releases and bare
 * modifier or lock keys, then tries function keys, Alt combinations, plain characters and last the
 * keys without a character. The helpers supply scan codes and the codes that change under Ctrl or
 * Alt. No state is kept between records, so the result depends on the record alone.
 */
#include "platform/hosts/windows/keys.h"

namespace ds {

namespace {

// PC scan codes by virtual key, for records that come without one.
uint8_t ScanOf(WORD vk) {
    static const uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (vk >= 'A' && vk <= 'Z') return kLetters[vk - 'A'];
    if (vk >= '1' && vk <= '9') return static_cast<uint8_t>(2 + vk - '1');
    if (vk >= VK_F1 && vk <= VK_F10) return static_cast<uint8_t>(59 + vk - VK_F1);
    switch (vk) {
    case '0': return 11;
    case VK_ESCAPE: return 1;
    case VK_BACK: return 14;
    case VK_TAB: return 15;
    case VK_RETURN: return 28;
    case VK_SPACE: return 57;
    case VK_F11: return 87;
    case VK_F12: return 88;
    case VK_HOME: return 71;
    case VK_UP: return 72;
    case VK_PRIOR: return 73;
    case VK_LEFT: return 75;
    case VK_CLEAR: return 76;
    case VK_RIGHT: return 77;
    case VK_END: return 79;
    case VK_DOWN: return 80;
    case VK_NEXT: return 81;
    case VK_INSERT: return 82;
    case VK_DELETE: return 83;
    default: return 0;
    }
}

// The BIOS gives the cursor block other codes under Ctrl and Alt.
uint8_t CursorCode(WORD vk, bool ctrl, bool alt, uint8_t scan) {
    struct Row {
        WORD vk;
        uint8_t ctrl, alt;
    };
    static const Row kRows[] = {
        {VK_HOME, 119, 151}, {VK_UP, 141, 152},   {VK_PRIOR, 132, 153}, {VK_LEFT, 115, 155},
        {VK_RIGHT, 116, 157}, {VK_END, 117, 159}, {VK_DOWN, 145, 160},  {VK_NEXT, 118, 161},
        {VK_INSERT, 146, 162}, {VK_DELETE, 147, 163},
    };
    // Alt wins over Ctrl, and with neither the key's own scan code stands: Left gives 155, 115 or
    // 75.
    for (const Row& r : kRows)
        if (r.vk == vk) return alt ? r.alt : ctrl ? r.ctrl : scan;
    return scan;
}

bool IsCursorKey(WORD vk) {
    return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE;
}

int Extended(uint8_t code, uint8_t out[2]) {
    // A code of 0 means the key has none: no bytes go out, rather than a pair of zeros.
    if (code == 0) return 0;
    out[0] = 0;
    out[1] = code;
    return 2;
}

}  // namespace

int DecodeKeyEvent(const KEY_EVENT_RECORD& k, uint8_t out[2]) {
    if (!k.bKeyDown) return 0;
    const WORD vk = k.wVirtualKeyCode;
    switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL: return 0;
    default: break;
    }
    const DWORD st = k.dwControlKeyState;
    const uint8_t ch = static_cast<uint8_t>(k.uChar.AsciiChar);
    const bool shift = (st & SHIFT_PRESSED) != 0;
    const bool ctrl = (st & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    // Right Alt with Ctrl is AltGr: it types characters, it is no Alt key.
    const bool altGr = (st & RIGHT_ALT_PRESSED) && (st & LEFT_CTRL_PRESSED) && ch != 0;
    const bool alt = (st & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0 && !altGr;
    uint8_t scan = static_cast<uint8_t>(k.wVirtualScanCode);
    if (scan == 0) scan = ScanOf(vk);

    if (vk >= VK_F1 && vk <= VK_F10) {
        int base = 59 + (vk - VK_F1);
        // One modifier counts, Alt before Ctrl before Shift: F3 is 61, and 86, 96 or 106 with
        // Shift, Ctrl or Alt.
        return Extended(static_cast<uint8_t>(alt ? base + 45 : ctrl ? base + 35 : shift ? base + 25 : base), out);
    }
    if (vk == VK_F11 || vk == VK_F12) {
        // F11 and F12 have codes outside the F1 to F10 run, and each modifier steps by two:
        // Ctrl-F12 is 134 + 4 = 138.
        int base = vk == VK_F11 ? 133 : 134;
        return Extended(static_cast<uint8_t>(alt ? base + 6 : ctrl ? base + 4 : shift ? base + 2 : base), out);
    }
    if (alt) {
        // The table is used even when the record has a scan code, so a letter gives the same code
        // on every keyboard layout.
        if (vk >= 'A' && vk <= 'Z') return Extended(ScanOf(vk), out);
        if (vk >= '1' && vk <= '9') return Extended(static_cast<uint8_t>(120 + vk - '1'), out);
        if (vk == '0') return Extended(129, out);
        if (vk == VK_OEM_MINUS) return Extended(130, out);
        if (vk == VK_OEM_PLUS) return Extended(131, out);
        if (IsCursorKey(vk) && ch == 0) return Extended(CursorCode(vk, false, true, scan), out);
        return Extended(scan, out);
    }
    if (ch != 0) {
        // Both Tab forms must be caught before the character goes out, or they would read as a
        // plain Tab.
        if (vk == VK_TAB && shift) return Extended(15, out);
        if (vk == VK_TAB && ctrl) return Extended(148, out);
        out[0] = ch;
        return 1;
    }
    // Alt has returned above, so false is passed for it.
    if (IsCursorKey(vk)) return Extended(CursorCode(vk, ctrl, false, scan), out);
    return Extended(scan, out);
}

}  // namespace ds
