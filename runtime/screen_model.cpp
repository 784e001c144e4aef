/*
 * Applies text output to a grid of cells in the ScreenModel the caller passes, along with its
 * cursor, window, colours and mask of changed rows. Output at the cursor wraps at the window's
 * right edge and scrolls within the window, while placed cells and copied spans use absolute
 * positions and leave the cursor alone. Changed cells mark their rows damaged for the next
 * present. ScreenReset must come first on a new model, since the drawing code indexes cells by the
 * window and cursor without checking them.
 */
#include "runtime/screen_model.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace ds {

// A member added to ScreenModel goes into the compare too.
static_assert(sizeof(ScreenModel) == sizeof(ScreenModel::cells) + 10 * sizeof(uint32_t));
// The ten 4-byte units asserted above are nine 32-bit members and attr with its padding.
bool ScreenModel::operator==(const ScreenModel& o) const {
    return std::memcmp(cells, o.cells, sizeof cells) == 0 && damagedRows == o.damagedRows && winX1 == o.winX1 &&
           winY1 == o.winY1 && winX2 == o.winX2 && winY2 == o.winY2 && curX == o.curX && curY == o.curY &&
           attr == o.attr && beeps == o.beeps && beepsPresented == o.beepsPresented;
}

static void Damage(ScreenModel& s, int row) { s.damagedRows |= 1u << (row - 1); }

// Rows 3 to 5 make (1 << 3) - 1 = 7, shifted left by 2: bits 2, 3 and 4. Needs 1 <= y1 <= y2 <=
// kRows.
void ScreenDamageRows(ScreenModel& s, int y1, int y2) { s.damagedRows |= ((1u << (y2 - y1 + 1)) - 1) << (y1 - 1); }
void ScreenDamageAll(ScreenModel& s) { ScreenDamageRows(s, 1, kRows); }

static void PutBlanks(Cell* p, int n, uint8_t attr) {
    if (n > 0) std::fill_n(p, n, Cell{' ', attr});
}

void ScreenReset(ScreenModel& s, uint8_t attr) {
    PutBlanks(&s.cells[0][0], kRows * kCols, attr);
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
    PutBlanks(&s.cells[y - 1][s.winX1 - 1], s.winX2 - s.winX1 + 1, s.attr);
    Damage(s, y);
}

static void ScrollWindowUp(ScreenModel& s) {
    const size_t bytes = sizeof(Cell) * static_cast<size_t>(s.winX2 - s.winX1 + 1);
    // Goes from the top down, so each row is copied up before it is overwritten. Columns outside
    // the window stay put.
    for (int y = s.winY1; y < s.winY2; ++y) std::memcpy(&s.cells[y - 1][s.winX1 - 1], &s.cells[y][s.winX1 - 1], bytes);
    if (s.winY2 > s.winY1) ScreenDamageRows(s, s.winY1, s.winY2 - 1);
    BlankRow(s, s.winY2);
}

// The column is kept; only CR or a wrap returns to the left edge.
static void LineFeed(ScreenModel& s) {
    if (s.curY < s.winY2)
        ++s.curY;
    else
        ScrollWindowUp(s);
}

// The bytes ScreenPutChar acts on rather than shows.
static constexpr auto kActs = [] {
    struct {
        bool on[256];
    } t{};
    t.on[7] = t.on[8] = t.on[10] = t.on[13] = true;
    return t;
}();

bool ActsOnScreen(uint8_t ch) { return kActs.on[ch]; }

static void Wrap(ScreenModel& s) {
    // Writing the last column wraps at once, so the bottom-right cell scrolls.
    s.curX = s.winX1;
    LineFeed(s);
}

