// The 80-by-25 text screen as the program sees it: one code-page-437 byte and
// one VGA attribute per cell. Every drawing call lands here; a host presenter
// copies the damaged rows to the real terminal only when the program waits.
#pragma once
#include <cstddef>
#include <cstdint>

#include "os/dos.h"

namespace ds {

constexpr int kCols = 80;
constexpr int kRows = 25;

// A character and its VGA attribute byte (see Attribute).
struct Cell {
    uint8_t ch;
    uint8_t attr;
    bool operator==(const Cell&) const = default;
};

struct ScreenModel {
    Cell cells[kRows][kCols];
    uint32_t damagedRows;  // bit r set: row r+1 changed since the last present
    // Window corners and cursor, absolute 1-based screen positions.
    int winX1, winY1, winX2, winY2;
    int curX, curY;
    uint8_t attr;            // colours used by the next write
    uint32_t beeps;          // BELs written since reset
    uint32_t beepsPresented; // of those, the ones handed to the host
    // The cells in one compare (a Cell has no padding), the rest member by
    // member: memcmp would compare the padding after `attr` too.
    bool operator==(const ScreenModel& o) const;
};
static_assert(sizeof(Cell) == 2);


// BEL, BS, LF and CR: the bytes ScreenPutChar acts on rather than shows.
bool ActsOnScreen(uint8_t ch);

void ScreenReset(ScreenModel& s, uint8_t attr);
void ScreenPutChar(ScreenModel& s, uint8_t ch);
// The byte's glyph into the cell, a control character included: it does not act.
void ScreenPutGlyph(ScreenModel& s, uint8_t ch);
// The same as ScreenPutChar (with `controls`) or ScreenPutGlyph (without)
// on each byte in turn, a run of glyphs at a time.
void ScreenPutText(ScreenModel& s, const uint8_t* p, size_t n, bool controls);
// ScreenPutChar n times.
void ScreenPutRun(ScreenModel& s, uint8_t ch, size_t n);
// As "\b \b" (a typed character's erasure) n times, in one step.
void ScreenEraseBack(ScreenModel& s, size_t n);
// Cells made beforehand, each as ScreenPutGlyph puts one but in its own
// colours; the screen's colours stay.
void ScreenPutCells(ScreenModel& s, const Cell* cells, size_t n);
// The same at screen position (x, y), whatever the window, for cells that
// fit in the row: the cursor stays where it is.
void ScreenPlaceCells(ScreenModel& s, int x, int y, const Cell* cells, size_t n);
// One cell at column x of rows y1..y2, the same way.
void ScreenPlaceColumn(ScreenModel& s, int x, int y1, int y2, Cell c);
// A run of cells on one row: columns x to x+len-1 of row y. Made only at
// compile time, where one that leaves the screen does not compile: copies by
// spans then check none of them.
class CellSpan {
    static void ASpanLeavesTheScreen() {}  // not constexpr: reached, it stops the compile

  public:
    constexpr CellSpan() = default;
    consteval CellSpan(int x, int y, int len)
        : x_(static_cast<uint8_t>(x)), y_(static_cast<uint8_t>(y)), len_(static_cast<uint8_t>(len)) {
        if (x < 1 || y < 1 || y > kRows || len < 0 || len > kCols - x + 1) ASpanLeavesTheScreen();
    }
    constexpr int x() const { return x_; }
    constexpr int y() const { return y_; }
    constexpr int len() const { return len_; }

  private:
    uint8_t x_ = 1, y_ = 1, len_ = 0;
};
// The cells of each span copied in from the same place of `from`, the same way.
void ScreenCopySpans(ScreenModel& s, const Cell (&from)[kRows][kCols], const CellSpan* spans, size_t n);
void ScreenClearWindow(ScreenModel& s);
// Ignored unless 1 <= x1 <= x2 <= 80 and 1 <= y1 <= y2 <= 25.
void ScreenSetWindow(ScreenModel& s, int x1, int y1, int x2, int y2);
// Window-relative; ignored when outside the window.
void ScreenGotoXY(ScreenModel& s, int x, int y);
void ScreenSetTextColor(ScreenModel& s, int c);
void ScreenSetBackground(ScreenModel& s, int c);
void ScreenDamageAll(ScreenModel& s);
// Rows y1..y2 to be presented again.
void ScreenDamageRows(ScreenModel& s, int y1, int y2);

}  // namespace ds
