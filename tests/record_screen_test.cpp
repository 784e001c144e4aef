// The record screen driven through whole sessions: what one pass draws, cell
// for cell, and how the keys move through the days.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/script/script_host.h"
#include "support/fixtures.h"
#include "support/golden.h"
#include "support/session.h"

namespace ds {
namespace {

using testing::Board;
using testing::kDown;
using testing::kEnd;
using testing::kHome;
using testing::kLeft;
using testing::kPgDn;
using testing::kPgUp;
using testing::kRight;
using testing::kUp;
using testing::MakeRecord;
using testing::Records;
using testing::Session;

// Replays key strings against a board's HISTORY.DAT and inspects the screen, beep count and status
// the session leaves. A status of -1 means the keys ran out while the session waited for another,
// and 0 means it quit. A session starts at entry 1, so tests reach other entries by putting keys
// such as ] in front. Cells compares text and colour together, while DateOf, Header and
// HeaderColumn compute what it should find. Several tests also compare the file's bytes, since
// browsing must not change them.
const std::string kRule5(5, '\xC4');

// `text` at column x of row y, every cell in colour `attr`.
::testing::AssertionResult Cells(const ScreenModel& s, int x, int y, const std::string& text, uint8_t attr) {
    // Columns are 1-based and the range includes both ends, hence the - 1: five characters from
    // column 33 cover 33 to 37.
    std::string got = RowText(s, y, x, x + static_cast<int>(text.size()) - 1);
    if (got != text)
        return ::testing::AssertionFailure() << "row " << y << " from column " << x << ": \"" << got << "\", want \""
                                             << text << "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        // The model's cells are 0-based, row first: row 4, column 40 is cells[3][39].
        uint8_t a = s.cells[y - 1][x - 1 + static_cast<int>(i)].attr;
        if (a != attr)
            return ::testing::AssertionFailure() << "column " << x + static_cast<int>(i) << " row " << y << ": attr "
                                                 << int(a) << ", want " << int(attr);
    }
    return ::testing::AssertionSuccess();
}

// A length byte above 8 counts as 8, and shorter dates are padded to the full field, so "abc"
// comes back with five blanks behind it.
std::string DateOf(const HistoryRecord& r) {
    std::string d(r.DateChars, r.DateLen > 8 ? 8 : r.DateLen);
    return d + std::string(8 - d.size(), ' ');
}

std::string Header(int64_t entry, int64_t count) {
    return kRule5 + "[" + std::to_string(entry) + "/" + std::to_string(count) + "]" + kRule5;
}

// Five rule characters, a bracket and the entry's digits stand before the slash in column 40, so
// the start is 40 - 6 - digits: 33 for entry 9, 31 for entry 120.
int HeaderColumn(int64_t entry) { return 34 - static_cast<int>(std::to_string(entry).size()); }

// Entry 9 of 120, then a key that does nothing: every label, value, box,
// line and colour of the whole screen against tests/golden/record_screen.txt.
TEST(RecordScreen, OnePassDrawsTheWholeScreenInPlaceAndColour) {
    Board b(Records(120));
    // Eight presses lead from entry 1 to 9; the x then moves nothing but fills the cell that
    // echoes the last key.
    SessionResult r = Session(b, std::string(8, ']') + "x");
    ASSERT_EQ(r.status, -1);
    const std::string golden = testing::ReadGolden("record_screen.txt");
    ASSERT_FALSE(golden.empty()) << "tests/golden/record_screen.txt not found";
    EXPECT_EQ(testing::GoldenText(r.screen), golden);
    EXPECT_TRUE(Cells(r.screen, 17, 23, "X", Attribute(kWhite, kBlue)));  // the last key, upper-cased
    EXPECT_EQ(r.screen.curX, 17);
    EXPECT_EQ(r.screen.curY, 23);
    EXPECT_EQ(r.beeps, 0u);
}

TEST(RecordScreen, HeaderPutsTheSlashInColumn40) {
    // presses is entry - 1, since each ] moves one day forward. column is written out instead of
    // taken from HeaderColumn, which keeps this check independent of that formula.
    struct Case {
        int presses;
        int64_t entry;
        int column;
    } cases[] = {{0, 1, 33}, {8, 9, 33}, {9, 10, 32}, {99, 100, 31}, {119, 120, 31}};
    Board b(Records(120));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        SessionResult r = Session(b, std::string(static_cast<size_t>(c.presses), ']'));
        EXPECT_TRUE(Cells(r.screen, c.column, 4, Header(c.entry, 120), Attribute(kLightBlue, kBlue)));
        EXPECT_EQ(r.screen.cells[3][39].ch, '/');
    }
}

