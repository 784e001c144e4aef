// Field edits driven through whole sessions; after each, the whole of
// HISTORY.DAT is compared with the bytes it must hold, so that every byte the
// edit must not touch is proven untouched.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>

#include "support/small_fs.h"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "hosts/script/script_host.h"
#include "support/fixtures.h"
#include "support/session.h"

namespace ds {
namespace {

using testing::Board;
using testing::HistoryBytes;
using testing::Records;
using testing::Session;


// Three days; the middle one, the one edited, has a 5-character date whose
// other three character bytes must survive, and the last a length byte of 12.
std::vector<HistoryRecord> Fixture() {
    std::vector<HistoryRecord> rs = Records(3);
    // The length byte is cut to 5 while the character bytes stay as Records made them, so an edit
    // that rebuilt the date from its visible part would show up as changed bytes.
    rs[1].DateLen = 5;
    rs[2].DateLen = 12;
    return rs;
}

// `bytes` with the little-endian `width`-byte `value` at `at`.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, int64_t value, int width) {
    // The unsigned copy lets a negative value be taken apart by shifts: -1 with width 2 gives FF
    // FF, and 255 gives FF 00. Bits above the width are dropped without a check.
    auto v = static_cast<uint64_t>(value);
    for (int i = 0; i < width; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    return bytes;
}

// Reads a field the way the screen is expected to show it: two-byte fields are unsigned, so FF FF
// is 65535, while four-byte fields are signed, so FF FF FF FF is -1. The four-byte path copies in
// host byte order and so needs a little-endian machine to agree with Patched.
int64_t FieldValue(const std::vector<uint8_t>& bytes, size_t at, int width) {
    if (width == 2) return bytes[at] | bytes[at + 1] << 8;
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// One editable field: the key that opens it, its byte offset inside the record and its place on
// the screen, with columns and rows counted from 1.
struct Field {
    char key;
    uint32_t offset;
    int width;  // bytes in the record
    int x, y;   // where the value is shown
};
// A sample with both widths and all three value columns. The offsets are written out as numbers,
// so the expected bytes do not depend on how the record struct is laid out.
constexpr Field kCalls{'2', 63, 2, 23, 8}, kUk{'0', 79, 4, 23, 16}, kDk{'`', 83, 4, 23, 17},
    kLocal{'~', 9, 2, 55, 8}, kSlot21{'/', 51, 2, 73, 16};

// What is typed after the field key, line ends included, and the number the field must then hold.
// For a two-byte field the stored number is the unsigned reading, such as 65535 after -1.
struct EditCase {
    const Profile* profile;
    Field field;
    std::string typed;
    std::optional<int64_t> stored;  // none: malformed
};

// The number grammar itself is console_input_test's; here, each way an edit
// goes: a value stored in either width of field under both profiles, one
// refused (a beep, the file untouched), and the line editing keys.
TEST(FieldEditor, EditPathsWriteExactlyTheFieldOrNothing) {
    const EditCase cases[] = {
        {&kDosProfile, kCalls, "12\r", 12},
        {&kDosProfile, kCalls, "x\r", std::nullopt},
        {&kDosProfile, kCalls, "70000\r", 4464},  // the low 16 bits
        {&kDosProfile, kCalls, "-1\r", 65535},
        {&kDosProfile, kCalls, "19\b2\r", 12},
        {&kDosProfile, kCalls, "99\x1b" "5\r", 5},
        {&kDosProfile, kCalls, "1" + testing::kLeft + "2\r", 12},
        {&kDosProfile, kCalls, "\r\r5\r", 5},  // empty lines: the editor keeps waiting
        {&kDosProfile, kUk, "-1\r", -1},
        {&kDosProfile, kUk, "2147483647\r", 2147483647},
        {&kDosProfile, kUk, "2147483648\r", std::nullopt},
        {&kDosProfile, kUk, "$80000000\r", INT32_MIN},
        {&kDosProfile, kDk, "-123\r", -123},
        {&kDosProfile, kLocal, "65535\r", 65535},
        {&kDosProfile, kSlot21, "-2\r", 65534},
        {&kOs2Profile, kCalls, "12\r", 12},
        {&kOs2Profile, kCalls, "65535\r", 65535},
        {&kOs2Profile, kCalls, "-1\r", std::nullopt},
        {&kOs2Profile, kCalls, "70000\r", std::nullopt},  // out of a 16-bit field's range
        {&kOs2Profile, kCalls, "\r  5\r", 5},
        {&kOs2Profile, kUk, "-1\r", -1},
        {&kOs2Profile, kUk, "2147483648\r", std::nullopt},
        {&kOs2Profile, kDk, "-2147483648\r", INT32_MIN},
        {&kOs2Profile, kSlot21, "300\r", 300},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(std::string(c.profile->name) + " key " + c.field.key + " typed \"" + c.typed + "\"");
        const std::vector<uint8_t> before = HistoryBytes(Fixture());
        Board b(Fixture());
        SessionResult r = Session(b, std::string("]") + c.field.key + c.typed, *c.profile);
        ASSERT_EQ(r.status, -1);
        const size_t at = kHistoryRecordSize + c.field.offset;  // entry 2 is record 1
        std::vector<uint8_t> want = c.stored ? Patched(before, at, *c.stored, c.field.width) : before;
        EXPECT_EQ(b.historyBytes(), want);
        EXPECT_EQ(r.beeps, c.stored ? 0u : 1u);
        // The next pass shows what the file holds: the new value, or the old one.
        std::string shown = std::to_string(FieldValue(want, at, c.field.width));
        EXPECT_EQ(RowText(r.screen, c.field.y, c.field.x, c.field.x + static_cast<int>(shown.size())), shown + " ");
        EXPECT_EQ(r.screen.curX, 17);
        EXPECT_EQ(r.screen.curY, 23);
    }
}

// The value 4660 is 0x1234, stored as 34 12. Its two bytes differ, so a swapped order or an offset
// wrong by one changes the comparison.
TEST(FieldEditor, EveryFieldKeyWritesItsOwnOffset) {
    std::vector<Field> fields = {
        {'1', 61, 2, 23, 7},  {'2', 63, 2, 23, 8},  {'3', 65, 2, 23, 9},  {'4', 67, 2, 23, 10},
        {'5', 69, 2, 23, 11}, {'6', 71, 2, 23, 12}, {'7', 73, 2, 23, 13}, {'8', 75, 2, 23, 14},
        {'9', 77, 2, 23, 15}, {'0', 79, 4, 23, 16}, {'`', 83, 4, 23, 17},
    };
    // The position in this string is the slot number, so the order matters: slot 0 is ~ at offset
    // 9, and slot 21 is / at offset 9 + 2 * 21 = 51.
    const char slotKeys[] = "~!@#$%^&*()-=_+{};:,./";
    // Slots 0 to 12 fill column 55 from row 8 to row 20; slots 13 to 21 start again at row 8 in
    // column 73. Slot 21 thus lands on row 8 + 21 - 13 = 16. The cast is needed because braces
    // refuse a narrowing from int.
    for (int i = 0; i < 22; ++i)
        fields.push_back({slotKeys[i], static_cast<uint32_t>(9 + 2 * i), 2, i < 13 ? 55 : 73, 8 + (i < 13 ? i : i - 13)});
    for (const Field& f : fields) {
        SCOPED_TRACE(std::string("key ") + f.key);
        const std::vector<uint8_t> before = HistoryBytes(Fixture());
        // A new board for each key keeps a stray write by one key from being mistaken for the work
        // of another.
        Board b(Fixture());
        SessionResult r = Session(b, std::string("]") + f.key + "4660\r");
        ASSERT_EQ(r.status, -1);
        EXPECT_EQ(b.historyBytes(), Patched(before, kHistoryRecordSize + f.offset, 4660, f.width));
        EXPECT_EQ(RowText(r.screen, f.y, f.x, f.x + 4), "4660 ");
        EXPECT_EQ(r.beeps, 0u);
    }
}

// Input is read by line but used up by number, so what follows the first number stays for the next
// field opened, under both profiles.
TEST(FieldEditor, RestOfTheTypedLineFeedsTheNextEdit) {
    for (const Profile* p : {&kDosProfile, &kOs2Profile}) {
        SCOPED_TRACE(p->name);
        const std::vector<uint8_t> before = HistoryBytes(Fixture());
        Board b(Fixture());
        // Calls takes 12; New Users takes 34 with no key typed; Public Post
        // skips the line end that is left and waits for a line of its own.
        SessionResult r = Session(b, "]2" "12 34\r" "3", *p);
        ASSERT_EQ(r.status, -1);
        std::vector<uint8_t> want = Patched(Patched(before, kHistoryRecordSize + offsetof(HistoryRecord, Calls), 12, 2), kHistoryRecordSize + offsetof(HistoryRecord, NewUsers), 34, 2);
        EXPECT_EQ(b.historyBytes(), want);
        EXPECT_EQ(r.screen.curX, 17);  // back at the record screen's prompt
        EXPECT_EQ(r.screen.curY, 23);
        EXPECT_EQ(RowText(r.screen, 9, 23, 25), "34 ");

        // The same board is used again, so the expected bytes build on the two values already
        // written.
        r = Session(b, "]4" "5\r", *p);
        EXPECT_EQ(b.historyBytes(), Patched(want, kHistoryRecordSize + offsetof(HistoryRecord, PubPost), 5, 2));
        EXPECT_EQ(r.beeps, 0u);
    }
}

// The script ends while the editor is still waiting, which leaves the cursor where the empty line
// put it: from row 8 to column 1 of row 9, with no beep and no write.
TEST(FieldEditor, EmptyLineMovesToTheNextRowAndKeepsWaiting) {
    const std::vector<uint8_t> before = HistoryBytes(Fixture());
    Board b(Fixture());
    SessionResult r = Session(b, "]2\r");
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.screen.curX, 1);
    EXPECT_EQ(r.screen.curY, 9);
    EXPECT_EQ(r.beeps, 0u);
    EXPECT_EQ(b.historyBytes(), before);
}

TEST(FieldEditor, InputBoxSitsOverTheValue) {
    struct Case {
        char key;
        // Two-byte fields get 5 cells and four-byte fields 10. For 2 and 0 the bracket covers the
        // first column of the value itself; for the two slots it stands one column to the left of
        // it.
        int bracket, cells, row;
    } cases[] = {{'2', 23, 5, 8}, {'0', 23, 10, 16}, {'~', 54, 5, 8}, {'/', 72, 5, 16}};
    // One board can serve all cases because no script here sends a line end, so no edit is
    // completed.
    Board b(Fixture());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SessionResult r = Session(b, std::string("]") + c.key);
        ASSERT_EQ(r.status, -1);
        const ScreenModel& s = r.screen;
        // The cell array is indexed by row first and from 0, while the table counts from 1, hence
        // the two subtractions.
        EXPECT_EQ(s.cells[c.row - 1][c.bracket - 1].ch, '[');
        EXPECT_EQ(s.cells[c.row - 1][c.bracket - 1].attr, Attribute(kWhite, kBlue));
        for (int x = c.bracket + 1; x <= c.bracket + c.cells; ++x) {
            EXPECT_EQ(s.cells[c.row - 1][x - 1].ch, ' ') << x;
            EXPECT_EQ(s.cells[c.row - 1][x - 1].attr, Attribute(kWhite, kCyan)) << x;
        }
        const int close = c.bracket + c.cells + 1;
        EXPECT_EQ(s.cells[c.row - 1][close - 1].ch, ']');
        EXPECT_EQ(s.cells[c.row - 1][close - 1].attr, Attribute(kWhite, kBlue));
        EXPECT_EQ(s.curX, c.bracket + 1);
        EXPECT_EQ(s.curY, c.row);

        // What is typed shows white on cyan from the first cell on.
        r = Session(b, std::string("]") + c.key + "12");
        EXPECT_EQ(RowText(r.screen, c.row, c.bracket + 1, c.bracket + 2), "12");
        // Without a subtraction the index means column bracket + 1, the first input cell.
        EXPECT_EQ(r.screen.cells[c.row - 1][c.bracket].attr, Attribute(kWhite, kCyan));
        EXPECT_EQ(r.screen.cells[c.row - 1][c.bracket + 1].attr, Attribute(kWhite, kCyan));
    }
}

// With no record to change, the edit must create one: a full record of zeros with 77 at offset 63,
// and a file exactly one record long.
TEST(FieldEditor, EditOnEmptyFileWritesTheFirstRecordAndCountsIt) {
    Board b({});
    SessionResult r = Session(b, "2" "77\r");
    ASSERT_EQ(r.status, -1);
    std::vector<uint8_t> want(kHistoryRecordSize, 0);
    want = Patched(want, 63, 77, 2);
    EXPECT_EQ(b.historyBytes(), want);
    EXPECT_EQ(r.beeps, 1u);  // the first screen's only
    // The title fills 13 columns, 33 to 45: five line characters, the five of [1/1], then three
    // more.
    EXPECT_EQ(RowText(r.screen, 4, 33, 45), std::string(5, '\xC4') + "[1/1]" + std::string(3, '\xC4'));
    EXPECT_EQ(RowText(r.screen, 8, 23, 25), "77 ");

    // One entry now: moving on beeps once, and a second edit lands on the same record.
    r = Session(b, "]" "3" "5\r");
    EXPECT_EQ(r.beeps, 1u);
    EXPECT_EQ(b.historyBytes(), Patched(want, 65, 5, 2));
}

// A length byte of 12 claims more than the eight characters of the date. The screen is to show
// those eight, but the byte itself must go back to the file as 12, not trimmed to 8.
TEST(FieldEditor, DateLengthAboveEightIsWrittenBackAsItWas) {
    const std::vector<uint8_t> before = HistoryBytes(Fixture());
    Board b(Fixture());
    SessionResult r = Session(b, "]]" "8" "3\r");  // entry 3: length byte 12
    ASSERT_EQ(r.status, -1);
    EXPECT_EQ(b.historyBytes(), Patched(before, 2 * kHistoryRecordSize + 75, 3, 2));
    EXPECT_EQ(RowText(r.screen, 5, 14, 22), "01/03/97 ");
}

TEST(FieldEditor, FragmentAfterTheLastRecordIsUntouched) {
    std::vector<uint8_t> before = HistoryBytes(Records(2));
    // Four bytes are less than a record, so the count must stay at 2. Writing the file back by
    // whole records would lose them or pad them out.
    for (int x : {0xAA, 0xBB, 0xCC, 0xDD}) before.push_back(static_cast<uint8_t>(x));
    Board b({});
    // The board starts empty and its file is then overwritten with raw bytes, since a list of
    // records cannot express a partial one.
    testing::WriteBytes(b.history(), before);
    SessionResult r = Session(b, "]" "2" "9\r");
    ASSERT_EQ(r.status, -1);
    EXPECT_EQ(b.historyBytes(), Patched(before, kHistoryRecordSize + offsetof(HistoryRecord, Calls), 9, 2));
    EXPECT_EQ(RowText(r.screen, 4, 33, 45), std::string(5, '\xC4') + "[2/2]" + std::string(3, '\xC4'));
}

TEST(FieldEditor, FrameIsRedrawnAfterTypingRanOverIt) {
    Board b(Fixture());
    // From column 24 the line runs over column 40, column 80 and onto row 9.
    SessionResult r = Session(b, "]2" "42" + std::string(58, ' ') + "\r");
    ASSERT_EQ(r.status, -1);
    const ScreenModel& s = r.screen;
    // These are the three frame cells the typing ran over. Both character and colour are checked,
    // as the blanks overwrote the two together.
    for (auto [x, y] : {std::pair{40, 8}, std::pair{80, 8}, std::pair{1, 9}}) {
        EXPECT_EQ(s.cells[y - 1][x - 1].ch, 0xB3) << x << "," << y;
        EXPECT_EQ(s.cells[y - 1][x - 1].attr, Attribute(kLightBlue, kBlue)) << x << "," << y;
    }
    EXPECT_EQ(RowText(s, 8, 23, 25), "42 ");
    EXPECT_EQ(b.historyBytes(), Patched(HistoryBytes(Fixture()), kHistoryRecordSize + offsetof(HistoryRecord, Calls), 42, 2));
}

TEST(FieldEditor, ScreenIsWholeAgainAfterTypingScrolledIt) {
    Board b(Fixture());
    // Slot 12 sits on row 20: six empty lines take the cursor past row 25 and
    // scroll the whole screen, banner included, before 7 is typed.
    SessionResult clean = Session(b, "]");
    SessionResult r = Session(b, "]=" "\r\r\r\r\r\r" "7\r");
    ASSERT_EQ(r.status, -1);
    for (int y : {1, 2, 3, 4, 24, 25}) EXPECT_EQ(RowText(r.screen, y), RowText(clean.screen, y)) << "row " << y;
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 80; ++x) ASSERT_EQ(r.screen.cells[y - 1][x - 1].attr, clean.screen.cells[y - 1][x - 1].attr);
    EXPECT_EQ(RowText(r.screen, 20, 43, 56), "[=] 21600 : 7 ");
}

