// A scripted host that keeps the screen as it stood at every key read (to act
// on the world before a chosen key, ScriptHost::BeforeKey).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "hosts/script/script_host.h"

namespace ds::testing {

class ProbeHost : public ScriptHost {
  public:
    ProbeHost() { KeepPresented(); }
    // The screen the program had presented when it asked for key i (0-based).
    std::vector<ScreenModel> atKey;

    int ReadKeyByte() override {
        atKey.push_back(lastPresented());
        return ScriptHost::ReadKeyByte();
    }
};

// "k/N" from the entry header on row 4, empty when there is none.
inline std::string EntryHeader(const ScreenModel& s) {
    std::string row = RowText(s, 4);
    size_t open = row.find('['), close = row.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return "";
    return row.substr(open + 1, close - open - 1);
}

// The eight date cells on row 5.
inline std::string ShownDate(const ScreenModel& s) { return RowText(s, 5, 14, 21); }

// The colours of the first `n` cells of row y, two hex digits each.
inline std::string AttrsOfRow(const ScreenModel& s, int y, size_t n) {
    std::string out;
    char hex[3];
    for (size_t x = 0; x < n; ++x) {
        std::snprintf(hex, sizeof hex, "%02X", s.cells[y - 1][x].attr);
        out += hex;
    }
    return out;
}

// True when some row of the screen holds `text`.
inline bool ScreenHas(const ScreenModel& s, const std::string& text) {
    for (int y = 1; y <= kRows; ++y)
        if (RowText(s, y).find(text) != std::string::npos) return true;
    return false;
}

}  // namespace ds::testing
