// One run of a program on an emulated terminal, as every end-to-end suite
// starts it: the terminal and the launch, the wait at the record screen, the
// quit, and the terminal as the program must leave it.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/pty_terminal.h"

namespace ds::e2e {

struct TerminalSpec {
    std::string term = "xterm-256color";
    std::string locale = "C.UTF-8";  // the program's
    int rows = 25, cols = 80;
    bool utf8 = true;  // how the terminal decodes bytes
};

struct Program {
    explicit Program(const TerminalSpec& spec = {})
        : t(spec.rows, spec.cols, spec.utf8), term(spec.term), locale(spec.locale) {}
    // The terminal's name alone, the rest as it comes.
    explicit Program(std::string termName) : Program(TerminalSpec{.term = std::move(termName)}) {}

    PtyTerminal t;
    std::string term, locale;
    // How long a wait below lasts before it fails: long enough for a loaded
    // machine, and a passing wait returns at once.
    Millis patience{3000};

    // `exe` with `args`, the environment `env` added to the clean one, in `cwd`.
    void Start(const std::string& exe, std::vector<std::string> args, std::map<std::string, std::string> env = {},
               const std::string& cwd = "");
    // The header's "[n/count]" on row 4; {0, 0} when there is none.
    std::pair<int, int> Header() const;
    // The record screen is up, whole, showing entry `n` of `count`, and waits
    // at its prompt.
    bool WaitEntry(int n, int count);
    // A key string of the terminal's terminfo entry.
    std::string Key(const char* cap) const { return Terminfo(term, cap); }
    // Q, and the program ends with status 0.
    void Quit();
    // The terminal is back in its own modes: normal screen, cursor shown,
    // line discipline on.
    void ExpectRestored();
};

}  // namespace ds::e2e
