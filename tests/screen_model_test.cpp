#include <gtest/gtest.h>

#include "platform/screen_model.h"

namespace ds {
namespace {

TEST(ScreenModel, WritingColumn80WrapsToNextRow) {
    ScreenModel s;
    ScreenReset(s, 0x07);
    ScreenGotoXY(s, 80, 3);
    ScreenPutChar(s, 'X');
    EXPECT_EQ(s.cells[2][79].ch, 'X');
    EXPECT_EQ(s.curX, 1);
    EXPECT_EQ(s.curY, 4);
}

}  // namespace
}  // namespace ds
