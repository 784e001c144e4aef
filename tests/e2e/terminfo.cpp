// Kept apart from the rest of the harness: <term.h> defines a macro for
// every capability name.
#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <string>

#include "e2e/pty_terminal.h"

namespace ds::e2e {

namespace {

// One loaded entry per terminal name, kept for the whole run.
struct Entries {
    std::map<std::string, TERMINAL*> byName;
    // Frees each entry at exit, so a pointer from Load stays valid until then.
    ~Entries() {
        for (auto& [name, entry] : byName) del_curterm(entry);
    }
};

// Looks in the cache first and otherwise has setupterm read the entry. A name without one throws
// if mustExist is set and gives null if not; failures are not cached, so the next call tries
// again.
TERMINAL* Load(const std::string& term, bool mustExist) {
    static Entries entries;
    auto& loaded = entries.byName;
    if (auto it = loaded.find(term); it != loaded.end()) return it->second;
    static int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    TERMINAL* previous = cur_term;
    int err = 0;
    TERMINAL* entry = nullptr;
    // With a null err pointer setupterm would exit the process on failure; with this one it
    // returns ERR.
    if (setupterm(term.c_str(), devnull, &err) == OK) entry = cur_term;
    if (previous != nullptr || entry != nullptr) set_curterm(previous);
    if (entry == nullptr && mustExist) throw std::runtime_error("no terminfo entry for " + term);
    if (entry != nullptr) loaded[term] = entry;
    return entry;
}

template <typename F>
auto With(TERMINAL* entry, F f) {
    // tigetstr and tigetnum read from cur_term, so the entry is made current only while f runs.
    TERMINAL* previous = set_curterm(entry);
    auto result = f();
    set_curterm(previous);
    return result;
}

}  // namespace

bool HaveTerminfo(const std::string& term) { return Load(term, false) != nullptr; }

std::string Terminfo(const std::string& term, const char* capname) {
    TERMINAL* entry = Load(term, true);
    return With(entry, [&] {
        char* s = tigetstr(const_cast<char*>(capname));
        // Null means the capability is absent, -1 that the name is not a string capability; both
        // become an empty string.
        if (s == nullptr || s == reinterpret_cast<char*>(-1)) return std::string();
        return std::string(s);
    });
}

int TerminfoNumber(const std::string& term, const char* capname) {
    TERMINAL* entry = Load(term, true);
    return With(entry, [&] {
        int n = tigetnum(const_cast<char*>(capname));
        // Folds -2 (not a numeric capability) into -1 (absent).
        return n < 0 ? -1 : n;
    });
}

}  // namespace ds::e2e