#ifndef _WIN32  // a file system with no block left, HISTORY.DAT all holes
TEST(FieldEditor, FailedWriteStopsWithTheFailureReport) {
    struct Case {
        const Profile* profile;
        const char* report;
    } cases[] = {{&kDosProfile, "Runtime error 101 at "}, {&kOs2Profile, "I/O error: status = 101  API code = "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile->name);
        ds::testing::SmallFileSystem fs(256 * 1024);
        if (!fs.ok()) GTEST_SKIP() << "cannot mount a file system here (not root)";
        ds::testing::WriteBytes(fs.File("CONFIG.MV"), ds::testing::ConfigBytes(fs.path(), "Merovale BBS", "Sysop Test"));
        ds::testing::WriteBytes(fs.File("HISTORY.DAT"), {});
        ASSERT_EQ(truncate(fs.File("HISTORY.DAT").c_str(), kHistoryRecordSize), 0);
        ASSERT_TRUE(fs.Reserve("HISTORY.LOG", 65536));  // the change log has room: HISTORY.DAT has none
        ASSERT_TRUE(fs.Fill());
        ScriptHost h;
        h.SetKeys("2" "5\r" "X");
        SessionResult r = RunSession(*c.profile, fs.path(), h);
        EXPECT_EQ(r.status, 101);
        EXPECT_EQ(r.message.rfind(c.report, 0), 0u) << r.message;
        EXPECT_EQ(h.keysLeft(), 1u);
    }
}
#endif

}  // namespace
}  // namespace ds
