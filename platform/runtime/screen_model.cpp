#include "platform/runtime/screen_model.h"

namespace ds {

static void Damage(ScreenModel& s, int row) { s.damagedRows |= 1u << (row - 1); }

void ScreenDamageAll(ScreenModel& s) { s.damagedRows = (1u << kRows) - 1; }

void ScreenReset(ScreenModel& s, uint8_t attr) {
    for (auto& row : s.cells)
        for (auto& c : row) c = Cell{' ', attr};
    s.winX1 = 1;
    s.winY1 = 1;
    s.winX2 = kCols;
    s.winY2 = kRows;
    s.curX = 1;
    s.curY = 1;
    s.attr = attr;
    s.beeps = 0;
    s.beepsPresented = 0;
    ScreenDamageAll(s);
}

static void BlankRow(ScreenModel& s, int y) {
    for (int x = s.winX1; x <= s.winX2; ++x) s.cells[y - 1][x - 1] = Cell{' ', s.attr};
    Damage(s, y);
}

static void ScrollWindowUp(ScreenModel& s) {
    for (int y = s.winY1; y < s.winY2; ++y) {
        for (int x = s.winX1; x <= s.winX2; ++x) s.cells[y - 1][x - 1] = s.cells[y][x - 1];
        Damage(s, y);
    }
    BlankRow(s, s.winY2);
}

static void LineFeed(ScreenModel& s) {
    if (s.curY < s.winY2)
        ++s.curY;
    else
        ScrollWindowUp(s);
}

void ScreenPutChar(ScreenModel& s, uint8_t ch) {
    switch (ch) {
    case '\a':
        ++s.beeps;
        return;
    case '\b':
        if (s.curX > s.winX1) --s.curX;
        return;
    case '\n':
        LineFeed(s);
        return;
    case '\r':
        s.curX = s.winX1;
        return;
    default:
        ScreenPutGlyph(s, ch);
        return;
    }
}

void ScreenPutGlyph(ScreenModel& s, uint8_t ch) {
    s.cells[s.curY - 1][s.curX - 1] = Cell{ch, s.attr};
    Damage(s, s.curY);
    if (s.curX < s.winX2) {
        ++s.curX;
    } else {
        // Writing the last column wraps at once, so the bottom-right cell scrolls.
        s.curX = s.winX1;
        LineFeed(s);
    }
}

void ScreenClearWindow(ScreenModel& s) {
    for (int y = s.winY1; y <= s.winY2; ++y) BlankRow(s, y);
    s.curX = s.winX1;
    s.curY = s.winY1;
}

void ScreenSetWindow(ScreenModel& s, int x1, int y1, int x2, int y2) {
    if (x1 < 1 || x1 > x2 || x2 > kCols || y1 < 1 || y1 > y2 || y2 > kRows) return;
    s.winX1 = x1;
    s.winY1 = y1;
    s.winX2 = x2;
    s.winY2 = y2;
    s.curX = x1;
    s.curY = y1;
}

void ScreenGotoXY(ScreenModel& s, int x, int y) {
    if (x < 1 || y < 1 || x > s.winX2 - s.winX1 + 1 || y > s.winY2 - s.winY1 + 1) return;
    int ax = s.winX1 + x - 1;
    int ay = s.winY1 + y - 1;
    s.curX = ax;
    s.curY = ay;
}

void ScreenSetTextColor(ScreenModel& s, int c) {
    uint8_t blink = c > 15 ? 0x80 : 0;
    s.attr = static_cast<uint8_t>((s.attr & 0x70) | (c & 0x0F) | blink);
}

void ScreenSetBackground(ScreenModel& s, int c) {
    s.attr = static_cast<uint8_t>((s.attr & 0x8F) | ((c & 0x07) << 4));
}

}  // namespace ds
