/*
 * Writes the demo board with demo::WriteDemoBoard into a temporary directory, checks the bytes of
 * its config, history and help files, and then runs the editor on it with scripted keys to see
 * that the same files work on screen. Each DemoDir is a fresh board. The file tests decode the
 * bytes with small helpers of their own, while the screen tests go through RunSession and read the
 * final ScreenModel. RunDemo changes the current directory and one test sets an environment
 * variable; both belong to the whole process and are put back after the session.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/script/script_host.h"
#include "runtime/profile.h"
#include "support/fixtures.h"
#include "data/demo_board.h"

namespace ds {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// A freshly written demo board and the paths of its three files. A test that has one can rely on
// the write having succeeded.
struct DemoDir {
    // Must stay ahead of root, whose initializer calls tmp.path(): members are initialized in the
    // order they are declared.
    TempDir tmp;
    std::string root = tmp.path() + "/demo";
    DemoDir() {
        std::string error;
        // Throws because gtest's ASSERT macros cannot be used in a constructor; the exception
        // makes the test fail before it touches a file.
        if (!demo::WriteDemoBoard(root, &error)) throw std::runtime_error(error);
    }
    std::string config() const { return root + "/BOARD/CONFIG.MV"; }
    std::string history() const { return root + "/BOARD/DATA/HISTORY.DAT"; }
    std::string help() const { return root + "/HELP.DAT"; }
};

std::vector<HistoryRecord> ReadHistory(const std::string& file) {
    std::vector<uint8_t> b = ReadBytes(file);
    // The division rounds down, so bytes after the last whole record are ignored; the exact file
    // size is checked in the test below.
    std::vector<HistoryRecord> rs(b.size() / sizeof(HistoryRecord));
    std::memcpy(rs.data(), b.data(), rs.size() * sizeof(HistoryRecord));
    return rs;
}

TEST(DemoBoard, WritesTheThreeFilesWithTheirSizes) {
    DemoDir d;
    EXPECT_EQ(ReadBytes(d.config()).size(), kConfigRecordSize);
    EXPECT_EQ(ReadBytes(d.history()).size(), 120u * kHistoryRecordSize);
    EXPECT_GT(ReadBytes(d.help()).size(), 1000u);
}

TEST(DemoBoard, ConfigNamesTheDataDirectoryByAbsolutePathWithBackslashes) {
    DemoDir d;
    std::vector<uint8_t> b = ReadBytes(d.config());
    ConfigRecord c;
    std::memcpy(c.bytes, b.data(), kConfigRecordSize);
    std::string dir(ConfigText(c, kHistoryDirOffset).View());
    // The path is made absolute and normalized before the slashes are turned, so /tmp/x/demo
    // becomes \tmp\x\demo\BOARD\DATA.
    std::string expected = std::filesystem::absolute(d.root).lexically_normal().string() + "/BOARD/DATA";
    for (char& ch : expected)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(dir, expected);
    EXPECT_EQ(std::string(ConfigText(c, kFooterText1Offset).View()), demo::kFooter1);
    EXPECT_EQ(std::string(ConfigText(c, kFooterText2Offset).View()), demo::kFooter2);
}

TEST(DemoBoard, BoardPathRefusesWhatCannotBeWritten) {
    // A slash at the end is dropped.
    EXPECT_EQ(demo::BoardPath("/srv/bbs/DATA/"), "\\srv\\bbs\\DATA");
    // A backslash inside a name would read as a separator on the board, so the path is refused
    // with an empty string.
    EXPECT_EQ(demo::BoardPath("/srv/a\\b"), "");
    // The longest path that fits: 1 + 242 characters, and 12 more for \HISTORY.DAT, make exactly
    // 255.
    EXPECT_EQ(demo::BoardPath("/" + std::string(242, 'x')), "\\" + std::string(242, 'x'));
    EXPECT_EQ(demo::BoardPath("/" + std::string(243, 'x')), "");  // the history path would pass 255
}

// Turns the record's MM/DD/YY text into a day number, so that dates can be subtracted across month
// and year ends. It uses EXPECT, since ASSERT works only in functions that return void.
std::chrono::sys_days ParseDate(const HistoryRecord& r) {
    std::string s(r.DateChars, r.DateLen);
    EXPECT_EQ(s.size(), 8u);
    EXPECT_EQ(s[2], '/');
    EXPECT_EQ(s[5], '/');
    unsigned m = static_cast<unsigned>(std::stoi(s.substr(0, 2))), dd = static_cast<unsigned>(std::stoi(s.substr(3, 2)));
    int y = std::stoi(s.substr(6, 2));
    // Two-digit years below 50 fall in the 2000s and the others in the 1900s: 03 gives 1900 + 103
    // = 2003, 97 gives 1997.
    std::chrono::year_month_day ymd{std::chrono::year(1900 + (y < 50 ? y + 100 : y)),
                                    std::chrono::month(m), std::chrono::day(dd)};
    EXPECT_TRUE(ymd.ok()) << s;
    return std::chrono::sys_days(ymd);
}

TEST(DemoBoard, HistoryHoldsConsecutiveDaysWithPlausibleCounts) {
    DemoDir d;
    std::vector<HistoryRecord> days = ReadHistory(d.history());
    ASSERT_EQ(days.size(), 120u);
    // Each day must follow the one before by exactly one, which rules out gaps, repeats and wrong
    // order together.
    for (size_t i = 1; i < days.size(); ++i)
        EXPECT_EQ(ParseDate(days[i]) - ParseDate(days[i - 1]), std::chrono::days(1)) << "day " << i;

    // Calls per speed, summed over all the days; a single day need not use every speed.
    uint64_t slot[26] = {};
    bool tail = false;
    for (const HistoryRecord& r : days) {
        unsigned sum = 0;
        for (int s = 0; s < 26; ++s) {
            slot[s] += r.SpeedCalls[s];
            sum += r.SpeedCalls[s];
        }
        // Copies: the record is packed, and the checks take their arguments by reference.
        const unsigned calls = r.Calls, active = r.Active, downloads = r.Downloads, uploads = r.Uploads;
        // Held in 64 bits, like the products they are compared with below.
        const int64_t uk = r.Uk, dk = r.Dk;
        EXPECT_EQ(sum, calls) << "every call has a speed";
        EXPECT_GE(calls, 8u);
        EXPECT_LE(active, 1440u) << "a day has 1440 minutes";
        // At least one active minute for each call.
        EXPECT_GE(active, calls);
        EXPECT_LE(unsigned{r.NewUsers}, calls);
        EXPECT_LE(unsigned{r.CritErr}, 2u);
        EXPECT_GT(r.PubPost + r.PrivPost, 0);
        EXPECT_GT(downloads, 0u);
        EXPECT_GE(dk, int64_t{downloads} * 30);
        EXPECT_GE(uk, int64_t{uploads} * 20);
        // Stays true once a single tail byte of some day is not zero.
        for (uint8_t b : r.TailBytes) tail = tail || b != 0;
    }
    // Slots 0 to 21 must each be used at least once; the last four need only one call between
    // them.
    for (int s = 0; s < 22; ++s) EXPECT_GT(slot[s], 0u) << "slot " << s << " never used";
    EXPECT_GT(slot[22] + slot[23] + slot[24] + slot[25], 0u);
    EXPECT_TRUE(tail);
    uint64_t fast = 0;
    for (int s = 9; s <= 17; ++s) fast += slot[s];  // 14400 to 33600
    // With 10 calls at 300 bps, the nine fast slots together would need more than 200.
    EXPECT_GT(fast, 20 * slot[1]) << "300 bps is rare next to the fast modems";
    EXPECT_GT(slot[17], slot[1]);
    EXPECT_GT(slot[15], slot[4]);
}

TEST(DemoBoard, SameBytesEveryTimeAndARerunRewritesTheFiles) {
    // Two boards in different directories. Their config files are not compared, because each holds
    // the absolute path of its own data directory.
    DemoDir a, b;
    EXPECT_EQ(ReadBytes(a.history()), ReadBytes(b.history()));
    EXPECT_EQ(ReadBytes(a.help()), ReadBytes(b.help()));
    // Taken before the files are spoiled, to compare with after the rerun. Here config can be
    // compared too, as the root stays the same.
    std::vector<uint8_t> history = ReadBytes(a.history()), help = ReadBytes(a.help()), config = ReadBytes(a.config());

    testing::WriteBytes(a.history(), std::vector<uint8_t>(20000, 0xEE));
    testing::WriteBytes(a.help(), {'x'});
    testing::WriteBytes(a.config(), std::vector<uint8_t>(9000, 1));
    std::string error;
    ASSERT_TRUE(demo::WriteDemoBoard(a.root, &error)) << error;
    EXPECT_EQ(ReadBytes(a.history()), history);
    EXPECT_EQ(ReadBytes(a.help()), help);
    EXPECT_EQ(ReadBytes(a.config()), config);
}

// The pages as the help viewer reads them.
struct HelpPage {
    // The first line of the page, which carries its [page N] mark.
    std::string header;
    // The lines after the header, up to the line starting with @, which is not kept.
    std::vector<std::string> text;
};

// Printable width of a line once its colour, clear and pause codes are taken out.
size_t VisibleWidth(const std::string& line) {
    size_t n = 0;
    for (size_t i = 0; i < line.size();) {
        char c = line[i];
        if (c == '`' || c == '|' || c == '~') {
            // A code is its mark and the two characters after it, so ~SP has width 0. A code cut
            // short by the line end just ends the loop.
            i += 3;
        } else {
            ++n;
            ++i;
        }
    }
    return n;
}

// A line as the help viewer shows it: colour, clear and pause codes taken out.
std::string Visible(const std::string& line) {
    // Skips codes by the same rule as VisibleWidth, so the length of the result equals that width;
    // the two have to change together.
    std::string out;
    for (size_t i = 0; i < line.size();) {
        char c = line[i];
        if (c == '`' || c == '|' || c == '~') {
            i += 3;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The columns where a table row's cells start: after the indent, and after
// each run of two or more blanks.
std::vector<size_t> CellStarts(const std::string& row) {
    // Positions count from 0. In "  a b  c" the cells start at 2 and 7: the single blank before b
    // does not open a new cell. The test for the first non-blank also catches a row indented by
    // only one blank.
    std::vector<size_t> at;
    for (size_t i = 0; i < row.size(); ++i)
        if (row[i] != ' ' && (i == 0 || (i >= 2 && row[i - 1] == ' ' && row[i - 2] == ' ') ||
                              (i == row.find_first_not_of(' '))))
            at.push_back(i);
    return at;
}

TEST(DemoBoard, HelpTableOfMovesLinesUp) {
    DemoDir d;
    std::vector<uint8_t> b = ReadBytes(d.help());
    std::string all(b.begin(), b.end());
    std::vector<std::vector<size_t>> columns;
    std::vector<std::string> shown;
    // One phrase from each of three table rows, used to find the row in the file.
    for (const char* cell : {"the next day", "ten days on", "the first day"}) {
        size_t at = all.find(cell);
        ASSERT_NE(at, std::string::npos) << cell;
        // Widens the match to its whole line, from behind the CR LF before it to the one after it.
        size_t start = all.rfind("\r\n", at) + 2, end = all.find("\r\n", at);
        // The codes are removed first, since they take up bytes in the file but no columns on
        // screen.
        shown.push_back(Visible(all.substr(start, end - start)));
        columns.push_back(CellStarts(shown.back()));
    }
    ASSERT_EQ(columns[0].size(), 4u) << shown[0];
    // Equal lists mean the same number of cells as well as the same columns.
    for (size_t r = 1; r < columns.size(); ++r) EXPECT_EQ(columns[r], columns[0]) << shown[0] << "\n" << shown[r];
}

TEST(DemoBoard, HelpFileIsPagesOfCrLfLines) {
    DemoDir d;
    std::vector<uint8_t> b = ReadBytes(d.help());
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < b.size(); ++i) {
        if (b[i] == '\r') {
            // The line end has to be the pair CR LF; the extra step below passes over the LF.
            ASSERT_TRUE(i + 1 < b.size() && b[i + 1] == '\n') << "CR without LF at byte " << i;
            lines.push_back(cur);
            cur.clear();
            ++i;
        } else {
            // Tested ahead of the control bytes, which would also catch LF but with a less exact
            // message.
            ASSERT_NE(b[i], '\n') << "LF without CR at byte " << i;
            // The bytes are unsigned, so characters from 0x80 up pass.
            ASSERT_GE(b[i], 0x20) << "control byte " << int(b[i]) << " at " << i;
            cur.push_back(static_cast<char>(b[i]));
        }
    }
    ASSERT_TRUE(cur.empty()) << "the last line has no line end";

    std::vector<HelpPage> pages;
    for (size_t i = 0; i < lines.size();) {
        HelpPage p;
        // A page is a header, at least one text line, and then everything up to a line that starts
        // with @. An empty line belongs to the text.
        p.header = lines[i++];
        ASSERT_LT(i, lines.size()) << "a header with no text";
        p.text.push_back(lines[i++]);  // shown even if it starts with @
        while (i < lines.size() && (lines[i].empty() || lines[i][0] != '@')) p.text.push_back(lines[i++]);
        // The last page needs its separator too; running out of lines is an error.
        ASSERT_LT(i, lines.size()) << "page '" << p.header << "' has no @ separator";
        ++i;
        pages.push_back(p);
    }
    ASSERT_EQ(pages.size(), 4u);
    for (size_t k = 0; k < pages.size(); ++k) {
        // Finding the mark at position 0 means the header starts with it; pages are numbered from
        // 1.
        EXPECT_EQ(pages[k].header.rfind("[page " + std::to_string(k + 1) + "]", 0), 0u) << pages[k].header;
        EXPECT_EQ(pages[k].text.back(), "~SP") << "page " << k + 1 << " must wait before the next";
        for (const std::string& l : pages[k].text) {
            // The limit of 255 counts the codes, the limit of 79 only what is shown.
            EXPECT_LE(l.size(), 255u);
            EXPECT_LE(VisibleWidth(l), 79u) << l;
        }
    }
}

// Runs the program on the demo board from DIR, where HELP.DAT is.
SessionResult RunDemo(const DemoDir& d, const std::string& keys) {
    // BOARD is a relative path and has to resolve inside the demo root. The directory is restored
    // before returning, so later tests start from where they were.
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(d.root);
    ScriptHost host;
    host.SetKeys(keys);
    // The tests expect status -1 from a session whose keys run out without quitting; the screen is
    // then what the editor last showed.
    SessionResult r = RunSession(kDosProfile, "BOARD", host);
    std::filesystem::current_path(before);
    return r;
}

std::string ScreenText(const ScreenModel& s) {
    std::string t;
    // Rows count from 1 here. The line break after each row means a phrase split over two rows is
    // not found in the text.
    for (int y = 1; y <= kRows; ++y) t += RowText(s, y) + "\n";
    return t;
}

TEST(DemoBoard, TheEditorOpensTheBoardOnItsFirstDay) {
    DemoDir d;
    SessionResult r = RunDemo(d, "");
    ASSERT_EQ(r.status, -1) << r.message;
    EXPECT_NE(RowText(r.screen, 4).find("[1/120]"), std::string::npos);
    // Columns 14 to 21 are the eight characters of the date.
    EXPECT_EQ(RowText(r.screen, 5, 14, 21), "10/15/97");
    EXPECT_NE(RowText(r.screen, 25).find(std::string(demo::kFooter1) + ", " + demo::kFooter2), std::string::npos);
    // A new session on the same files, which starts at the first day again.
    SessionResult end = RunDemo(d, testing::kEnd);
    EXPECT_NE(RowText(end.screen, 4).find("[120/120]"), std::string::npos);
    // 120 days from 10/15/97: 17 in October, 30, 31 and 31 in the next three months, and 11 in
    // February.
    EXPECT_EQ(RowText(end.screen, 5, 14, 21), "02/11/98");
}

TEST(DemoBoard, OpensThroughADriveLetterAndAnotherCase) {
    DemoDir d;
    // Makes drive Q: stand for the temporary directory, so q:\demo\board has to reach demo/BOARD
    // there in spite of the lower case.
    setenv("DAYSTATS_DRIVE_Q", d.tmp.path().c_str(), 1);
    ScriptHost host;
    SessionResult r = RunSession(kDosProfile, "q:\\demo\\board", host);
    // Comes before the ASSERT, which would leave the test on failure with the variable still set.
    // The second session also needs it gone.
    unsetenv("DAYSTATS_DRIVE_Q");
    ASSERT_EQ(r.status, -1) << r.message;
    EXPECT_NE(RowText(r.screen, 4).find("[1/120]"), std::string::npos);

    ScriptHost unset;
    // The directory names match the disk exactly this time, so the missing drive alone must cause
    // the refusal.
    SessionResult none = RunSession(kDosProfile, "Q:\\demo\\BOARD", unset);
    EXPECT_EQ(none.status, 1) << "no drive Q: the usage text";
}

TEST(DemoBoard, HelpShowsEveryPageAndDescribesTheKeysAndFiles) {
    DemoDir d;
    // Pages after the first clear the screen; their title must still be on row 1.
    const char* titles[4] = {nullptr, " Field keys", " Jump, insert, delete", " Where the files"};
    std::string all;
    for (int k = 0; k < 4; ++k) {
        // F1 opens the first page and each Enter turns one, so k = 2 shows page 3. Every page gets
        // a session of its own.
        SessionResult r = RunDemo(d, testing::kF1 + std::string(k, '\r'));
        ASSERT_EQ(r.status, -1) << r.message;
        std::string text = ScreenText(r.screen);
        EXPECT_NE(text.find("[PAUSE]"), std::string::npos) << "page " << k + 1 << ":\n" << text;
        // None of the code marks may reach the screen; this is why the help has to name them in
        // words, such as backquote and tilde.
        for (char code : {'`', '|', '~'}) EXPECT_EQ(text.find(code), std::string::npos) << "page " << k + 1 << ":\n" << text;
        // The cells array counts from 0, so this is row 1, column 1, the corner of the banner.
        if (k == 0)
            EXPECT_EQ(r.screen.cells[0][0].ch, 0xDA) << "the first page scrolled the banner away";
        else
            EXPECT_EQ(RowText(r.screen, 1).rfind(titles[k], 0), 0u) << "page " << k + 1 << ":\n" << text;
        all += text;
    }
    // Searched in the four screens joined together, so a phrase may be on whichever page describes
    // it.
    for (const char* want : {"Min Active", "Calls", "New Users", "Public Post", "Private Post", "Netmail Post",
                             "Error", "Uploads", "Downloads", "Upload K", "Download K", "backquote", "tilde Local",
                             "! 300", "@ 1200", "# 1275", "$ 2400", "% 4800", "^ 7200", "& 9600", "* 12000",
                             "( 14400", ") 16800", "- 19200", "= 21600", "_ 24000", "+ 26400", "{ 28800",
                             "} 31200", "; 33600", ": 38400", ", 57600", ". 64000", "/ 115200", "Right or ]",
                             "Left or [", "Up or PgUp", "Down or PgDn", "Home", "End", "F1", "Jump to entry",
                             "Insert entry", "Delete entry", "OS Shell", "Quit program", "COMSPEC", "SHELL",
                             "Unable to load COMMAND.COM", "CONFIG.MV", "HISTORY.DAT", "HELP.DAT",
                             "DAYSTATS_DRIVE_X", "daystats-os2", "current directory"})
        EXPECT_NE(all.find(want), std::string::npos) << "the help does not show: " << want;

    // The fourth Enter leaves the last page and returns to the menu, with the editor still on the
    // first day.
    SessionResult back = RunDemo(d, testing::kF1 + std::string(4, '\r'));
    EXPECT_NE(RowText(back.screen, 23).find("Your Choice:"), std::string::npos) << ScreenText(back.screen);
    EXPECT_NE(RowText(back.screen, 4).find("[1/120]"), std::string::npos);
}

}  // namespace
}  // namespace ds
