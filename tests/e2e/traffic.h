// Counting what the program sends its terminal: a run on a pseudo-terminal
// where each step returns the bytes it cost, and a full repaint of the same
// screen can be forced for comparison.
#pragma once
#include <cstdint>
#include <string>

#include "e2e/pty_terminal.h"
#include "e2e/terminals.h"

namespace ds::e2e {

class TrafficRun {
  public:
    explicit TrafficRun(TermCase tc = kTerms[0]);

    // Starts the program on the board and waits for entry 1 of `count`;
    // returns the bytes of everything up to that first screen.
    uint64_t Start(const std::string& exe, const std::string& boardDir, int count);
    // Sends `keys` and waits for output to settle; returns the bytes sent back.
    uint64_t Keys(const std::string& keys);
    // Resizes the window away and back: the program redraws every cell of the
    // screen it shows. Returns the bytes of the redraw back at 80x25.
    uint64_t FullRepaint();
    // The record screen shows entry `n` of `count` and waits at its prompt.
    bool AtEntry(int n, int count) const;
    std::string Key(const char* cap) const { return Terminfo(tc_.term, cap); }

    PtyTerminal& terminal() { return t_; }

  private:
    uint64_t Settle(uint64_t mark);
    TermCase tc_;
    PtyTerminal t_;
};

}  // namespace ds::e2e
