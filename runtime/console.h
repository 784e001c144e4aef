// The console as the program draws on it and reads from it: colours, window,
// cursor, text output with the DOS console's control characters, key reads,
// line input and number reading. Output goes to the screen model; a key or
// line read first presents the screen through the host.
#pragma once
#include <cstdint>
#include <string_view>

#include "os/dos.h"
#include "runtime/numbers.h"
#include "runtime/screen_model.h"
#include "runtime/short_string.h"

namespace ds {

// Start colours light grey on black, the whole screen the window, no typed
// input left.
void ConsoleInit();
void ResetConsoleInput();
ScreenModel& Screen();

// A Color, plus kBlink; a background is kBlack..kLightGray.
void TextColor(int c);
void TextBackground(int c);
void ClrScr();
void GotoXY(int x, int y);
void Window(int x1, int y1, int x2, int y2);
int WhereX();
int WhereY();

void WriteText(std::string_view s);
inline void WriteText(const char* s) { WriteText(std::string_view(s)); }
inline void WriteText(const ShortString& s) { WriteText(s.View()); }
void WriteChar(uint8_t c);
// WriteChar `count` times.
void WriteChars(uint8_t c, int count);
// WriteText("\b \b") `count` times: the echo of that many typed characters erased.
void EraseBack(int count);
// Cells in their own colours (see ScreenPutCells).
void WriteCells(const Cell* cells, size_t n);
// The same at a screen position, without moving the cursor (see ScreenPlaceCells).
void PlaceCells(int x, int y, const Cell* cells, size_t n);
// One cell down a column, rows y1..y2, the same way.
void PlaceColumn(int x, int y1, int y2, Cell c);
// Runs of cells from an image of the screen, the same way (see ScreenCopySpans).
void CopySpans(const Cell (&from)[kRows][kCols], const CellSpan* spans, size_t n);
// Every byte as its glyph: control characters neither move, scroll nor beep.
void WriteGlyphs(std::string_view s);
void WriteInt(int64_t v);
// The same at a screen position, without moving the cursor (see ScreenPlaceCells).
void PlaceInt(int x, int y, int64_t v);
void WriteLn();
void Beep();

// Sends the screen to the terminal; every wait calls it first.
void PresentScreen();

// One byte of the DOS key stream: an extended key gives 0, then its scan code.
int ReadKey();

// Numbers as the field editor reads them from the typed line.
// Skips to the next token, typing a new line when the current one is used up.
// A malformed number gives 0 and leaves code 106 pending.
int32_t ReadNumber(NumberWidth w);
// Waits for a fresh Enter: what is left of an earlier typed line is dropped.
void WaitForEnter();
// Typed input still unread (for tests and the fuzzer).
std::string_view PendingInput();
void DropPendingInput();

}  // namespace ds
