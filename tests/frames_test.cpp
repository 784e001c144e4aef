// The banner and the frame on their own, as start-up draws them.
#include <gtest/gtest.h>

#include "hosts/script/script_host.h"
#include "runtime/console.h"
#include "screen/frames.h"
#include "support/frame_checks.h"

namespace ds {
namespace {

using testing::ExpectBanner;
using testing::ExpectFrameLines;
using testing::kBlueBlank;

// The frame on its own, every cell of the screen, as start-up draws it.
TEST(Frame, BannerAndFrameCellForCell) {
    ScriptHost host;
    InstallHost(&host);
    ConsoleInit();
    TextBackground(kBlue);
    ClrScr();
    DrawBanner();
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 5);
    DrawMainFrame("Left", "Right");
    const ScreenModel& s = Screen();
    ExpectBanner(s);
    ExpectFrameLines(s);
    for (int y = 5; y <= 23; ++y)
        for (int x = 1; x <= kCols; ++x) {
            if (x == 1 || x == 40 || x == 80) continue;
            ASSERT_EQ(s.cells[y - 1][x - 1].ch, ' ') << x << "," << y;
            ASSERT_EQ(s.cells[y - 1][x - 1].attr, kBlueBlank) << x << "," << y;
        }
    // "Left, Right" is 11 characters: 33 blanks in front, 34 behind, then the two cleared cells.
    EXPECT_EQ(RowText(s, 25), std::string(33, ' ') + "Left, Right" + std::string(36, ' '));
    for (int x = 1; x <= kCols; ++x) EXPECT_EQ(s.cells[24][x - 1].attr, kBlueBlank) << x;
    EXPECT_EQ(WhereX(), 79);
    EXPECT_EQ(WhereY(), 25);
    EXPECT_EQ(Foreground(s.attr), kLightGray);
    EXPECT_EQ(Background(s.attr), kBlue);
}

}  // namespace
}  // namespace ds
