// The terminals the end-to-end tests run on, and the traffic figures with them.
#pragma once
#include <cstring>
#include <ostream>

namespace ds::e2e {

struct TermCase {
    const char* term;
    const char* locale;
};
inline constexpr TermCase kTerms[] = {
    {"xterm-256color", "C.UTF-8"}, {"screen-256color", "C.UTF-8"}, {"linux", "C.UTF-8"},
    {"xterm", "C.UTF-8"},          {"tmux-256color", "C.UTF-8"},   {"vt100", "C.UTF-8"},
    {"xterm-256color", "C"},       {"linux", "C"},
};

inline void PrintTo(const TermCase& c, std::ostream* os) { *os << "TERM=" << c.term << " LANG=" << c.locale; }

inline bool Utf8(const TermCase& c) { return std::strstr(c.locale, "UTF-8") != nullptr; }

}  // namespace ds::e2e