TEST(RecordScreen, CountersAreUnsignedAndKilobytesSigned) {
    HistoryRecord big = MakeRecord(1, "01/01/97");
    big.Active = 65535;
    big.Calls = 0;
    big.SpeedCalls[0] = 65535;
    // Column 55 has 13 speed rows and column 73 has 9, so index 21 lands in the second one at row
    // 8 + (21 - 13) = 16.
    big.SpeedCalls[21] = 65535;
    // These four bytes would read as 4294967295 if unsigned; shown as a signed 32-bit number they
    // are -1.
    std::memset(&big.Uk, 0xFF, 4);  // FF FF FF FF
    big.Dk = INT32_MIN;
    HistoryRecord top = MakeRecord(2, "01/02/97");
    top.Uk = INT32_MAX;
    top.Dk = 0;
    Board b({big, top});

    SessionResult r = Session(b, "");
    EXPECT_TRUE(Cells(r.screen, 23, 7, "65535", Attribute(kWhite, kBlue)));
    EXPECT_TRUE(Cells(r.screen, 23, 8, "0", Attribute(kWhite, kBlue)));
    EXPECT_TRUE(Cells(r.screen, 23, 16, "-1", Attribute(kWhite, kBlue)));
    EXPECT_TRUE(Cells(r.screen, 23, 17, "-2147483648", Attribute(kWhite, kBlue)));
    EXPECT_TRUE(Cells(r.screen, 55, 8, "65535", Attribute(kWhite, kBlue)));
    EXPECT_TRUE(Cells(r.screen, 73, 16, "65535", Attribute(kWhite, kBlue)));

    r = Session(b, "]");
    EXPECT_TRUE(Cells(r.screen, 23, 16, "2147483647", Attribute(kWhite, kBlue)));
    EXPECT_TRUE(Cells(r.screen, 23, 17, "0", Attribute(kWhite, kBlue)));
}

TEST(RecordScreen, ShorterValuesLeaveNothingOfTheLongerOnes) {
    HistoryRecord wide = MakeRecord(1, "01/01/97");
    wide.Active = wide.Calls = wide.NewUsers = wide.PubPost = wide.PrivPost = 65535;
    wide.NetPost = wide.CritErr = wide.Uploads = wide.Downloads = 65535;
    wide.Uk = wide.Dk = INT32_MIN;
    for (int i = 0; i < 26; ++i) wide.SpeedCalls[i] = 65535;
    HistoryRecord zero;
    std::memset(&zero, 0, sizeof zero);
    Board b({wide, zero});
    SessionResult r = Session(b, "]");
    // The span checked is wider than the longest old value: -2147483648 takes 11 cells, columns 23
    // to 33, and the check runs to 38, so a digit that was not overwritten would show.
    for (int y = 7; y <= 17; ++y) EXPECT_EQ(RowText(r.screen, y, 23, 38), "0" + std::string(15, ' ')) << y;
    for (int y = 8; y <= 20; ++y) EXPECT_EQ(RowText(r.screen, y, 55, 60), "0     ") << y;
    for (int y = 8; y <= 16; ++y) EXPECT_EQ(RowText(r.screen, y, 73, 79), "0      ") << y;
}

TEST(RecordScreen, DateShowsAsManyCharactersAsItsLengthByteUpToEight) {
    struct Case {
        uint8_t len;
        std::string shown;
    } cases[] = {{0, "        "}, {5, "12/25   "}, {8, "12/25/97"}, {9, "12/25/97"}, {255, "12/25/97"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.len));
        HistoryRecord h = MakeRecord(1, "12/25/97");
        // Only the length byte changes; the eight characters stay in the record. Length 5 must
        // therefore hide "/97", and 255 must not read on past the field.
        h.DateLen = c.len;
        Board b({h});
        SessionResult r = Session(b, "");
        EXPECT_TRUE(Cells(r.screen, 3, 5, std::string(11, ' ') + c.shown, Attribute(kWhite, kBlue)));
        EXPECT_EQ(r.screen.cells[4][21].ch, ' ');  // column 22: nothing past the eighth character
    }
}

