/*
 * Translates one console key record into the bytes a DOS program would read for it. DecodeKeyEvent
 * tries function keys, then Alt, then characters, then the remaining keys, and the first case that
 * fits decides. The helpers supply a scan code the record lacks, swap cursor codes under Ctrl and
 * Alt, and give no bytes for a key without a code.
 */
#include "hosts/windows/keys.h"

#include "os/dos.h"

namespace ds {

namespace {

// PC scan codes by virtual key, for records that come without one.
uint8_t ScanOf(WORD vk) {
    // Scan codes follow the keyboard's rows and not the alphabet, so letters need a table: Q, at
    // index 16, gives 16, but A gives 30.
    if (vk >= 'A' && vk <= 'Z') return kLetterScan[vk - 'A'];
    // The row runs 1 to 9 and then 0, so '3' gives 2 + 2 = 4 and '0' has its own case below.
    if (vk >= '1' && vk <= '9') return static_cast<uint8_t>(kScan1 + vk - '1');
    if (vk >= VK_F1 && vk <= VK_F10) return static_cast<uint8_t>(kScanF1 + vk - VK_F1);
    switch (vk) {
    case '0': return kScan0;
    case VK_ESCAPE: return kScanEsc;
    case VK_BACK: return kScanBackspace;
    case VK_TAB: return kScanShiftTab;
    case VK_RETURN: return kScanEnter;
    case VK_SPACE: return kScanSpace;
    case VK_F11: return kScanKeyF11;
    case VK_F12: return kScanKeyF12;
    case VK_HOME: return kScanHome;
    case VK_UP: return kScanUp;
    case VK_PRIOR: return kScanPgUp;
    case VK_LEFT: return kScanLeft;
    case VK_CLEAR: return kScanCenter;
    case VK_RIGHT: return kScanRight;
    case VK_END: return kScanEnd;
    case VK_DOWN: return kScanDown;
    case VK_NEXT: return kScanPgDn;
    case VK_INSERT: return kScanIns;
    case VK_DELETE: return kScanDel;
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
        {VK_HOME, kScanCtrlHome, kScanAltHome},     {VK_UP, kScanCtrlUp, kScanAltUp},
        {VK_PRIOR, kScanCtrlPgUp, kScanAltPgUp},    {VK_LEFT, kScanCtrlLeft, kScanAltLeft},
        {VK_RIGHT, kScanCtrlRight, kScanAltRight},  {VK_END, kScanCtrlEnd, kScanAltEnd},
        {VK_DOWN, kScanCtrlDown, kScanAltDown},     {VK_NEXT, kScanCtrlPgDn, kScanAltPgDn},
        {VK_INSERT, kScanCtrlIns, kScanAltIns},     {VK_DELETE, kScanCtrlDel, kScanAltDel},
    };
    // Alt wins when Ctrl is held as well.
    for (const Row& r : kRows)
        if (r.vk == vk) return alt ? r.alt : ctrl ? r.ctrl : scan;
    return scan;
}

bool IsCursorKey(WORD vk) {
    // Page Up to Down are eight consecutive virtual keys, with End, Home and the other arrows
    // between them.
    return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE;
}

int Extended(uint8_t code, uint8_t out[2]) {
    // 0 means no code is known; the key is dropped rather than sent as a prefix with nothing
    // meaningful after it.
    if (code == 0) return 0;
    out[0] = kKeyExtended;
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
    // An AltGr character thus skips the Alt branch and goes out as its own byte.
    const bool alt = (st & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0 && !altGr;
    uint8_t scan = static_cast<uint8_t>(k.wVirtualScanCode);
    if (scan == 0) scan = ScanOf(vk);

    // Numbered from the virtual key, since the stream's codes differ from the keyboard's: F11 is
    // 133 here, not 87. Of several modifiers Alt counts first, then Ctrl: Ctrl-Shift-F3 gives 94 +
    // 2 = 96.
    if (vk >= VK_F1 && vk <= VK_F12) {
        const KeyShift held = alt ? KeyShift::Alt : ctrl ? KeyShift::Ctrl : shift ? KeyShift::Shift : KeyShift::None;
        return Extended(FunctionKeyScan(vk - VK_F1, held), out);
    }
    if (alt) {
        // Uses the letter and not the record's scan code, so Alt-Q gives 16 wherever the layout
        // puts Q.
        if (vk >= 'A' && vk <= 'Z') return Extended(ScanOf(vk), out);
        if (vk >= '1' && vk <= '9') return Extended(static_cast<uint8_t>(kScanAlt1 + vk - '1'), out);
        if (vk == '0') return Extended(kScanAlt0, out);
        if (vk == VK_OEM_MINUS) return Extended(kScanAltMinus, out);
        if (vk == VK_OEM_PLUS) return Extended(kScanAltEquals, out);
        if (IsCursorKey(vk) && ch == 0) return Extended(CursorCode(vk, false, true, scan), out);
        return Extended(scan, out);
    }
    if (ch != 0) {
        // Tab carries the character 9 even with Shift, so these tests must come before the plain
        // character.
        if (vk == VK_TAB && shift) return Extended(kScanShiftTab, out);
        if (vk == VK_TAB && ctrl) return Extended(kScanCtrlTab, out);
        out[0] = ch;
        return 1;
    }
    if (IsCursorKey(vk)) return Extended(CursorCode(vk, ctrl, false, scan), out);
    return Extended(scan, out);
}

}  // namespace ds
