#include "support/golden.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "runtime/cp437.h"

namespace ds::testing {

std::string GoldenText(const ScreenModel& s) {
    std::string out = "text\n";
    for (const auto& row : s.cells) {
        for (const Cell& c : row) {
            char u[4];
            out.append(u, static_cast<size_t>(EncodeUtf8(Cp437Glyph(c.ch), u)));
        }
        out += '\n';
    }
    out += "colours\n";
    for (const auto& row : s.cells) {
        for (const Cell& c : row) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", c.attr);
            out += hex;
        }
        out += '\n';
    }
    return out;
}

std::string ReadGolden(const std::string& name) {
    std::ifstream in(std::string(DS_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace ds::testing
