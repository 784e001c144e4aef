/*
 * Binds the program's drawing calls to one shared screen model and one installed host. Writing
 * changes only the model; the terminal sees it when PresentScreen hands a frame to the host.
 * InstallHost has to come before the first CurrentHost or PresentScreen, as both follow the
 * pointer without a check.
 */
#include "runtime/console.h"

#include "runtime/host.h"

namespace ds {

static ScreenModel g_screen;
static Host* g_host = nullptr;

// Only the pointer is stored and nothing here deletes it, so the host must outlive its use.
void InstallHost(Host* h) { g_host = h; }
Host& CurrentHost() { return *g_host; }

ScreenModel& Screen() { return g_screen; }

void ConsoleInit() {
    ScreenReset(g_screen, Attribute(kLightGray, kBlack));
    ResetConsoleInput();
}

void TextColor(int c) { ScreenSetTextColor(g_screen, c); }
void TextBackground(int c) { ScreenSetBackground(g_screen, c); }
void ClrScr() { ScreenClearWindow(g_screen); }
void GotoXY(int x, int y) { ScreenGotoXY(g_screen, x, y); }
void Window(int x1, int y1, int x2, int y2) { ScreenSetWindow(g_screen, x1, y1, x2, y2); }
// The model holds screen positions; this gives the column within the window, the form GotoXY
// takes.
int WhereX() { return g_screen.curX - g_screen.winX1 + 1; }
int WhereY() { return g_screen.curY - g_screen.winY1 + 1; }

void WriteChar(uint8_t c) { ScreenPutChar(g_screen, c); }
void WriteChars(uint8_t c, int count) {
    // The test also keeps a negative count from turning into a huge size_t.
    if (count > 0) ScreenPutRun(g_screen, c, static_cast<size_t>(count));
}
void EraseBack(int count) {
    if (count > 0) ScreenEraseBack(g_screen, static_cast<size_t>(count));
}
void WriteText(std::string_view s) {
    ScreenPutText(g_screen, reinterpret_cast<const uint8_t*>(s.data()), s.size(), true);
}
void WriteGlyphs(std::string_view s) {
    ScreenPutText(g_screen, reinterpret_cast<const uint8_t*>(s.data()), s.size(), false);
}
void WriteCells(const Cell* cells, size_t n) { ScreenPutCells(g_screen, cells, n); }
void PlaceCells(int x, int y, const Cell* cells, size_t n) { ScreenPlaceCells(g_screen, x, y, cells, n); }
void PlaceColumn(int x, int y1, int y2, Cell c) { ScreenPlaceColumn(g_screen, x, y1, y2, c); }
void CopySpans(const Cell (&from)[kRows][kCols], const CellSpan* spans, size_t n) {
    ScreenCopySpans(g_screen, from, spans, n);
}
// The number as cells in the current colours, ending at `end`: digits and
// a sign are never control characters, so they are made at once.
static Cell* IntCells(int64_t v, Cell* end) {
    Cell* p = end;
    // Negating as unsigned is defined even for the lowest int64_t, whose positive value does not
    // fit the signed type.
    uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
        *--p = Cell{static_cast<uint8_t>('0' + u % 10), g_screen.attr};
        u /= 10;
    } while (u != 0);
    if (v < 0) *--p = Cell{'-', g_screen.attr};
    return p;
}

void WriteInt(int64_t v) {
    // 20 cells hold the longest case, the lowest int64_t: 19 digits and a sign.
    Cell buf[20];
    const Cell* p = IntCells(v, buf + 20);
    ScreenPutCells(g_screen, p, static_cast<size_t>(buf + 20 - p));
}

void PlaceInt(int x, int y, int64_t v) {
    Cell buf[20];
    const Cell* p = IntCells(v, buf + 20);
    ScreenPlaceCells(g_screen, x, y, p, static_cast<size_t>(buf + 20 - p));
}
void WriteLn() {
    // Both are needed: the line feed alone would keep the column.
    ScreenPutChar(g_screen, '\r');
    ScreenPutChar(g_screen, '\n');
}
void Beep() { WriteChar('\a'); }

void PresentScreen() {
    // The frame is filled before the marks are reset, or the changes would be lost. With 5 beeps
    // counted and 3 presented, it carries 2.
    const Frame f{g_screen, g_screen.damagedRows, g_screen.beeps - g_screen.beepsPresented, g_screen.curX,
                  g_screen.curY};
    g_screen.damagedRows = 0;
    g_screen.beepsPresented = g_screen.beeps;
    g_host->Present(f);
}

}  // namespace ds
