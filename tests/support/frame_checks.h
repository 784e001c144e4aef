// What start-up draws, checked cell for cell: the banner on rows 1 to 3 and
// the frame's lines on rows 4 to 24, in their colours.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hosts/script/script_host.h"
#include "os/dos.h"
#include "runtime/screen_model.h"

namespace ds::testing {

constexpr uint8_t kBlueBlank = Attribute(kLightGray, kBlue);  // what the start-up clear leaves
constexpr uint8_t kFrame = Attribute(kLightBlue, kBlue);
constexpr uint8_t kTitle = Attribute(kLightGreen, kBlue);

inline std::string Pad(const std::string& s) { return s + std::string(kCols - s.size(), ' '); }

// Rows 1 to 3 as the banner draws them, cell for cell.
inline void ExpectBanner(const ScreenModel& s) {
    const std::string title = "Merovale History Editor v1.0";
    for (int x = 1; x <= kCols; ++x) {
        uint8_t top = x == 1 ? 0xDA : x == 80 ? 0xBF : 0xC4;
        uint8_t bottom = x == 1 ? 0xC0 : x == 80 ? 0xD9 : 0xC4;
        EXPECT_EQ(s.cells[0][x - 1].ch, top) << "row 1 col " << x;
        EXPECT_EQ(s.cells[0][x - 1].attr, kFrame) << "row 1 col " << x;
        EXPECT_EQ(s.cells[2][x - 1].ch, bottom) << "row 3 col " << x;
        EXPECT_EQ(s.cells[2][x - 1].attr, kFrame) << "row 3 col " << x;
        bool side = x == 1 || x == 80;
        EXPECT_EQ(s.cells[1][x - 1].attr, side ? kFrame : kTitle) << "row 2 col " << x;
    }
    // 25 blanks, the title from column 27, 25 blanks, between the two bars.
    const std::string bar = "\xB3", blanks(25, ' ');
    EXPECT_EQ(RowText(s, 2), bar + blanks + title + blanks + bar);
}

// Rows 4 to 24 as the frame draws them; only the cells the frame owns.
inline void ExpectFrameLines(const ScreenModel& s, bool withTopLine = true) {
    for (int x = 1; x <= kCols; ++x) {
        uint8_t top = x == 1 ? 0xDA : x == 80 ? 0xBF : 0xC4;
        uint8_t bottom = x == 1 ? 0xC0 : x == 80 ? 0xD9 : 0xC4;
        if (withTopLine) {
            EXPECT_EQ(s.cells[3][x - 1].ch, top) << "row 4 col " << x;
            EXPECT_EQ(s.cells[3][x - 1].attr, kFrame) << "row 4 col " << x;
        }
        EXPECT_EQ(s.cells[23][x - 1].ch, bottom) << "row 24 col " << x;
        EXPECT_EQ(s.cells[23][x - 1].attr, kFrame) << "row 24 col " << x;
    }
    for (int y = 5; y <= 23; ++y)
        for (int x : {1, 40, 80}) {
            EXPECT_EQ(s.cells[y - 1][x - 1].ch, 0xB3) << "row " << y << " col " << x;
            EXPECT_EQ(s.cells[y - 1][x - 1].attr, kFrame) << "row " << y << " col " << x;
        }
}

}  // namespace ds::testing