void ScreenPutChar(ScreenModel& s, uint8_t ch) {
    if (!kActs.on[ch]) {
        ScreenPutGlyph(s, ch);
        return;
    }
    switch (ch) {
    // A bell changes no cell, so it is counted and no row is damaged.
    case '\a': ++s.beeps; return;
    case '\b':
        // Backspace only moves the cursor, and neither erases nor goes back to the row above.
        if (s.curX > s.winX1) --s.curX;
        return;
    case '\n': LineFeed(s); return;
    case '\r': s.curX = s.winX1; return;
    }
}

void ScreenPutGlyph(ScreenModel& s, uint8_t ch) {
    s.cells[s.curY - 1][s.curX - 1] = Cell{ch, s.attr};
    Damage(s, s.curY);
    if (s.curX < s.winX2)
        ++s.curX;
    else
        Wrap(s);
}

void ScreenPutText(ScreenModel& s, const uint8_t* p, size_t n, bool controls) {
    while (n > 0) {
        if (controls && kActs.on[*p]) {
            ScreenPutChar(s, *p);
            ++p;
            --n;
            continue;
        }
        // Glyphs up to the window's right edge go in as one run.
        const size_t room = static_cast<size_t>(s.winX2) - static_cast<size_t>(s.curX) + 1;
        // With the cursor at column 78 of a window ending at 80, room is 3, so a longer text is
        // split there.
        const size_t most = n < room ? n : room;
        size_t k = 0;
        // The first byte is known to be a glyph, so k ends at 1 or more and the outer loop always
        // advances.
        for (Cell* at = &s.cells[s.curY - 1][s.curX - 1]; k < most && !(controls && kActs.on[p[k]]); ++k)
            at[k] = Cell{p[k], s.attr};
        Damage(s, s.curY);
        s.curX += static_cast<int>(k);
        // A full run leaves curX one past the edge; the wrap must bring it back before the next
        // cell is addressed.
        if (s.curX > s.winX2) Wrap(s);
        p += k;
        n -= k;
    }
}

// The cells carry their own attributes; the screen's colour matters only for the blank row a
// scroll brings in.
void ScreenPutCells(ScreenModel& s, const Cell* cells, size_t n) {
    while (n > 0) {
        const size_t room = static_cast<size_t>(s.winX2) - static_cast<size_t>(s.curX) + 1;
        const size_t k = n < room ? n : room;
        std::memcpy(&s.cells[s.curY - 1][s.curX - 1], cells, sizeof(Cell) * k);
        Damage(s, s.curY);
        s.curX += static_cast<int>(k);
        if (s.curX > s.winX2) Wrap(s);
        cells += k;
        n -= k;
    }
}

void ScreenPlaceCells(ScreenModel& s, int x, int y, const Cell* cells, size_t n) {
    // A run that does not fit is ignored whole, not clipped. x is tested first so that the
    // unsigned subtraction cannot wrap: at column 80 one cell fits.
    if (x < 1 || x > kCols || y < 1 || y > kRows || n > static_cast<size_t>(kCols) + 1 - static_cast<size_t>(x)) return;
    std::memcpy(&s.cells[y - 1][x - 1], cells, sizeof(Cell) * n);
    Damage(s, y);
}

void ScreenPlaceColumn(ScreenModel& s, int x, int y1, int y2, Cell c) {
    if (x < 1 || x > kCols || y1 < 1 || y2 > kRows || y1 > y2) return;
    for (int y = y1; y <= y2; ++y) s.cells[y - 1][x - 1] = c;
    ScreenDamageRows(s, y1, y2);
}

void ScreenCopySpans(ScreenModel& s, const Cell (&from)[kRows][kCols], const CellSpan* spans, size_t n) {
    for (const CellSpan* sp = spans; sp != spans + n; ++sp) {
        // The offset is the same in both grids: x 5, y 3 gives 80 * 2 + 4 = 164.
        const size_t at = static_cast<size_t>(kCols * (sp->y() - 1) + sp->x() - 1);
        std::memcpy(&s.cells[0][0] + at, &from[0][0] + at, sizeof(Cell) * static_cast<size_t>(sp->len()));
        Damage(s, sp->y());
    }
}