TEST(RecordScreen, ShorterDateLeavesNoCharactersOfTheOneBefore) {
    Board b({MakeRecord(1, "11/30/97"), MakeRecord(2, "abc")});
    // Without padding the second date would read "abc30/97", with the tail of the first one still
    // standing.
    SessionResult r = Session(b, "]");
    EXPECT_TRUE(Cells(r.screen, 14, 5, "abc     ", Attribute(kWhite, kBlue)));
    r = Session(b, "][");
    EXPECT_TRUE(Cells(r.screen, 14, 5, "11/30/97", Attribute(kWhite, kBlue)));
}

struct NavCase {
    const char* name;
    int records;
    std::string setup;  // keys that bring the entry to start from
    std::string key;
    uint32_t beeps;     // of the key alone, up to the next wait
    int shown;          // entry number shown afterwards
};

// Up and PgUp go ten entries forward, Down and PgDn ten back. From 1, Up gives 11; from 20 it
// would give 30, so the entry stops at 25 with one beep. From 3, Down would give -7 and stops at
// 1, again with one beep. On a file with records Home and End stay silent even when the entry does
// not change.
TEST(RecordScreen, NavigationAndBeeps) {
    // kUp + "]]]]" reaches 1 + 10 + 4 = 15. On an empty file X, silent otherwise, costs two beeps,
    // and Enter adds its own to make three.
    const NavCase cases[] = {
        {"one: Right", 1, "", kRight, 1, 1},
        {"one: Left", 1, "", kLeft, 1, 1},
        {"one: [", 1, "", "[", 1, 1},
        {"one: ]", 1, "", "]", 1, 1},
        {"one: Up", 1, "", kUp, 1, 1},
        {"one: Down", 1, "", kDown, 1, 1},
        {"one: PgUp", 1, "", kPgUp, 1, 1},
        {"one: PgDn", 1, "", kPgDn, 1, 1},
        {"one: Home", 1, "", kHome, 0, 1},
        {"one: End", 1, "", kEnd, 0, 1},
        {"25: PgDn from 3", 25, "]]", kPgDn, 1, 1},
        {"25: Down from 3", 25, "]]", kDown, 1, 1},
        {"25: PgUp from 20", 25, std::string(19, ']'), kPgUp, 1, 25},
        {"25: Up from 20", 25, std::string(19, ']'), kUp, 1, 25},
        {"25: Up from 1", 25, "", kUp, 0, 11},
        {"25: PgUp from 1", 25, "", kPgUp, 0, 11},
        {"25: Down from 15", 25, kUp + "]]]]", kDown, 0, 5},
        {"25: PgDn from 15", 25, kUp + "]]]]", kPgDn, 0, 5},
        {"25: Right", 25, "]", kRight, 0, 3},
        {"25: Left", 25, "]]", kLeft, 0, 2},
        {"25: ]", 25, "", "]", 0, 2},
        {"25: [", 25, "]]", "[", 0, 2},
        {"25: [ at 1", 25, "", "[", 1, 1},
        {"25: ] at 25", 25, kEnd, "]", 1, 25},
        {"25: Home from 7", 25, std::string(6, ']'), kHome, 0, 1},
        {"25: End from 1", 25, "", kEnd, 0, 25},
        {"25: Enter", 25, "]]", "\r", 1, 3},
        {"25: X", 25, "]]", "X", 0, 3},
        {"25: x", 25, "]]", "x", 0, 3},
        {"25: unknown extended key", 25, "]]", testing::Ext(kScanF1 + 1), 0, 3},
        {"empty: Right", 0, "", kRight, 2, 1},
        {"empty: ]", 0, "", "]", 2, 1},
        {"empty: Up", 0, "", kUp, 2, 1},
        {"empty: PgUp", 0, "", kPgUp, 2, 1},
        {"empty: Home", 0, "", kHome, 2, 1},
        {"empty: X", 0, "", "X", 2, 1},
        {"empty: Enter", 0, "", "\r", 3, 1},
        // These leave the entry at -1, so only the next pass beeps.
        {"empty: Left", 0, "", kLeft, 1, 1},
        {"empty: [", 0, "", "[", 1, 1},
        {"empty: Down", 0, "", kDown, 1, 1},
        {"empty: PgDn", 0, "", kPgDn, 1, 1},
        {"empty: End", 0, "", kEnd, 1, 1},
    };
    for (const NavCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HistoryRecord> rs = Records(c.records);
        Board b(rs);
        // The key's own beeps are the difference between two replays from the start. On an empty
        // file the opening pass beeps once in both, so Right ends at 3, less 1, which is the 2 in
        // the table. This works only while the first replay leaves the file as it was.
        SessionResult before = Session(b, c.setup);
        SessionResult after = Session(b, c.setup + c.key);
        ASSERT_EQ(after.status, -1);
        EXPECT_EQ(after.beeps - before.beeps, c.beeps);
        EXPECT_TRUE(Cells(after.screen, HeaderColumn(c.shown), 4, Header(c.shown, c.records), Attribute(kLightBlue, kBlue)));
        // An empty file shows entry 1 of 0 though there is no record behind it, so rs must not be
        // indexed and eight blanks are expected.
        std::string date = c.records == 0 ? std::string(8, ' ') : DateOf(rs[static_cast<size_t>(c.shown - 1)]);
        EXPECT_TRUE(Cells(after.screen, 14, 5, date, Attribute(kWhite, kBlue)));
        if (c.records > 0) {
            const HistoryRecord& h = rs[static_cast<size_t>(c.shown - 1)];
            EXPECT_EQ(RowText(after.screen, 8, 23, 22 + static_cast<int>(std::to_string(h.Calls).size())),
                      std::to_string(h.Calls));
        }
        EXPECT_EQ(b.historyBytes(), testing::HistoryBytes(rs));
    }
}

