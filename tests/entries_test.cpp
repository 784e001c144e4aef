// Whole days through whole sessions: the typed date, jump, insert and delete,
// checked on the bytes of HISTORY.DAT and on the entry the screen shows.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "core/editor.h"
#include "runtime/console.h"
#include "runtime/profile.h"
#include "support/fixtures.h"
#include "support/probe_host.h"
#include "support/session.h"

namespace ds {
namespace {

using testing::BlankDay;
using testing::Board;
using testing::EntryHeader;
using testing::ProbeHost;
using testing::Session;
using testing::ShownDate;

// Keys that bring entry `n` (1-based) on screen from entry 1.
std::string GoTo(int n) { return std::string(n > 1 ? n - 1 : 0, ']'); }

// Append mode puts the bytes after whatever the file holds at that moment, whole records or not.
// The stream closes on return, so a session that reads the file next finds them there.
void Append(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The screen when the final Q was asked for: the pass after the operation.
const ScreenModel& BeforeQuit(const ProbeHost& h) { return h.atKey.back(); }

// ---- Date entry -------------------------------------------------------------

struct DateCase {
    // Also becomes the last part of the gtest name through the lambda given to
    // INSTANTIATE_TEST_SUITE_P, so it must be unique within the suite and hold only letters,
    // digits or underscores.
    const char* name;
    std::string keys;
    std::string date;
};

// gtest finds this overload by argument-dependent lookup and prints the case name in its messages.
// Without it the parameter would be shown as a dump of raw bytes.
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class EnterDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(EnterDateTest, TakesOnlyDigitsAndInsertsTheSlashes) {
    const DateCase& c = GetParam();
    ProbeHost h;
    // EnterDate is called directly, with no session around it, so the test itself selects the
    // profile, installs the host and starts the console before any key is read.
    SelectProfile(kDosProfile);
    InstallHost(&h);
    ConsoleInit();
    // Foreground 15 on background 1 gives the attribute 1 * 16 + 15 = 0x1F, which the loop over
    // the prompt's cells expects.
    TextColor(15);
    TextBackground(1);
    h.SetKeys(c.keys);
    ShortString got = EnterDate();
    EXPECT_EQ(std::string(got.View()), c.date);
    EXPECT_EQ(h.keysLeft(), 0u);  // the sixth digit ends it, not a later key
    const ScreenModel& s = Screen();
    // The opening bracket is in column 21, the date fills columns 22 to 29 and the closing bracket
    // is in column 30, which leaves the cursor in column 31.
    EXPECT_EQ(RowText(s, 23, 1, 32), "  Date [MM/DD/YY] : [" + c.date + "]  ");
    // Columns and rows count from 1 on the screen but from 0 in cells, so row 23 is cells[22] and
    // column x is index x - 1.
    for (int x = 3; x <= 30; ++x) EXPECT_EQ(s.cells[22][x - 1].attr, 0x1F) << "column " << x;
    EXPECT_EQ(s.curX, 31);
    EXPECT_EQ(s.curY, 23);
}

// Every key string holds exactly six accepted digits and ends with the sixth, because the test
// demands that no key is left over. Where Alt+B supplies the first digit, only five more follow.
INSTANTIATE_TEST_SUITE_P(
    Keys, EnterDateTest,
    ::testing::Values(DateCase{"SixDigits", "123196", "12/31/96"},
                      DateCase{"LettersIgnored", "a1x2" "3196", "12/31/96"},
                      DateCase{"EditingKeysIgnored", "12\b\x1b\r34\r\b56", "12/34/56"},
                      DateCase{"NotValidated", "999999", "99/99/99"},
                      // Alt+B: the zero byte is ignored, its scan code 48 is the digit 0.
                      DateCase{"ScanCodeOfAltB", testing::Ext(kLetterScan['B' - 'A']) + "12345", "01/23/45"},
                      // F1's scan code 59 is ';', not a digit.
                      DateCase{"ScanCodeNotDigit", testing::kF1 + "123456", "12/34/56"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(EnterDate, PromptIsWhiteOnRow23WhileTyping) {
    Board b(testing::Records(2));
    ProbeHost h;
    // J is key 0 and the digits are keys 1 to 6, so atKey[6] is the screen just before the last
    // digit is read, and Q is key 7.
    Session(b, h, "J12319" "6Q");
    // Asked for the sixth digit: five typed, two slashes in.
    const ScreenModel& s = h.atKey[6];
    EXPECT_EQ(RowText(s, 23, 3, 29), "Date [MM/DD/YY] : [12/31/9 ");
    EXPECT_EQ(s.cells[22][2].attr, 0x1F);
    EXPECT_EQ(s.cells[22][27].attr, 0x1F);
    // The date starts in column 22 and seven characters stand there so far, five digits and two
    // slashes, so the cursor waits in column 22 + 7 = 29.
    EXPECT_EQ(s.curX, 29);
    // After the jump the prompt is gone again.
    EXPECT_EQ(RowText(BeforeQuit(h), 23, 3, 16), "Your Choice:  ");
    // The date prompt reached column 30 but the choice prompt ends in column 16, so remains of the
    // longer text would show up here.
    EXPECT_EQ(RowText(BeforeQuit(h), 23, 17, 30), std::string(14, ' '));
}

// ---- Insert -----------------------------------------------------------------

struct InsertCase {
    const char* name;
    int count;             // records in the file
    int shown;             // entry on screen (1-based)
    std::vector<int> order;  // old indices, -1 for the new day
    std::string header;
};

void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }

class InsertTest : public ::testing::TestWithParam<InsertCase> {};

// The same keys serve all positions: move to the entry, insert, quit. The expected file is built
// from the old records by index and compared byte for byte, so a record lost, doubled or moved out
// of order fails the test.
TEST_P(InsertTest, NewDayGoesInFrontOfTheShownEntry) {
    const InsertCase& c = GetParam();
    auto old = testing::Records(c.count);
    Board b(old);
    ProbeHost h;
    // The date is typed without slashes. With entry 3 shown the keys are "]]I010297Q"; with entry
    // 1, or an empty file, no ']' is sent.
    SessionResult r = Session(b, h, GoTo(c.shown) + "I" "0102" "97Q");
    EXPECT_EQ(r.status, 0);

    // BlankDay is also given the record that the new day displaces. An empty file has none, and
    // old has no element to point to, so the pointer is null.
    const HistoryRecord* tail = c.count > 0 ? &old[static_cast<size_t>(c.shown - 1)] : nullptr;
    std::vector<HistoryRecord> want;
    for (int i : c.order) want.push_back(i < 0 ? BlankDay("01/02/97", tail) : old[static_cast<size_t>(i)]);
    EXPECT_EQ(b.historyBytes(), testing::HistoryBytes(want));
    EXPECT_EQ(EntryHeader(BeforeQuit(h)), c.header);
    EXPECT_EQ(ShownDate(BeforeQuit(h)), "01/02/97");
    // The blank after the 0 matters too: it shows that no second digit of another entry's number
    // is left in the field.
    EXPECT_EQ(RowText(BeforeQuit(h), 8, 23, 24), "0 ");  // Calls of the new day
}

INSTANTIATE_TEST_SUITE_P(
    Positions, InsertTest,
    ::testing::Values(InsertCase{"First", 3, 1, {-1, 0, 1, 2}, "1/4"},
                      InsertCase{"Second", 3, 2, {0, -1, 1, 2}, "2/4"},
                      InsertCase{"Last", 3, 3, {0, 1, -1, 2}, "3/4"},
                      InsertCase{"Only", 1, 1, {-1, 0}, "1/2"},
                      InsertCase{"EmptyFile", 0, 1, {-1}, "1/1"},
                      // Beyond one block of the move buffer.
                      InsertCase{"FirstOfMany", 1500, 1, [] {
                                     std::vector<int> v{-1};
                                     for (int i = 0; i < 1500; ++i) v.push_back(i);
                                     return v;
                                 }(), "1/1501"},
                      InsertCase{"MiddleOfMany", 1500, 700, [] {
                                     std::vector<int> v;
                                     for (int i = 0; i < 1500; ++i) {
                                         // Entry 700 has index 699, so the new day is pushed just
                                         // before that old record and takes its number, while the
                                         // old one becomes entry 701.
                                         if (i == 699) v.push_back(-1);
                                         v.push_back(i);
                                     }
                                     return v;
                                 }(), "700/1501"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Insert, TypedDateGoesIntoTheFileAsTyped) {
    Board b(testing::Records(1));
    ProbeHost h;
    Session(b, h, "I" "a1x2\b\r3196" "Q");
    auto bytes = b.historyBytes();
    // This must be an ASSERT: the next check reads nine bytes from the start, which a shorter file
    // might not have.
    ASSERT_EQ(bytes.size(), 2u * kHistoryRecordSize);
    // A length byte of 8 comes first, then the eight characters. The literal is split because a
    // hex escape takes in all hex digits that follow, so "\x0812" would be read as one escape.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 9), "\x08" "12/31/96");
}

// ---- Delete -----------------------------------------------------------------

struct DeleteCase {
    const char* name;
    int count;
    int shown;
    std::string header;
    std::string date;  // shown afterwards
    uint32_t beeps;    // sounded by the delete and the pass after it
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteTest : public ::testing::TestWithParam<DeleteCase> {};

// The shown entry is removed from a copy of the old records, and the file must match that copy
// exactly, in length as well as content.
TEST_P(DeleteTest, ShownEntryLeavesTheFile) {
    const DeleteCase& c = GetParam();
    auto old = testing::Records(c.count);
    Board b(old);
    ProbeHost h;
    std::string keys = GoTo(c.shown) + "DQ";
    SessionResult r = Session(b, h, keys);
    EXPECT_EQ(r.status, 0);

    auto want = old;
    want.erase(want.begin() + (c.shown - 1));
    EXPECT_EQ(b.historyBytes(), testing::HistoryBytes(want));
    // The last two keys are D and Q, so index size - 2 is the screen when D was asked for. For
    // entry 5 the keys are "]]]]DQ" and that index is 4.
    const ScreenModel& atD = h.atKey[keys.size() - 2];
    EXPECT_EQ(EntryHeader(BeforeQuit(h)), c.header);
    EXPECT_EQ(ShownDate(BeforeQuit(h)), c.date);
    // The difference leaves out beeps sounded before the D, for instance while moving to the
    // entry.
    EXPECT_EQ(BeforeQuit(h).beeps - atD.beeps, c.beeps);
}

// The entry number stays and the next day moves into it: deleting entry 5 of 10 shows the former
// sixth day as 5/9. Only when the last entry goes does the number step back, from 10/10 to 9/9.
INSTANTIATE_TEST_SUITE_P(
    Positions, DeleteTest,
    ::testing::Values(DeleteCase{"Middle", 10, 5, "5/9", "01/06/97", 0},
                      DeleteCase{"SecondToLast", 10, 9, "9/9", "01/10/97", 0},
                      DeleteCase{"Last", 10, 10, "9/9", "01/09/97", 0},
                      DeleteCase{"FirstOfTwo", 2, 1, "1/1", "01/02/97", 0},
                      DeleteCase{"Only", 1, 1, "1/0", "        ", 1},
                      // Beyond one block of the move buffer.
                      DeleteCase{"FirstOfMany", 1500, 1, "1/1499", "01/02/97", 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Delete, EmptyFileStaysAsItIs) {
    // A file of 40 bytes is shorter than one record, so it counts as no days, just like a file of
    // no bytes. With no day to delete, D must not cut those bytes off either.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>(40, 0x5A)}) {
        Board b(std::vector<HistoryRecord>{});
        testing::WriteBytes(b.history(), bytes);
        ProbeHost h;
        SessionResult r = Session(b, h, "DQ");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(b.historyBytes(), bytes);
        EXPECT_EQ(EntryHeader(BeforeQuit(h)), "1/0");
    }
}

// ---- Jump -------------------------------------------------------------------

HistoryRecord Dated(int seed, const std::string& date, uint8_t len = 8) {
    HistoryRecord r = testing::MakeRecord(seed, date);
    // Only the length changes, so the stored characters and the length can disagree, as the
    // seven-character case needs.
    r.DateLen = len;
    return r;
}

struct JumpCase {
    const char* name;
    std::vector<HistoryRecord> records;
    int shown;
    std::string header;
    std::string date;  // shown afterwards
};

void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

class JumpTest : public ::testing::TestWithParam<JumpCase> {};

// The typed 031597 must match a stored 03/15/97. A jump only moves the view, so the file is also
// checked to be unchanged.
TEST_P(JumpTest, LandsOnTheLastEntryWithTheDate) {
    const JumpCase& c = GetParam();
    Board b(c.records);
    ProbeHost h;
    SessionResult r = Session(b, h, GoTo(c.shown) + "J031597Q");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(b.historyBytes(), testing::HistoryBytes(c.records));
    EXPECT_EQ(EntryHeader(BeforeQuit(h)), c.header);
    EXPECT_EQ(ShownDate(BeforeQuit(h)), c.date);
}

// With matches at entries 2 and 7, the jump lands on 7. A match at 2 is found from entry 4, so the
// search also covers entries before the shown one. The case without a match starts at entry 2, so
// that a fall back to entry 1 would be noticed.
INSTANTIATE_TEST_SUITE_P(
    Dates, JumpTest,
    ::testing::Values(
        JumpCase{"LastOfDuplicates",
                 {Dated(1, "01/01/97"), Dated(2, "03/15/97"), Dated(3, "01/03/97"), Dated(4, "01/04/97"),
                  Dated(5, "01/05/97"), Dated(6, "01/06/97"), Dated(7, "03/15/97"), Dated(8, "01/08/97")},
                 1, "7/8", "03/15/97"},
        JumpCase{"SingleMatchBehind",
                 {Dated(1, "01/01/97"), Dated(2, "03/15/97"), Dated(3, "01/03/97"), Dated(4, "01/04/97")},
                 4, "2/4", "03/15/97"},
        // Seven of the eight stored characters count: "03/15/9" is not "03/15/97".
        JumpCase{"SevenCharacterDate", {Dated(1, "01/01/97"), Dated(2, "03/15/97", 7)}, 1, "1/2", "01/01/97"},
        JumpCase{"NoMatchStays", {Dated(1, "01/01/97"), Dated(2, "01/02/97"), Dated(3, "01/03/97")}, 2, "2/3", "01/02/97"},
        JumpCase{"EmptyFile", {}, 1, "1/0", "        "},
        JumpCase{"MatchInASecondBlock",
                 [] {
                     std::vector<HistoryRecord> v;
                     for (int i = 0; i < 1500; ++i) v.push_back(Dated(i, "01/01/97"));
                     // Index 1400 is entry 1401, the only match among 1500 records.
                     v[1400] = Dated(9, "03/15/97");
                     return v;
                 }(),
                 1, "1401/1500", "03/15/97"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- A trailing fragment ----------------------------------------------------

std::vector<uint8_t> Fragment() {
    // Starts like a record dated 03/15/97, but is only 40 bytes long.
    std::vector<uint8_t> f(40, 0x33);
    // The length byte and date match what the jump case types, so a search that took the fragment
    // for a fourth day would land on it instead of staying at 1/3.
    f[0] = 8;
    std::memcpy(f.data() + 1, "03/15/97", 8);
    return f;
}

// What the board's file holds afterwards, from the days it held before.
using WantBytes = std::vector<uint8_t> (*)(const std::vector<HistoryRecord>& old);

// Shared by the two suites below. In the first, want receives the three days that precede the
// fragment; in the second, four days, the last of which arrives during the session.
struct FileCase {
    const char* name;
    std::string keys;
    WantBytes want;
    const char* header;  // the entry shown afterwards
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class TrailingFragmentTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(TrailingFragmentTest, OnlyWholeRecordsAreDays) {
    const FileCase& c = GetParam();
    auto old = testing::Records(3);
    Board b(old);
    Append(b.history(), Fragment());
    ProbeHost h;
    Session(b, h, c.keys);
    EXPECT_EQ(b.historyBytes(), c.want(old));
    EXPECT_EQ(EntryHeader(BeforeQuit(h)), c.header);
    // No beep at all is expected up to the final Q, not even from the jump that finds no match.
    EXPECT_EQ(BeforeQuit(h).beeps, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    TrailingFragment, TrailingFragmentTest,
    ::testing::Values(
        // A jump searches whole records only, and writes nothing.
        FileCase{"Jump", "J031597Q",
                 [](const std::vector<HistoryRecord>& old) {
                     // The expected file is the old days with the fragment still behind them, byte
                     // for byte.
                     auto bytes = testing::HistoryBytes(old);
                     auto f = Fragment();
                     bytes.insert(bytes.end(), f.begin(), f.end());
                     return bytes;
                 },
                 "1/3"},
        // An insertion overwrites it; a deletion cuts it off.
        FileCase{"Insert", "I010297Q",
                 [](const std::vector<HistoryRecord>& old) {
                     // The three old days each move on by one record, so the last of them is
                     // written where the fragment began, and the file ends after exactly four
                     // records.
                     return testing::HistoryBytes({BlankDay("01/02/97", &old[0]), old[0], old[1], old[2]});
                 },
                 "1/4"},
        FileCase{"Delete", "]DQ",
                 [](const std::vector<HistoryRecord>& old) { return testing::HistoryBytes({old[0], old[2]}); },
                 "2/2"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Days the board appends while the editor is open -------------------------

class AppendedMeanwhileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(AppendedMeanwhileTest, TheAppendedDayIsKept) {
    const FileCase& c = GetParam();
    auto old = testing::Records(4);
    // The file starts with three of the four days; old[3] is held back for the callback to append.
    Board b({old[0], old[1], old[2]});
    ProbeHost h;
    // Key 1 is the I or the D: the day arrives while entry 2 is on screen.
    h.BeforeKey(1, [&] { Append(b.history(), testing::HistoryBytes({old[3]})); });
    Session(b, h, c.keys);
    EXPECT_EQ(b.historyBytes(), c.want(old));
    // The count must include the late day: three days, one appended and one inserted give 2/5,
    // while a deletion gives 2/3.
    EXPECT_EQ(EntryHeader(BeforeQuit(h)), c.header);
}

INSTANTIATE_TEST_SUITE_P(
    AppendedMeanwhile, AppendedMeanwhileTest,
    ::testing::Values(
        // An insertion moves the appended day on with the others.
        FileCase{"Insert", "]I010297Q",
                 [](const std::vector<HistoryRecord>& old) {
                     return testing::HistoryBytes({old[0], BlankDay("01/02/97", &old[1]), old[1], old[2], old[3]});
                 },
                 "2/5"},
        FileCase{"Delete", "]DQ",
                 [](const std::vector<HistoryRecord>& old) { return testing::HistoryBytes({old[0], old[2], old[3]}); },
                 "2/3"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ds
