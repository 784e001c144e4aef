/*
 * Drives the text screen model through its free functions and compares cells, colours, cursor,
 * damage and beeps with worked-out results. Most tests build their own model with ScreenReset or
 * Marked(), so no state passes between them; the console test instead goes through an installed
 * host and the global Screen(). Rows and columns count from 1, and the cursor is set relative to
 * the window, but curX and curY are absolute and cells is indexed from 0 with the row first.
 * Column x of row y is therefore cells[y - 1][x - 1].
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "hosts/script/script_host.h"
#include "runtime/console.h"
#include "runtime/screen_model.h"

namespace ds {
namespace {

// A screen whose every cell tells where it is: row r holds 'A'+r-1 with
// attribute r, so a scroll shows up as letters one row off.
ScreenModel Marked() {
    ScreenModel s;
    ScreenReset(s, Attribute(kLightGray, kBlack));
    // Row 1 holds 'A' with attribute 1 and row 25 holds 'Y' with attribute 25, so no two rows look
    // alike in either half of a cell.
    for (int y = 1; y <= kRows; ++y)
        for (int x = 1; x <= kCols; ++x)
            s.cells[y - 1][x - 1] = Cell{static_cast<uint8_t>('A' + y - 1), static_cast<uint8_t>(y)};
    return s;
}

// Marked(), with window (x1, y1)-(x2, y2), the cursor at window-relative
// (x, y), yellow on blue, and nothing damaged.
ScreenModel MarkedAt(int x1, int y1, int x2, int y2, int x, int y) {
    ScreenModel s = Marked();
    ScreenSetWindow(s, x1, y1, x2, y2);
    // The window has to be set first: an accepted window puts the cursor in its top left corner,
    // and the move counts from that corner.
    ScreenGotoXY(s, x, y);
    s.attr = 0x1E;
    // Cleared last, so that damage from the set-up is not mixed with that of the writes under
    // test.
    s.damagedRows = 0;
    return s;
}

// Stops at the first zero byte, so text containing one cannot go through here. The cast keeps
// characters above 0x7F from turning negative.
void Put(ScreenModel& s, const char* text) {
    for (const char* p = text; *p; ++p) ScreenPutChar(s, static_cast<uint8_t>(*p));
}

// Text goes in a run at a time; the cells, the cursor, the damage and the
// beeps must be those of writing it byte by byte.
TEST(ScreenModel, TextInRunsEqualsTextByteByByte) {
    struct Case {
        int x1, y1, x2, y2;  // window
        int x, y;            // cursor, window-relative
        std::string text;
    };
    // From column 70 of row 25, 11 characters fill the row and the other 189 scroll the screen
    // three times. In the 21-column window 7 fit first, and the other 193 scroll it ten times,
    // more than its four rows.
    const std::string longLine(200, 'x');
    // The text with the zero byte needs its length of 11 given, or the string would end at the
    // zero. Its last literal is split because \xff would otherwise take the e as another hex
    // digit.
    const Case cases[] = {
        {1, 1, 80, 25, 1, 1, "plain"},
        {1, 1, 80, 25, 75, 3, "past the edge\r\nand on"},
        {1, 1, 80, 25, 70, 25, longLine},          // wraps and scrolls the screen
        {10, 5, 30, 8, 15, 4, longLine},          // wraps and scrolls the window
        {1, 1, 80, 25, 1, 1, std::string("a\ab\bc\0d\r\n\xff" "e", 11)},
        {5, 5, 5, 5, 1, 1, "one cell"},
    };
    for (const Case& c : cases) {
        for (bool controls : {true, false}) {
            // Both models are copies of one start, so a difference afterwards comes from the way
            // of writing.
            ScreenModel byByte = MarkedAt(c.x1, c.y1, c.x2, c.y2, c.x, c.y), inRuns = byByte;
            // Goes by the string's length and so reaches the zero byte too. With controls off,
            // codes such as CR are drawn as glyphs, which ScreenPutGlyph does for a single byte.
            for (char ch : c.text) {
                if (controls) ScreenPutChar(byByte, static_cast<uint8_t>(ch));
                else ScreenPutGlyph(byByte, static_cast<uint8_t>(ch));
            }
            ScreenPutText(inRuns, reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(), controls);
            SCOPED_TRACE(c.text.substr(0, 20) + (controls ? " with controls" : " as glyphs"));
            EXPECT_EQ(std::memcmp(inRuns.cells, byByte.cells, sizeof byByte.cells), 0);
            EXPECT_EQ(inRuns.curX, byByte.curX);
            EXPECT_EQ(inRuns.curY, byByte.curY);
            EXPECT_EQ(inRuns.damagedRows, byByte.damagedRows);
            EXPECT_EQ(inRuns.beeps, byByte.beeps);
        }
    }
}

// Erasing typed characters in one step leaves what "\b \b" for each does,
// the window's left edge and a window one column wide included.
TEST(ScreenModel, EraseBackEqualsBackspaceBlankBackspace) {
    struct Case {
        int x1, y1, x2, y2;  // window
        int x, y;            // cursor, window-relative
        size_t n;
    };
    // Erasing 30 from column 10 takes 9 steps to reach column 1; the other 21 blank column 1 again
    // and again. From column 80 of row 25 the first blank goes to column 79, so column 80 keeps
    // its letter and nothing scrolls.
    const Case cases[] = {
        {1, 1, 80, 25, 10, 3, 4},   // within the row
        {1, 1, 80, 25, 10, 3, 9},   // back to the left edge exactly
        {1, 1, 80, 25, 10, 3, 30},  // and on at the edge
        {1, 1, 80, 25, 1, 3, 2},    // from the edge
        {1, 1, 80, 25, 80, 25, 3},  // from the last cell
        {20, 5, 40, 9, 5, 2, 10},   // in a window
        {5, 5, 5, 7, 1, 3, 3},      // one column wide: each blank wraps and scrolls
        {1, 1, 80, 25, 10, 3, 0},
    };
    for (const Case& c : cases) {
        ScreenModel stepwise = MarkedAt(c.x1, c.y1, c.x2, c.y2, c.x, c.y), atOnce = stepwise;
        // The first backspace steps onto the character, the blank overwrites it and moves on, and
        // the second backspace returns. For n = 0 the loop does not run, so ScreenEraseBack must
        // change nothing either.
        for (size_t i = 0; i < c.n; ++i) Put(stepwise, "\b \b");
        ScreenEraseBack(atOnce, c.n);
        SCOPED_TRACE(testing::Message() << "cursor " << c.x << "," << c.y << " erase " << c.n);
        EXPECT_TRUE(atOnce == stepwise);
    }
}

// The wrap happens with the write to column 80 itself, not with the next character.
TEST(ScreenModel, WritingColumn80WrapsToNextRow) {
    ScreenModel s;
    ScreenReset(s, Attribute(kLightGray, kBlack));
    ScreenGotoXY(s, 80, 3);
    ScreenPutChar(s, 'X');
    EXPECT_EQ(s.cells[2][79].ch, 'X');
    EXPECT_EQ(s.curX, 1);
    EXPECT_EQ(s.curY, 4);
    EXPECT_EQ(s.cells[3][0].ch, ' ');  // the wrap writes nothing on the next row
}

TEST(ScreenModel, WritingColumn80OfRow25ScrollsTheWholeScreen) {
    ScreenModel s = Marked();
    ScreenSetBackground(s, kBlue);
    ScreenSetTextColor(s, kYellow);
    ScreenGotoXY(s, 80, 25);
    ScreenPutChar(s, 'Z');
    // After the scroll row y shows old row y + 1, letter and attribute both. Row 24 is checked
    // apart because its last cell holds the new character.
    for (int y = 1; y <= 23; ++y) {
        EXPECT_EQ(s.cells[y - 1][0].ch, 'A' + y) << "row " << y;
        EXPECT_EQ(s.cells[y - 1][79].attr, y + 1) << "row " << y;
    }
    EXPECT_EQ(s.cells[23][0].ch, 'A' + 24);  // old row 25 ...
    EXPECT_EQ(s.cells[23][79].ch, 'Z');      // ... with the character just written
    EXPECT_EQ(s.cells[23][79].attr, 0x1E);
    for (int x = 1; x <= kCols; ++x) {
        EXPECT_EQ(s.cells[24][x - 1].ch, ' ') << "col " << x;
        EXPECT_EQ(s.cells[24][x - 1].attr, 0x1E) << "col " << x;  // blanked in the current colours
    }
    EXPECT_EQ(s.curX, 1);
    EXPECT_EQ(s.curY, 25);
}

TEST(ScreenModel, LineFeedOnBottomRowScrollsOnlyTheWindow) {
    ScreenModel s = Marked();
    ScreenSetWindow(s, 10, 5, 20, 8);
    ScreenGotoXY(s, 11, 4);  // bottom-right cell of the window
    // No line feed is sent: filling the last cell wraps, and the wrap on the bottom row scrolls.
    ScreenPutChar(s, 'z');
    for (int y = 1; y <= kRows; ++y)
        for (int x = 1; x <= kCols; ++x) {
            uint8_t want;
            // Inside, rows 5 to 7 show the letter of the row below and row 8 is blank. The 'z'
            // went to (20, 8) and the scroll lifted it to (20, 7).
            bool inside = x >= 10 && x <= 20 && y >= 5 && y <= 8;
            if (!inside)
                want = static_cast<uint8_t>('A' + y - 1);
            else if (y < 8)
                want = static_cast<uint8_t>(x == 20 && y == 7 ? 'z' : 'A' + y);
            else
                want = ' ';
            ASSERT_EQ(s.cells[y - 1][x - 1].ch, want) << "col " << x << " row " << y;
        }
    EXPECT_EQ(s.curX, 10);
    EXPECT_EQ(s.curY, 8);
}

TEST(ScreenModel, WrapInsideWindowGoesToItsLeftEdge) {
    ScreenModel s = Marked();
    ScreenSetWindow(s, 30, 2, 33, 3);
    // Written from the window's top left corner, where setting the window left the cursor. Four
    // columns take "abcd" on row 2, and "ef" goes on at column 30 of row 3.
    Put(s, "abcdef");
    EXPECT_EQ(s.cells[1][29].ch, 'a');
    EXPECT_EQ(s.cells[1][32].ch, 'd');
    EXPECT_EQ(s.cells[2][29].ch, 'e');
    EXPECT_EQ(s.cells[2][30].ch, 'f');
    EXPECT_EQ(s.cells[1][33].ch, 'B');  // column 34 is outside and untouched
    EXPECT_EQ(s.curX, 32);
    EXPECT_EQ(s.curY, 3);
}

struct WindowCase {
    int x1, y1, x2, y2;
    bool accepted;
};

TEST(ScreenModel, WindowIsIgnoredUnlessItsCornersAreValid) {
    // Accepted corners satisfy 1 <= x1 <= x2 <= 80 and 1 <= y1 <= y2 <= 25, so a single cell is a
    // window but swapped corners are not. A refused call leaves both the old window and the cursor
    // alone.
    const WindowCase cases[] = {
        {1, 1, 80, 25, true},  {5, 5, 5, 5, true},     {0, 1, 80, 25, false}, {1, 0, 80, 25, false},
        {1, 1, 81, 25, false}, {1, 1, 80, 26, false},  {10, 5, 9, 8, false},  {10, 5, 20, 4, false},
        {-3, 2, 4, 5, false},  {80, 25, 80, 25, true},
    };
    for (const auto& c : cases) {
        ScreenModel s;
        ScreenReset(s, Attribute(kLightGray, kBlack));
        ScreenSetWindow(s, 2, 3, 70, 20);
        ScreenGotoXY(s, 4, 5);  // absolute (5, 7)
        ScreenSetWindow(s, c.x1, c.y1, c.x2, c.y2);
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
        if (c.accepted) {
            // The extra parentheses keep the commas in the braces from splitting the macro's
            // arguments.
            EXPECT_EQ((std::array{s.winX1, s.winY1, s.winX2, s.winY2}), (std::array{c.x1, c.y1, c.x2, c.y2}));
            EXPECT_EQ(s.curX, c.x1);
            EXPECT_EQ(s.curY, c.y1);
        } else {
            EXPECT_EQ((std::array{s.winX1, s.winY1, s.winX2, s.winY2}), (std::array{2, 3, 70, 20}));
            EXPECT_EQ(s.curX, 5);
            EXPECT_EQ(s.curY, 7);
        }
    }
}

struct MoveCase {
    int x, y;
    int wantX, wantY;  // absolute; the start (12, 6) when the move is ignored
};

TEST(ScreenModel, CursorMovesAreWindowRelativeAndIgnoredOutside) {
    // Window columns 10-20, rows 5-8: relative x 1-11, y 1-4. Start at relative (3, 2).
    const MoveCase cases[] = {
        {1, 1, 10, 5},  {11, 4, 20, 8}, {2, 3, 11, 7}, {25, 0, 12, 6}, {0, 1, 12, 6},
        {1, 0, 12, 6},  {12, 1, 12, 6}, {1, 5, 12, 6}, {-1, 2, 12, 6}, {80, 25, 12, 6},
    };
    for (const auto& c : cases) {
        ScreenModel s;
        ScreenReset(s, Attribute(kLightGray, kBlack));
        ScreenSetWindow(s, 10, 5, 20, 8);
        // Relative (3, 2) is absolute (12, 6), which no accepted move in the table reaches, so an
        // ignored move can be told from a clamped one.
        ScreenGotoXY(s, 3, 2);
        ScreenGotoXY(s, c.x, c.y);
        EXPECT_EQ(s.curX, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(s.curY, c.wantY) << c.x << "," << c.y;
    }
    // On the whole screen too: (25, 0) leaves the cursor where it was.
    ScreenModel s;
    ScreenReset(s, Attribute(kLightGray, kBlack));
    ScreenGotoXY(s, 7, 9);
    // Column 25 alone would be valid, but the bad row makes the whole move void; the column is not
    // set on its own.
    ScreenGotoXY(s, 25, 0);
    EXPECT_EQ(s.curX, 7);
    EXPECT_EQ(s.curY, 9);
}

TEST(ScreenModel, ConsoleReportsCursorRelativeToWindow) {
    ScriptHost host;
    // The host is installed before ConsoleInit and, being passed by pointer, has to live as long
    // as the console calls below.
    InstallHost(&host);
    ConsoleInit();
    Window(10, 5, 20, 8);
    GotoXY(2, 3);
    WriteText("ab");
    // Relative column 2 is absolute 11; two characters later the cursor is at 13, and 13 - 10 + 1
    // = 4.
    EXPECT_EQ(WhereX(), 4);
    EXPECT_EQ(WhereY(), 3);
    EXPECT_EQ(Screen().cells[6][10].ch, 'a');  // absolute column 11, row 7
    EXPECT_EQ(Screen().cells[6][11].ch, 'b');
}

TEST(ScreenModel, ClearWindowBlanksOnlyTheWindowInCurrentColours) {
    ScreenModel s = Marked();
    ScreenSetWindow(s, 10, 5, 20, 8);
    ScreenSetTextColor(s, kYellow);
    ScreenSetBackground(s, kRed);
    // Moves the cursor off the corner, so that finding it there at the end shows that the clear
    // took it back.
    ScreenGotoXY(s, 5, 3);
    ScreenClearWindow(s);
    for (int y = 1; y <= kRows; ++y)
        for (int x = 1; x <= kCols; ++x) {
            bool inside = x >= 10 && x <= 20 && y >= 5 && y <= 8;
            // 0x4E is red, 4, in the high half and yellow, 14, in the low half.
            Cell want = inside ? Cell{' ', 0x4E} : Cell{static_cast<uint8_t>('A' + y - 1), static_cast<uint8_t>(y)};
            ASSERT_EQ(s.cells[y - 1][x - 1].ch, want.ch) << "col " << x << " row " << y;
            ASSERT_EQ(s.cells[y - 1][x - 1].attr, want.attr) << "col " << x << " row " << y;
        }
    EXPECT_EQ(s.curX, 10);
    EXPECT_EQ(s.curY, 5);
}

struct ControlCase {
    const char* name;
    const char* text;  // written from absolute (15, 6) inside window 10-20 x 5-8
    int wantX, wantY;
    uint32_t beeps;
};

TEST(ScreenModel, ControlCharactersMoveTheCursorAndDrawNothing) {
    const ControlCase cases[] = {
        {"CR goes to the window's left edge", "\r", 10, 6, 0},
        {"LF goes down and keeps the column", "\n", 15, 7, 0},
        {"BS goes one left", "\b", 14, 6, 0},
        {"BS stops at the window's left edge", "\b\b\b\b\b\b\b\b", 10, 6, 0},
        {"BEL beeps in place", "\a\a", 15, 6, 2},
    };
    for (const auto& c : cases) {
        ScreenModel s = Marked();
        ScreenSetWindow(s, 10, 5, 20, 8);
        // Relative (6, 2) is absolute (15, 6). Of the eight backspaces five reach column 10 and
        // three have no effect.
        ScreenGotoXY(s, 6, 2);
        Put(s, c.text);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.curX, c.wantX);
        EXPECT_EQ(s.curY, c.wantY);
        EXPECT_EQ(s.beeps, c.beeps);
        for (int y = 1; y <= kRows; ++y)
            for (int x = 1; x <= kCols; ++x)
                ASSERT_EQ(s.cells[y - 1][x - 1].ch, 'A' + y - 1) << "col " << x << " row " << y;
    }
}

TEST(ScreenModel, LineFeedAtWindowBottomScrollsAndCarriageReturnDoesNot) {
    ScreenModel s = Marked();
    ScreenSetWindow(s, 10, 5, 20, 8);
    // Relative row 4 is the window's bottom row, absolute 8, where a line feed has to scroll.
    ScreenGotoXY(s, 4, 4);
    ScreenPutChar(s, '\r');
    EXPECT_EQ(s.cells[4][9].ch, 'E');  // nothing moved yet
    ScreenPutChar(s, '\n');
    EXPECT_EQ(s.cells[4][9].ch, 'F');
    EXPECT_EQ(s.cells[7][9].ch, ' ');
    EXPECT_EQ(s.curX, 10);
    EXPECT_EQ(s.curY, 8);
}

TEST(ScreenModel, OtherControlCodesShowAsCharacters) {
    ScreenModel s;
    ScreenReset(s, Attribute(kLightGray, kBlack));
    for (uint8_t c : {uint8_t{0}, uint8_t{9}, uint8_t{12}, uint8_t{26}, uint8_t{27}, uint8_t{255}})
        ScreenPutChar(s, c);
    // Each code takes one cell and moves on by one, a tab (9) and a form feed (12) included, so
    // six codes end at column 7.
    const uint8_t want[] = {0, 9, 12, 26, 27, 255};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s.cells[0][i].ch, want[i]) << i;
    EXPECT_EQ(s.curX, 7);
    EXPECT_EQ(s.beeps, 0u);
}

struct ColourCase {
    int textColor;
    int background;
    int wantFg, wantBg;
    bool wantBlink;
};

TEST(ScreenModel, ColourRules) {
    // The low four bits of the text colour give the foreground, and values from 16 up blink: 30 is
    // 14 blinking, and 256 is 0 blinking. The background keeps its low three bits, so 12 becomes
    // 4.
    const ColourCase cases[] = {
        {0, 0, 0, 0, false},    {7, 1, 7, 1, false},     {15, 7, 15, 7, false},  {16, 8, 0, 0, true},
        {17, 9, 1, 1, true},    {31, 15, 15, 7, true},   {30, 12, 14, 4, true},  {128, 255, 0, 7, true},
        {143, 16, 15, 0, true}, {255, 3, 15, 3, true},   {256, 1, 0, 1, true},
    };
    for (const auto& c : cases) {
        ScreenModel s;
        ScreenReset(s, Attribute(kLightGray, kBlack));
        ScreenSetTextColor(s, c.textColor);
        ScreenSetBackground(s, c.background);
        ScreenPutChar(s, 'x');
        uint8_t a = s.cells[0][0].attr;
        SCOPED_TRACE(::testing::Message() << "TextColor " << c.textColor << ", background " << c.background);
        EXPECT_EQ(Foreground(a), c.wantFg);
        EXPECT_EQ(Background(a), c.wantBg);
        EXPECT_EQ(Blinking(a), c.wantBlink);
    }
}

TEST(ScreenModel, ColourCallsKeepTheOtherHalf) {
    ScreenModel s;
    ScreenReset(s, Attribute(kLightGray, kBlack));
    // 20 is 16 + 4, blink and red; with brown, 6, as background the attribute is 0xE4.
    ScreenSetTextColor(s, 20);  // blinking red
    ScreenSetBackground(s, kBrown);
    EXPECT_EQ(s.attr, 0x80 | 0x60 | 4);
    ScreenSetTextColor(s, 9);  // not blinking any more, background kept
    EXPECT_EQ(s.attr, 0x69);
    // 10 keeps its low three bits, 2; its bit of value 8 is dropped and does not turn into blink.
    ScreenSetBackground(s, 10);  // foreground kept
    EXPECT_EQ(s.attr, 0x29);
}

}  // namespace
}  // namespace ds