TEST(RecordScreen, EmptyFileShowsBlankRecordWithOneBeep) {
    Board b({});
    SessionResult r = Session(b, "");
    ASSERT_EQ(r.status, -1);
    EXPECT_EQ(r.beeps, 1u);
    EXPECT_TRUE(Cells(r.screen, 33, 4, Header(1, 0), Attribute(kLightBlue, kBlue)));
    EXPECT_TRUE(Cells(r.screen, 3, 5, std::string(19, ' '), Attribute(kWhite, kBlue)));
    for (int y = 7; y <= 17; ++y) EXPECT_EQ(RowText(r.screen, y, 23, 24), "0 ") << y;
    for (int y = 8; y <= 20; ++y) EXPECT_EQ(RowText(r.screen, y, 55, 56), "0 ") << y;
    for (int y = 8; y <= 16; ++y) EXPECT_EQ(RowText(r.screen, y, 73, 74), "0 ") << y;
    EXPECT_TRUE(b.historyBytes().empty());
}

TEST(RecordScreen, QuitEndsAtOnceWithStatusZeroAndFilesUnchanged) {
    for (const Profile* p : {&kDosProfile, &kOs2Profile}) {
        for (const char* q : {"Q", "q"}) {
            SCOPED_TRACE(std::string(p->name) + " " + q);
            std::vector<HistoryRecord> rs = Records(3);
            Board b(rs);
            std::vector<uint8_t> config = testing::ReadBytes(b.config());
            ScriptHost h;
            SessionResult r = Session(b, h, std::string("]") + q + "X", *p);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(h.keysLeft(), 1u);  // no question asked: the X is never read
            EXPECT_EQ(b.historyBytes(), testing::HistoryBytes(rs));
            EXPECT_EQ(testing::ReadBytes(b.config()), config);
        }
    }
}

