// Reading the program's screen off the emulated terminal: the entry the
// record screen shows, and the text-mode colour a cell's colour stands for.
#pragma once
#include <utility>

#include "e2e/pty_terminal.h"

namespace ds::e2e {

// The header's "[n/count]" on row 4, as numbers; {0, 0} when there is none.
std::pair<int, int> ShownEntry(const PtyTerminal& t);
// The record screen is up, whole, showing entry `n` of `count`, and waits at
// its prompt.
bool AtEntry(const PtyTerminal& t, int n, int count);

// The text-mode colour (0..15) nearest to what the terminal paints; -1 for
// the terminal's default colour. With `boldIsBright` (a terminal of eight
// colours), bold stands for the bright half.
int Vga(const CellColor& c, bool bold = false, bool boldIsBright = false);
// The same for a colour that must be one of the 16 palette entries: -2 when
// it is anything else.
int PaletteVga(const CellColor& c);

}  // namespace ds::e2e
