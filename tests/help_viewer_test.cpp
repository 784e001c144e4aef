// The help viewer over a real HELP.DAT in the current directory, inside
// whole sessions.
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
#include "support/fixtures.h"
#include "support/probe_host.h"
#include "support/session.h"

namespace ds {
namespace {

using testing::AttrsOfRow;
using testing::Board;
using testing::EntryHeader;
using testing::InDirectory;
using testing::ProbeHost;
using testing::Session;

// ---- Help sessions ----------------------------------------------------------

void WriteHelp(const Board& b, const std::string& text) {
    testing::WriteBytes(b.dir.File("HELP.DAT"), std::vector<uint8_t>(text.begin(), text.end()));
}

std::string Blank() { return std::string(80, ' '); }

// The record screen redrawn from scratch on entry 2 of 3.
void ExpectFreshRecordScreen(const ScreenModel& s) {
    EXPECT_NE(RowText(s, 2).find("Merovale History Editor v1.0"), std::string::npos);
    // RowText counts rows from 1 while cells counts from 0, so cells[3] is row 4. 0xDA and 0xB3
    // are the code page 437 box corner and upright, here the record's frame.
    EXPECT_EQ(s.cells[3][0].ch, 0xDA);
    EXPECT_EQ(s.cells[4][0].ch, 0xB3);
    EXPECT_EQ(s.cells[4][39].ch, 0xB3);
    // Callers type "]" before F1, so entry 2 with its own date shows that help returned to the
    // entry it was opened from and not to the first.
    EXPECT_EQ(EntryHeader(s), "2/3");
    EXPECT_EQ(testing::ShownDate(s), "01/02/97");
    EXPECT_NE(RowText(s, 25).find("Merovale BBS, Sysop Test"), std::string::npos);
    EXPECT_EQ(Background(s.cells[4][1].attr), 1);  // blue background again
    EXPECT_FALSE(testing::ScreenHas(s, "PAUSE"));
}

struct PagesCase {
    const char* name;
    const Profile* profile;
    std::string file;
    // One Enter is typed for each, before the closing Q. With a wrong count an Enter or the Q
    // would reach the wrong screen.
    int pauses;
    std::vector<std::string> rows;  // from row 5 at the last pause
    bool readOnly = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PagesCase; without it a failure would dump the struct's raw bytes.
void PrintTo(const PagesCase& c, std::ostream* os) { *os << c.name; }

class PagesTest : public ::testing::TestWithParam<PagesCase> {};

TEST_P(PagesTest, ShowsTextLinesOnly) {
    const PagesCase& c = GetParam();
    Board b(testing::Records(3));
    WriteHelp(b, c.file);
    // Made read-only only after WriteHelp has written it; the viewer must still be able to open
    // it.
    if (c.readOnly) chmod(b.dir.File("HELP.DAT").c_str(), 0444);
    InDirectory in(b.dir.path());
    ProbeHost h;
    SessionResult r = Session(b, h, "]" + testing::kF1 + std::string(static_cast<size_t>(c.pauses), '\r') + "Q", *c.profile);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(h.keysLeft(), 0u);

    ASSERT_GE(h.atKey.size(), 2u);
    // atKey holds the screen as it stood when each key was taken. The last is for Q, so the one
    // before it is for the final Enter, which is the last pause.
    const ScreenModel& help = h.atKey[h.atKey.size() - 2];
    EXPECT_NE(RowText(help, 2).find("Merovale History Editor v1.0"), std::string::npos);
    EXPECT_EQ(RowText(help, 4), Blank());
    size_t y = 5;
    for (const std::string& want : c.rows) {
        // A wanted row may hold at most 80 characters: at 81 the unsigned subtraction wraps round
        // and the string constructor throws.
        std::string padded = want + std::string(80 - want.size(), ' ');
        EXPECT_EQ(RowText(help, static_cast<int>(y)), padded) << "row " << y;
        ++y;
    }
    // The row below the last one wanted must be empty, so a line shown in excess fails too.
    EXPECT_EQ(RowText(help, static_cast<int>(y)), Blank()) << "row " << y;
    ExpectFreshRecordScreen(h.atKey.back());
}

// The alphabet does not divide 80 evenly, so the screen rows start with different letters: a, then
// c (80 % 26 = 2), e and g. A character lost or doubled at a row's edge therefore shows.
std::string LongLine() {
    std::string s;
    for (int i = 0; i < 300; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

// One text for both profiles: DOS stops at 0x1A after one pause, OS/2 reads on to a second page
// and a second pause.
const char kCtrlZFile[] = "H\r\nA\r\n~SP\r\n\x1A" "B\r\n~SP\r\n@\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, PagesTest,
    ::testing::Values(
        PagesCase{"HeadersAndSeparatorsHidden", &kDosProfile,
                  "Header one\r\nline1\r\nline2\r\n@ hidden too\r\nHeader two\r\n @ shown\r\n\r\nlast\r\n~SP\r\n@\r\n",
                  1,
                  {"line1", "line2", " @ shown", "", "last", "[PAUSE]"}},
        PagesCase{"FirstLineMayStartWithAt", &kDosProfile, "H\r\n@first\r\nsecond\r\n~SP\r\n@\r\n", 1,
                  {"@first", "second", "[PAUSE]"}},
        PagesCase{"LongLineCutTo255", &kDosProfile, "H\r\n" + LongLine() + "\r\n~SP\r\n@\r\n", 1,
                  {LongLine().substr(0, 80), LongLine().substr(80, 80), LongLine().substr(160, 80),
                   LongLine().substr(240, 15), "[PAUSE]"}},
        // No closing separator: the text after the last one is a further page.
        PagesCase{"TextAfterLastSeparator", &kDosProfile, "H\r\nA\r\n@\r\nSecond header\r\nB\r\n~SP", 1,
                  {"A", "B", "[PAUSE]"}},
        PagesCase{"LoneLineFeedInsideALine", &kDosProfile, "H\nstill header\r\nT\nU\r\n~SP\r\n@\r\n", 1,
                  {"T", " U", "[PAUSE]"}},
        // The line end falls on the edge of the reader's 4 KiB buffer.
        PagesCase{"CrLfAcrossABufferEdge", &kDosProfile, std::string(4095, 'h') + "\r\nA\r\n~SP\r\n@\r\n", 1,
                  {"A", "[PAUSE]"}},
        PagesCase{"CtrlZEndsTheFileForDos", &kDosProfile, kCtrlZFile, 1, {"A", "[PAUSE]"}},
        // "\x1A" "B" split: "\x1AB" would read as one escape.
        PagesCase{"CtrlZIsACharacterForOs2", &kOs2Profile, kCtrlZFile, 2,
                  {"A", "[PAUSE]", "", "\x1A" "B", "[PAUSE]"}},  // NOLINT(bugprone-suspicious-missing-comma)
        PagesCase{"ReadOnlyFileOs2", &kOs2Profile, "H\r\nA\r\n~SP\r\n@\r\n", 1, {"A", "[PAUSE]"}, true}),
    [](const auto& p) { return std::string(p.param.name); });

// The line end left over from the edit must not count as the Enter that the pause waits for, or
// the pause would be gone before the typed one came.
TEST(Help, PauseWaitsForAFreshEnterAfterAFieldEdit) {
    Board b(testing::Records(3));
    WriteHelp(b, "Title\r\nbefore\r\n~SP\r\nafter\r\n@\r\n");
    InDirectory in(b.dir.path());
    ProbeHost h;
    // The edit takes 5 and leaves " 7" and the line end unread.
    SessionResult r = Session(b, h, "2" "5 7\r" + testing::kF1 + "\r" "Q");
    EXPECT_EQ(r.status, 0);
    // One for "2", four for the edit, two for F1, which arrives as two key bytes, then Enter and
    // Q.
    ASSERT_EQ(h.atKey.size(), 9u);
    const ScreenModel& pause = h.atKey[7];  // the key after F1
    EXPECT_EQ(RowText(pause, 5, 1, 7), "before ");
    EXPECT_EQ(RowText(pause, 6, 1, 8), "[PAUSE] ");
    // Two hex digits a cell: the brackets are blue (01), the five letters between them bright blue
    // (09).
    EXPECT_EQ(AttrsOfRow(pause, 6, 7), "01090909090901");
    EXPECT_EQ(pause.curX, 8);
    EXPECT_EQ(pause.curY, 6);
    auto bytes = b.historyBytes();
    // Calls is stored low byte first, so 5 followed by 0 is the value 5 and nothing of the " 7"
    // got in. No "]" was typed, so the edit is in the first record, at the start of the file.
    EXPECT_EQ(bytes[offsetof(HistoryRecord, Calls)], 5);
    EXPECT_EQ(bytes[offsetof(HistoryRecord, Calls) + 1], 0);
}

TEST(Help, SecondViewingStartsFromTheTop) {
    Board b(testing::Records(3));
    WriteHelp(b, "Title\r\nfirst\r\n~SP\r\n@\r\n");
    InDirectory in(b.dir.path());
    ProbeHost h;
    SessionResult r = Session(b, h, "]" + testing::kF1 + "\r" + testing::kF1 + "\rQ");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(h.atKey.size(), 8u);
    EXPECT_EQ(RowText(h.atKey[3], 5, 1, 6), "first ");
    // Index 3 is the Enter of the first viewing, index 6 that of the second. Both must show the
    // same line in row 5, so neither the place in the file nor the screen row carries over.
    EXPECT_EQ(RowText(h.atKey[6], 5, 1, 6), "first ");
    EXPECT_EQ(RowText(h.atKey[6], 6, 1, 8), "[PAUSE] ");
    ExpectFreshRecordScreen(h.atKey.back());
}

TEST(Help, EmptyFileGoesStraightBack) {
    Board b(testing::Records(3));
    WriteHelp(b, "");
    InDirectory in(b.dir.path());
    ProbeHost h;
    SessionResult r = Session(b, h, "]" + testing::kF1 + "Q");
    EXPECT_EQ(r.status, 0);
    // These are "]", the two bytes of F1 and Q.
    ASSERT_EQ(h.atKey.size(), 4u);  // no key taken by the help
    ExpectFreshRecordScreen(h.atKey.back());
}

struct MissingCase {
    const char* name;
    const Profile* profile;
    enum { None, Directory, Fifo, DevZero } what;  // named HELP.DAT instead of a file
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingHelpTest : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingHelpTest, SaysSoWaitsForEnterAndGoesBack) {
    const MissingCase& c = GetParam();
    Board b(testing::Records(3));
    const std::string help = b.dir.File("HELP.DAT");
    if (c.what == MissingCase::Directory) std::filesystem::create_directory(help);
#ifndef _WIN32
    // An open that would block, and a source that never ends.
    if (c.what == MissingCase::Fifo) {
        // Opening a FIFO for reading normally blocks until a writer comes, and none ever does
        // here; a viewer that simply opened it would hang the test.
        ASSERT_EQ(mkfifo(help.c_str(), 0644), 0);
    }
    if (c.what == MissingCase::DevZero) std::filesystem::create_symlink("/dev/zero", help);
#endif
    InDirectory in(b.dir.path());
    ProbeHost h;
    // The D is typed into the wait, so it must not delete anything.
    SessionResult r = Session(b, h, "]" + testing::kF1 + "D\r" "Q", *c.profile);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(h.atKey.size(), 6u);
    // The screen when the D was taken, with the message already up.
    const ScreenModel& msg = h.atKey[3];
    EXPECT_NE(RowText(msg, 2).find("Merovale History Editor v1.0"), std::string::npos);
    // The message is 23 characters, so 57 spaces fill the row to 80.
    EXPECT_EQ(RowText(msg, 5), "Unable to open HELP.DAT" + std::string(57, ' '));
    EXPECT_EQ(AttrsOfRow(msg, 5, 2), "0707");
    // A cell far from the message, to show that the whole screen was cleared and not just the
    // message's row.
    EXPECT_EQ(msg.cells[10][40].attr, 0x07);  // cleared light grey on black
    EXPECT_EQ(msg.curY, 6);
    // The history file is byte for byte what it was, so the D was swallowed by the wait.
    EXPECT_EQ(b.historyBytes(), testing::HistoryBytes(testing::Records(3)));
    ExpectFreshRecordScreen(h.atKey.back());
}

// The FIFO and device rows are left out under the same condition as the code that creates them;
// otherwise those cases would run with no HELP.DAT at all.
const MissingCase kMissingCases[] = {
    {"MissingDos", &kDosProfile, MissingCase::None},
    {"MissingOs2", &kOs2Profile, MissingCase::None},
    {"DirectoryDos", &kDosProfile, MissingCase::Directory},
#ifndef _WIN32
    {"FifoDos", &kDosProfile, MissingCase::Fifo},
    {"FifoOs2", &kOs2Profile, MissingCase::Fifo},
    {"DevZeroDos", &kDosProfile, MissingCase::DevZero},
    {"DevZeroOs2", &kOs2Profile, MissingCase::DevZero},
#endif
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Profiles, MissingHelpTest,
                         ::testing::ValuesIn(kMissingCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ds