void ScreenPutRun(ScreenModel& s, uint8_t ch, size_t n) {
    // Acting bytes go one at a time, as each moves the cursor or counts a beep.
    if (kActs.on[ch]) {
        for (; n > 0; --n) ScreenPutChar(s, ch);
        return;
    }
    while (n > 0) {
        const size_t room = static_cast<size_t>(s.winX2) - static_cast<size_t>(s.curX) + 1;
        const size_t k = n < room ? n : room;
        std::fill_n(&s.cells[s.curY - 1][s.curX - 1], k, Cell{ch, s.attr});
        Damage(s, s.curY);
        s.curX += static_cast<int>(k);
        if (s.curX > s.winX2) Wrap(s);
        n -= k;
    }
}

void ScreenEraseBack(ScreenModel& s, size_t n) {
    if (n == 0) return;
    if (s.winX1 == s.winX2) {  // a window one column wide: there each blank wraps
        for (; n > 0; --n) ScreenPutText(s, reinterpret_cast<const uint8_t*>("\b \b"), 3, true);
        return;
    }
    // Each step blanks the cell before the cursor and moves onto it; at the
    // window's left edge, where BS stays put, it blanks the cell under it.
    const size_t room = static_cast<size_t>(s.curX - s.winX1);
    // From column 5 of a window starting at 1, n = 10 goes back only 4: columns 1 to 4 are blanked
    // and the cursor ends on 1.
    const int back = static_cast<int>(n < room ? n : room);
    s.curX -= back;
    PutBlanks(&s.cells[s.curY - 1][s.curX - 1], back > 0 ? back : 1, s.attr);
    Damage(s, s.curY);
}

void ScreenClearWindow(ScreenModel& s) {
    for (int y = s.winY1; y <= s.winY2; ++y) PutBlanks(&s.cells[y - 1][s.winX1 - 1], s.winX2 - s.winX1 + 1, s.attr);
    ScreenDamageRows(s, s.winY1, s.winY2);
    s.curX = s.winX1;
    s.curY = s.winY1;
}

void ScreenSetWindow(ScreenModel& s, int x1, int y1, int x2, int y2) {
    // A refused window leaves the old one and its cursor in force, so the corners stay valid for
    // the unchecked writes elsewhere.
    if (x1 < 1 || x1 > x2 || x2 > kCols || y1 < 1 || y1 > y2 || y2 > kRows) return;
    s.winX1 = x1;
    s.winY1 = y1;
    s.winX2 = x2;
    s.winY2 = y2;
    // The cursor goes to the new window's corner, since its old place may lie outside.
    s.curX = x1;
    s.curY = y1;
}

void ScreenGotoXY(ScreenModel& s, int x, int y) {
    // The limits are the window's size: in one spanning columns 11 to 20, x may be 1 to 10, and x
    // = 3 is screen column 13.
    if (x < 1 || y < 1 || x > s.winX2 - s.winX1 + 1 || y > s.winY2 - s.winY1 + 1) return;
    int ax = s.winX1 + x - 1;
    int ay = s.winY1 + y - 1;
    s.curX = ax;
    s.curY = ay;
}

void ScreenSetTextColor(ScreenModel& s, int c) {
    // Colours above 15 blink: 20 over attribute 0x17 keeps background 0x10, takes colour 4 and
    // adds 0x80, giving 0x94. A colour up to 15 clears an earlier blink.
    uint8_t blink = c > 15 ? 0x80 : 0;
    s.attr = static_cast<uint8_t>((s.attr & 0x70) | (c & 0x0F) | blink);
}

void ScreenSetBackground(ScreenModel& s, int c) {
    // Keeps the text colour and the blink bit; only three bits of c are used, so 9 acts as 1.
    s.attr = static_cast<uint8_t>((s.attr & 0x8F) | ((c & 0x07) << 4));
}

}  // namespace ds
