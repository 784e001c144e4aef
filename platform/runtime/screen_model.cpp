/*
 * Keeps a text screen in memory: it draws into cells, moves a cursor inside a window and notes
 * which rows changed. Single characters and whole texts take the same steps: store cells, mark the
 * row, wrap at the window's right edge and let LineFeed scroll at the bottom. Cursor and window
 * are held as 1-based screen positions, while the cell array counts from 0. The writing code
 * indexes cells without a check, so it relies on the cursor being inside the window.
 */
#include "platform/runtime/screen_model.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace ds {

static void Damage(ScreenModel& s, int row) { s.damagedRows |= 1u << (row - 1); }

// Bit 0 stands for row 1. kRows must stay below the width of unsigned, since a shift by the full
// width is undefined.
void ScreenDamageAll(ScreenModel& s) { s.damagedRows = (1u << kRows) - 1; }

// Rows and parts of rows move and clear whole, never cell by cell:
// scrolling and clearing are most of what a help page or a colour line
// costs. A fill is a few doubling copies.
static void Fill(Cell* p, int n, Cell c) {
    if (n <= 0) return;
    p[0] = c;
    for (int done = 1; done < n;) {
        // Copying no more than is already filled keeps source and target apart, as memcpy
        // requires. For n = 10 the copies take 1, 2, 4 and then 2 cells.
        const int k = std::min(done, n - done);
        std::memcpy(p + done, p, sizeof(Cell) * static_cast<size_t>(k));
        done += k;
    }
}

void ScreenReset(ScreenModel& s, uint8_t attr) {
    Fill(&s.cells[0][0], kRows * kCols, Cell{' ', attr});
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
    Fill(&s.cells[y - 1][s.winX1 - 1], s.winX2 - s.winX1 + 1, Cell{' ', s.attr});
    Damage(s, y);
}

static void ScrollWindowUp(ScreenModel& s) {
    const int width = s.winX2 - s.winX1 + 1;
    if (width == kCols) {
        // The rows overlap their new place, hence memmove. A window one row high moves nothing and
        // is only blanked.
        std::memmove(s.cells[s.winY1 - 1], s.cells[s.winY1], sizeof(Cell) * kCols * static_cast<size_t>(s.winY2 - s.winY1));
    } else {
        for (int y = s.winY1; y < s.winY2; ++y)
            std::memmove(&s.cells[y - 1][s.winX1 - 1], &s.cells[y][s.winX1 - 1], sizeof(Cell) * static_cast<size_t>(width));
    }
    // Marks the rows that received a moved row; BlankRow marks the last one. A window over rows 3
    // to 6 gives 7 << 2, which is rows 3 to 5.
    s.damagedRows |= ((1u << (s.winY2 - s.winY1)) - 1) << (s.winY1 - 1);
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
        // Only the cursor moves, and it stops at the window's left edge; the cell keeps its
        // character.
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

void ScreenPutText(ScreenModel& s, const uint8_t* p, size_t n, bool controls) {
    // The bytes ScreenPutChar acts on rather than shows.
    static constexpr auto kActs = [] {
        struct {
            bool on[256];
        } t{};
        t.on[7] = t.on[8] = t.on[10] = t.on[13] = true;
        return t;
    }();
    while (n > 0) {
        if (controls && kActs.on[*p]) {
            ScreenPutChar(s, *p);
            ++p;
            --n;
            continue;
        }
        // Glyphs up to the window's right edge go in as one run.
        const auto room = static_cast<size_t>(s.winX2) - static_cast<size_t>(s.curX) + 1;
        // The cursor is inside the window, so room is at least 1, and an acting byte was taken
        // above: k comes out at least 1 and the loop moves on.
        size_t k = 0;
        if (controls)
            while (k < n && k < room && !kActs.on[p[k]]) ++k;
        else
            k = n < room ? n : room;
        Cell* at = &s.cells[s.curY - 1][s.curX - 1];
        for (size_t i = 0; i < k; ++i) at[i] = Cell{p[i], s.attr};
        Damage(s, s.curY);
        s.curX += static_cast<int>(k);
        if (s.curX > s.winX2) {
            // Writing the last column wraps at once, so the bottom-right cell scrolls.
            s.curX = s.winX1;
            LineFeed(s);
        }
        p += k;
        n -= k;
    }
}

void ScreenClearWindow(ScreenModel& s) {
    if (s.winX1 == 1 && s.winX2 == kCols) {
        Fill(s.cells[s.winY1 - 1], kCols * (s.winY2 - s.winY1 + 1), Cell{' ', s.attr});
        s.damagedRows |= ((1u << (s.winY2 - s.winY1 + 1)) - 1) << (s.winY1 - 1);
    } else {
        for (int y = s.winY1; y <= s.winY2; ++y) BlankRow(s, y);
    }
    s.curX = s.winX1;
    s.curY = s.winY1;
}

void ScreenSetWindow(ScreenModel& s, int x1, int y1, int x2, int y2) {
    // A window that is inverted or leaves the screen is ignored whole: the old window and cursor
    // stay.
    if (x1 < 1 || x1 > x2 || x2 > kCols || y1 < 1 || y1 > y2 || y2 > kRows) return;
    s.winX1 = x1;
    s.winY1 = y1;
    s.winX2 = x2;
    s.winY2 = y2;
    s.curX = x1;
    s.curY = y1;
}

void ScreenGotoXY(ScreenModel& s, int x, int y) {
    // x and y count from the window's corner: with winX1 = 10, x = 3 is screen column 12. A
    // position outside the window leaves the cursor alone.
    if (x < 1 || y < 1 || x > s.winX2 - s.winX1 + 1 || y > s.winY2 - s.winY1 + 1) return;
    int ax = s.winX1 + x - 1;
    int ay = s.winY1 + y - 1;
    s.curX = ax;
    s.curY = ay;
}

void ScreenSetTextColor(ScreenModel& s, int c) {
    // Any colour above 15 turns blink on, and a lower one turns it off again. On attribute 0x17,
    // colour 0x8E gives 0x9E: the background 1 is kept.
    uint8_t blink = c > 15 ? 0x80 : 0;
    s.attr = static_cast<uint8_t>((s.attr & 0x70) | (c & 0x0F) | blink);
}

void ScreenSetBackground(ScreenModel& s, int c) {
    // The mask 0x8F keeps blink and text colour; only the low three bits of c count, so a
    // background cannot set blink.
    s.attr = static_cast<uint8_t>((s.attr & 0x8F) | ((c & 0x07) << 4));
}

}  // namespace ds
