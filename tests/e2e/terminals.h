// The terminals the end-to-end suites run the program on, and the fixture
// that runs a test on each of them.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>

#include "e2e/pty_terminal.h"

namespace ds::e2e {

struct TermCase {
    const char* term;
    const char* locale;
};
inline const TermCase kTerms[] = {
    {"xterm-256color", "C.UTF-8"}, {"screen-256color", "C.UTF-8"}, {"linux", "C.UTF-8"},
    {"xterm", "C.UTF-8"},          {"tmux-256color", "C.UTF-8"},   {"vt100", "C.UTF-8"},
    {"xterm-256color", "C"},       {"linux", "C"},
};

inline void PrintTo(const TermCase& c, std::ostream* os) { *os << "TERM=" << c.term << " LANG=" << c.locale; }

// A test name's part: "xterm_256color_C_UTF_8".
inline std::string TermName(const TermCase& c) {
    std::string n = std::string(c.term) + "_" + c.locale;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

inline bool Utf8(const TermCase& c) { return std::strstr(c.locale, "UTF-8") != nullptr; }

// TEST_P(OnEveryTerminal, ...) runs on every terminal of kTerms this machine
// has a terminfo entry for, and is skipped on the others.
class OnEveryTerminal : public ::testing::TestWithParam<TermCase> {
  protected:
    void SetUp() override {
        if (!HaveTerminfo(GetParam().term)) GTEST_SKIP() << "no terminfo entry for " << GetParam().term;
    }
};

}  // namespace ds::e2e
