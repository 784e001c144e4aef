// The colour-code line renderer, cell by cell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/profile.h"
#include "screen/help.h"
#include "support/probe_host.h"

namespace ds {
namespace {

using testing::AttrsOfRow;
using testing::ProbeHost;

// ---- The renderer -----------------------------------------------------------

struct RenderCase {
    const char* name;
    std::string line;
    std::string keys;                // typed at pauses
    std::vector<std::string> rows;   // from column 1 of row 1
    std::vector<std::string> attrs;  // two hex digits per cell of `rows`
    uint8_t after;                   // colours the line leaves
    int curX, curY;
    uint8_t blank = 0x07;            // a cell no line reached (80, 25)
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class RenderTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTest, CodesBecomeColoursPausesAndClears) {
    const RenderCase& c = GetParam();
    ProbeHost h;
    SelectProfile(kDosProfile);
    InstallHost(&h);
    ConsoleInit();  // light grey on black, screen clear, cursor top left
    h.SetKeys(c.keys);
    EXPECT_NO_THROW(ShowColorLine(ShortString(std::string_view(c.line))));
    EXPECT_EQ(h.keysLeft(), 0u);
    const ScreenModel& s = Screen();
    for (size_t i = 0; i < c.rows.size(); ++i) {
        int y = static_cast<int>(i) + 1;
        EXPECT_EQ(RowText(s, y, 1, static_cast<int>(c.rows[i].size())), c.rows[i]) << "row " << y;
        EXPECT_EQ(AttrsOfRow(s, y, c.rows[i].size()), c.attrs[i]) << "row " << y;
    }
    // Nothing beyond what was expected, and no code character shown.
    EXPECT_EQ(RowText(s, 1, static_cast<int>(c.rows[0].size()) + 1), std::string(80 - c.rows[0].size(), ' '));
    EXPECT_EQ(s.attr, c.after);
    EXPECT_EQ(s.curX, c.curX);
    EXPECT_EQ(s.curY, c.curY);
    EXPECT_EQ(s.cells[24][79].attr, c.blank);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RenderTest,
    ::testing::Values(
        RenderCase{"Plain", "Hello", "", {"Hello"}, {"0707070707"}, 0x07, 6, 1},
        RenderCase{"Empty", "", "", {""}, {""}, 0x07, 1, 1},
        // Backtick: background digit, then foreground digit.
        RenderCase{"PairYellowOnBlue", "`1EHi", "", {"Hi"}, {"1E1E"}, 0x1E, 3, 1},
        RenderCase{"PairLowerCaseHex", "`4cx", "", {"x"}, {"4C"}, 0x4C, 2, 1},
        RenderCase{"PairNonHexIsZero", "`xZx", "", {"x"}, {"00"}, 0x00, 2, 1},
        RenderCase{"PairBackgroundKeepsLowBits", "`9Fx", "", {"x"}, {"1F"}, 0x1F, 2, 1},
        RenderCase{"TwoBackticks", "`1E``Ea", "", {"a"}, {"0E"}, 0x0E, 2, 1},
        // Bar: 00-15 foreground, 16-31 background mod 8, anything else nothing.
        RenderCase{"BarForegroundAndBackground", "|04a|20b|15c", "", {"abc"}, {"04444F"}, 0x4F, 4, 1},
        RenderCase{"BarHighBackgrounds", "|17a|24b|31c", "", {"abc"}, {"170777"}, 0x77, 4, 1},
        RenderCase{"BarNoEffect", "|04|32a|aba|7xa|-1a", "", {"aaaa"}, {"04040404"}, 0x04, 5, 1},
        // Tilde: SC clears in the current background, other pairs do nothing.
        RenderCase{"TildeOtherPairs", "~SXa~xyb", "", {"ab"}, {"0707"}, 0x07, 3, 1},
        RenderCase{"ClearScreen", "`1Exx~SCy", "", {"y  "}, {"1E1E1E"}, 0x1E, 2, 1, 0x1E},
        RenderCase{"ClearScreenAnyCase", "`2Axx~sCy", "", {"y  "}, {"2A2A2A"}, 0x2A, 2, 1, 0x2A},
        // Pause: the prompt in its own colours, the typed line echoed, then
        // light grey on black on the row below.
        RenderCase{"Pause", "`1Ea~SPb", "xy\r", {"a[PAUSE]xy", "b"}, {"1E010909090909010707", "07"}, 0x07, 2, 2},
        RenderCase{"PauseLowerCase", "a~spb", "\r", {"a[PAUSE]", "b"}, {"0701090909090901", "07"}, 0x07, 2, 2},
        RenderCase{"PauseMixedCase", "a~Sp", "\r", {"a[PAUSE]", ""}, {"0701090909090901", ""}, 0x07, 1, 2},
        // Cut off at the end of the line: the missing characters count as
        // absent (digit 0 for a pair, no match for the others).
        RenderCase{"CutBacktickAlone", "ab`", "", {"ab"}, {"0707"}, 0x00, 3, 1},
        RenderCase{"CutBacktickAfterColour", "`1Eab`", "", {"ab"}, {"1E1E"}, 0x00, 3, 1},
        RenderCase{"CutBacktickOneChar", "ab`1", "", {"ab"}, {"0707"}, 0x10, 3, 1},
        RenderCase{"CutBar", "ab|1", "", {"ab"}, {"0707"}, 0x07, 3, 1},
        RenderCase{"CutBarAlone", "|", "", {""}, {""}, 0x07, 1, 1},
        RenderCase{"CutTildeNoPause", "ab~S", "", {"ab"}, {"0707"}, 0x07, 3, 1},
        RenderCase{"CutTildeAlone", "ab~", "", {"ab"}, {"0707"}, 0x07, 3, 1}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ds