// Cuts HISTORY.DAT to `size` bytes just before key read number `at` (0-based).
class TruncatingHost : public ScriptHost {
  public:
    TruncatingHost(std::string file, int at, uintmax_t size) : file_(std::move(file)), at_(at), size_(size) {}
    // The cut falls while the session waits for a key, so the pass already on the screen keeps its
    // old data and the shorter file is met afterwards. reads_ only grows, so the cut happens at
    // most once.
    int ReadKeyByte() override {
        if (reads_++ == at_) std::filesystem::resize_file(file_, size_);
        return ScriptHost::ReadKeyByte();
    }

  private:
    std::string file_;
    int at_;
    uintmax_t size_;
    int reads_ = 0;
};

TEST(RecordScreen, UnreadableRecordAmongEntriesShowsBlankWithOneBeep) {
    std::vector<HistoryRecord> rs = Records(3);
    Board b(rs);
    const std::vector<uint8_t> first = testing::HistoryBytes({rs[0]});
    {
        // Reads 0 and 1 deliver the two ], which lead to entry 3. Before read 2 the file shrinks
        // to one record, and X then causes a pass over an entry that is no longer there.
        TruncatingHost h(b.history(), 2, kHistoryRecordSize);
        h.SetKeys("]]X");  // the file loses entries 2 and 3 while entry 3 is shown
        SessionResult r = RunSession(kDosProfile, b.dir.path(), h);
        ASSERT_EQ(r.status, -1);  // carried on, waiting for the next key
        EXPECT_EQ(r.beeps, 1u);
        // After the failed read the header stands one entry back, at 2, and still gives the count
        // of 3 from before the cut.
        EXPECT_TRUE(Cells(r.screen, 33, 4, Header(2, 3), Attribute(kLightBlue, kBlue)));
        EXPECT_TRUE(Cells(r.screen, 14, 5, std::string(8, ' '), Attribute(kWhite, kBlue)));
        for (int y = 7; y <= 17; ++y) EXPECT_EQ(RowText(r.screen, y, 23, 24), "0 ") << y;
        EXPECT_EQ(b.historyBytes(), first);
    }
    // The first run left a single record; the second needs three again.
    testing::WriteBytes(b.history(), testing::HistoryBytes(rs));
    {
        TruncatingHost h(b.history(), 2, kHistoryRecordSize);
        // The extra [ steps from the 2 left by the failure to entry 1, which can still be read, so
        // the beep count stays at one.
        SessionResult r = Session(b, h, "]]X[");
        EXPECT_EQ(r.beeps, 1u);
        EXPECT_TRUE(Cells(r.screen, 33, 4, Header(1, 3), Attribute(kLightBlue, kBlue)));
        EXPECT_TRUE(Cells(r.screen, 14, 5, DateOf(rs[0]), Attribute(kWhite, kBlue)));
        EXPECT_EQ(b.historyBytes(), first);
    }
}

TEST(RecordScreen, MovesNeverLeaveThe32BitRange) {
#ifdef _WIN32
    GTEST_SKIP() << "files are not sparse here unless marked so: this one would take 221 GB";
#endif
    Board b(Records(1));
    // A sparse file of as many records as the count can hold.
    std::filesystem::resize_file(b.history(), uintmax_t{kHistoryRecordSize} * INT32_MAX);
    const std::string last = Header(INT32_MAX, INT32_MAX);
    SessionResult r = Session(b, kEnd);
    // INT32_MAX has ten digits, so the header starts at 34 - 10 = 24.
    EXPECT_TRUE(Cells(r.screen, 24, 4, last, Attribute(kLightBlue, kBlue)));
    EXPECT_EQ(r.beeps, 0u);
    // Up would add ten to INT32_MAX. The limit has to hold without the sum wrapping, or the entry
    // would turn negative; one beep and an unmoved header show that it did.
    for (const std::string& key : {kUp, kPgUp, kRight, std::string("]")}) {
        SessionResult after = Session(b, kEnd + key);
        EXPECT_EQ(after.beeps, 1u);
        EXPECT_TRUE(Cells(after.screen, 24, 4, last, Attribute(kLightBlue, kBlue)));
        EXPECT_EQ(after.screen.cells[3][39].ch, '/');
    }
    std::filesystem::resize_file(b.history(), 0);
}

}  // namespace
}  // namespace ds
