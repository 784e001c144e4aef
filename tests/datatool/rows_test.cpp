// The writers and readers of exported days in process: the round trip over
// random records, what spreadsheets write, the messages for bad cells, and
// the same again with the text coming in small pieces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <random>

#include "datatool/input_file.h"
#include "datatool/parse_days.h"
#include "support/fixtures.h"

namespace ds::datatool {
namespace {

// Whole, a byte at a time, and in pieces of an odd size: every boundary
// between two reads falls somewhere else.
constexpr size_t kPieces[] = {0, 1, 7};

// Records are compared as raw memory, so bytes no plain column shows, such as those past the
// date's length, count too. The guard is for an empty list, whose data() may be null, which memcpy
// must not be given.
std::vector<uint8_t> Bytes(const std::vector<HistoryRecord>& rs) {
    std::vector<uint8_t> b(rs.size() * sizeof(HistoryRecord));
    if (!rs.empty()) std::memcpy(b.data(), rs.data(), b.size());
    return b;
}

// Records of random bytes, with dates often shaped like the board's so that
// every branch of the date cells is taken.
std::vector<HistoryRecord> RandomRecords(std::mt19937_64& rng, size_t n) {
    std::vector<HistoryRecord> rs(n);
    for (auto& r : rs) {
        auto* b = reinterpret_cast<uint8_t*>(&r);
        // The whole record is filled first, so what the switch leaves alone stays random, DateLen
        // included, which can then be as high as 255.
        for (size_t i = 0; i < sizeof r; ++i) b[i] = static_cast<uint8_t>(rng());
        switch (rng() % 4) {
        case 0: {
            char d[9];
            // Month 0 to 13 and day 0 to 32 give real dates and impossible ones. The text has 8
            // characters; the ninth byte is for snprintf's NUL.
            std::snprintf(d, sizeof d, "%02d/%02d/%02d", static_cast<int>(rng() % 14), static_cast<int>(rng() % 33),
                          static_cast<int>(rng() % 100));
            r.DateLen = 8;
            std::memcpy(r.DateChars, d, 8);
            break;
        }
        case 1:  // canonical: the text and zeros after it
            // The length is 0 to 8. With 3, the first 3 bytes stay random and the 5 after them
            // become zero.
            r.DateLen = static_cast<uint8_t>(rng() % 9);
            std::memset(r.DateChars + r.DateLen, 0, 8 - r.DateLen);
            break;
        default: break;  // any bytes at all
        }
    }
    return rs;
}

// The fixed seed gives the same records on each run, so a failure can be repeated. 400 lists of 0
// to 29 records, in two formats and three piece sizes, make 2400 parses.
TEST(RoundTrip, AnyRecordsComeBackByteForByte) {
    std::mt19937_64 rng(20261222);
    for (int iteration = 0; iteration < 400; ++iteration) {
        auto rs = RandomRecords(rng, rng() % 30);
        for (Format f : {Format::Csv, Format::Json}) {
            std::string text = Export(rs, f);
            for (size_t piece : kPieces) {
                ParsedDays back = ParseDays(text, f, "x", piece);
                ASSERT_TRUE(back.errors.empty()) << back.errors.front() << "\n" << text;
                ASSERT_EQ(Bytes(back.records), Bytes(rs)) << text;
                EXPECT_TRUE(back.zeroFilled.empty());
            }
        }
    }
}

// A row of 42 cells; the comma at the end makes the last one, date_raw_hex, empty. The positions
// in the messages below count along this line: date starts at column 3, iso_date at 12,
// active_minutes at 23, upload_kb at 41, tail_hex at 115 and date_raw_hex at 148.
const std::string kRow0 =
    "1,10/15/97,1997-10-15,1,2,3,4,5,6,7,8,9,10,11,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,"
    "000102030405060708090a0b0c0d0e0f,";

// The record that kRow0 describes: a change to one needs the same change to the other.
HistoryRecord Row0() {
    HistoryRecord r;
    std::memset(&r, 0, sizeof r);
    r.DateLen = 8;
    std::memcpy(r.DateChars, "10/15/97", 8);
    // Nine 16-bit values in a row, from Active on, get 1 to 9 by their offset: Active is 1, the
    // value 2 bytes later is 2. A field moved or inserted in HistoryRecord would shift them.
    for (uint16_t i = 0; i < 9; ++i) {
        uint16_t v = static_cast<uint16_t>(i + 1);
        std::memcpy(reinterpret_cast<uint8_t*>(&r) + offsetof(HistoryRecord, Active) + 2 * i, &v, 2);
    }
    r.Uk = 10;
    r.Dk = 11;
    for (int i = 0; i < 26; ++i) r.SpeedCalls[i] = static_cast<uint16_t>(i);
    for (int i = 0; i < 16; ++i) r.TailBytes[i] = static_cast<uint8_t>(i);
    return r;
}

// Exporting no days gives the header row alone. Its line feed is cut off so that a test can add
// the line end it wants.
std::string Header() {
    std::string h = Export({}, Format::Csv);
    h.pop_back();
    return h;
}

// The search goes on after the inserted text. Quoted replaces a comma by text that holds a comma,
// and searching that again would never end.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

// Every cell of a line in quotes. Appended to one string: GCC 12 at -O3 warns
// (-Wrestrict) on a literal + a temporary string.
std::string Quoted(const std::string& line) {
    // The cells a,b become "a","b": the inner quotes come from the replacement, the outer two are
    // added here. Quotes within a cell are not doubled, so the line must have none.
    std::string q(1, '"');
    q += Replace(line, ",", "\",\"");
    q += '"';
    return q;
}

// The variants all hold the same day, so one expected record serves them. With semicolons the
// header changes too, so the reader has to find the separator from the text.
TEST(SpreadsheetCsv, BomCrLfSemicolonsAndQuotes) {
    const std::vector<uint8_t> want = Bytes({Row0()});
    std::string plain = Header() + "\n" + kRow0 + "\n";
    std::vector<std::string> variants = {
        plain,
        "\xEF\xBB\xBF" + Replace(plain, "\n", "\r\n"),
        Replace(plain, ",", ";"),
        // Every cell quoted, as some spreadsheets do, and no line end at the end.
        Quoted(Header()) + "\r\n" + Quoted(kRow0),
        // Blank lines are no rows.
        plain + "\n\r\n",
    };
    for (const std::string& v : variants) {
        ParsedDays d = ParseDays(v, Format::Csv, "in.csv");
        ASSERT_TRUE(d.errors.empty()) << d.errors.front() << "\n" << v;
        EXPECT_EQ(Bytes(d.records), want) << v;
    }
}

TEST(SpreadsheetCsv, QuotedCellsHoldCommasQuotesAndLineBreaks) {
    HistoryRecord r = Row0();
    std::memcpy(r.DateChars, "a,\"b;c\0\0", 8);
    r.DateLen = 6;
    std::string text = Export({r}, Format::Csv);
    EXPECT_NE(text.find(",\"a,\"\"b;c\","), std::string::npos) << text;
    // A line break in a quoted cell is part of the cell: here two bytes of the date.
    std::string broken = Replace(text, "\"a,\"\"b;c\"", "\"a\r\nb\"");
    ParsedDays d = ParseDays(broken, Format::Csv, "in.csv");
    ASSERT_TRUE(d.errors.empty()) << d.errors.front();
    ASSERT_EQ(d.records.size(), 1u);
    // Both CR and LF come back: within quotes a line end is kept as it is.
    EXPECT_EQ(std::string(DateText(d.records[0]).View()), "a\r\nb");
    // After a quoted line break the lines count on.
    std::string twoRows = Export({r, r}, Format::Csv);
    twoRows = Replace(twoRows, "2,\"a,", "2,\"a\n,");
    twoRows.replace(twoRows.rfind(",,1,2,3,"), 3, ",,x");
    d = ParseDays(twoRows, Format::Csv, "f");
    ASSERT_EQ(d.errors.size(), 1u) << twoRows;
    EXPECT_EQ(d.errors[0], "f:4:10: active_minutes: \"x\" is not a whole number") << twoRows;
}

TEST(SpreadsheetCsv, ColumnsInAnyOrderOptionalOnesAbsent) {
    // Reversed order, index and iso_date gone, the hidden columns gone.
    std::vector<std::string> names, cells;
    // The last piece is pushed after the loop even when empty. kRow0 ends in a comma, and without
    // that empty cell it would have 41 cells for 42 names.
    auto split = [](const std::string& s) {
        std::vector<std::string> v;
        size_t b = 0;
        for (size_t e; (e = s.find(',', b)) != std::string::npos; b = e + 1) v.push_back(s.substr(b, e - b));
        v.push_back(s.substr(b));
        return v;
    };
    names = split(Header());
    cells = split(kRow0);
    std::string h, c;
    // The test reads i before lowering it, so the body sees 41 down to 0 and the columns come out
    // reversed.
    for (size_t i = names.size(); i-- > 0;) {
        if (names[i] == "index" || names[i] == "iso_date" || names[i].rfind("slot_", 0) == 0 ||
            names[i] == "tail_hex" || names[i] == "date_raw_hex")
            continue;
        h += (h.empty() ? "" : ",") + names[i];
        c += (c.empty() ? "" : ",") + cells[i];
    }
    ParsedDays d = ParseDays(h + "\n" + c + "\n", Format::Csv, "in.csv");
    ASSERT_TRUE(d.errors.empty()) << d.errors.front();
    HistoryRecord want = Row0();
    // Slots 22 to 25 hold 22 to 25 in Row0, so the zeros are a real change. index and iso_date are
    // absent as well but not listed as filled: they carry no bytes of the record.
    for (int i = 22; i < 26; ++i) want.SpeedCalls[i] = 0;
    std::memset(want.TailBytes, 0, sizeof want.TailBytes);
    EXPECT_EQ(Bytes(d.records), Bytes({want}));
    EXPECT_EQ(d.zeroFilled, (std::vector<std::string>{"slot_22", "slot_23", "slot_24", "slot_25", "tail_hex", "date_raw_hex"}));
}

// Cells at the edges of what is taken: each gives the day it means.
TEST(SpreadsheetCsv, CellsAtTheEdgesOfWhatIsTaken) {
    struct Case {
        std::string from, to;  // replaced in the one-row CSV
        std::function<void(HistoryRecord&)> want;
    };
    const std::string plain = Header() + "\n" + kRow0 + "\n";
    // Leading zeros do not count against the range: 00065535 is 65535. The accented letter comes
    // as two UTF-8 bytes and is stored as one, 82 hex in code page 437, so that date has length 7.
    // With the raw hex 03 31302f31352f3937 the cell shows 10/ while all eight stored bytes
    // survive. Words in iso_date change nothing in the record, and a lone CR ends the header line.
    const std::vector<Case> cases = {
        {",1,2,3,", ",000001,2,3,", [](HistoryRecord& r) { r.Active = 1; }},
        {",1,2,3,", ",00065535,2,3,", [](HistoryRecord& r) { r.Active = 65535; }},
        {",1,2,3,", ",65535,2,3,", [](HistoryRecord& r) { r.Active = 65535; }},
        {",1,2,3,", ",-0,2,3,", [](HistoryRecord& r) { r.Active = 0; }},
        {",9,10,11,", ",9,-2147483648,2147483647,", [](HistoryRecord& r) { r.Uk = INT32_MIN, r.Dk = INT32_MAX; }},
        {",9,10,11,", ",9,-0000000001,00000000011,", [](HistoryRecord& r) { r.Uk = -1, r.Dk = 11; }},
        {"10/15/97,1997", ",1997", [](HistoryRecord& r) { r.DateLen = 0, std::memset(r.DateChars, 0, 8); }},
        {"10/15/97,1997", "\t0/15/97,1997", [](HistoryRecord& r) { r.DateChars[0] = '\t'; }},
        {"10/15/97,1997", "\xC3\xA9/15/97,1997",
         [](HistoryRecord& r) { r.DateLen = 7, std::memcpy(r.DateChars, "\x82/15/97", 8); }},
        {"0a0b0c0d0e0f,", "0A0B0C0D0E0F,", [](HistoryRecord&) {}},
        {"0e0f,", "0e0f,0831302f31352f3937", [](HistoryRecord&) {}},
        // Stored bytes past the length: the date shows three of them.
        {kRow0, Replace(Replace(kRow0, "10/15/97,", "10/,"), "0e0f,", "0e0f,0331302f31352f3937"),
         [](HistoryRecord& r) { r.DateLen = 3; }},
        {"1997-10-15", "not a date at all", [](HistoryRecord&) {}},
        {"\n1,", "\n\n\r\n1,", [](HistoryRecord&) {}},
        {"0e0f,\n", "0e0f,", [](HistoryRecord&) {}},
        {"\n", "\r", [](HistoryRecord&) {}},
    };
    for (const Case& c : cases) {
        std::string text = plain;
        // The first match counts: ,1,2,3, occurs again among the slot columns, but active_minutes
        // comes before them.
        size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        HistoryRecord want = Row0();
        c.want(want);
        // Read a byte at a time, CR LF and the two bytes of the accented letter are split between
        // reads and must still be taken as one.
        for (size_t piece : kPieces) {
            ParsedDays d = ParseDays(text, Format::Csv, "in.csv", piece);
            ASSERT_TRUE(d.errors.empty()) << d.errors.front() << "\n" << text;
            EXPECT_EQ(Bytes(d.records), Bytes({want})) << text << " in pieces of " << piece;
        }
    }
}

// Further messages may follow the one given here, as the test compares just the first.
struct BadCase {
    std::string from, to;  // replaced in the one-row CSV
    std::string message;   // the first message
};

class BadCsv : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCsv, IsReportedWhereItIs) {
    const BadCase& c = GetParam();
    std::string text = Header() + "\n" + kRow0 + "\n";
    size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    for (size_t piece : kPieces) {
        ParsedDays d = ParseDays(text, Format::Csv, "days.csv", piece);
        ASSERT_FALSE(d.errors.empty()) << text;
        EXPECT_EQ(d.errors[0], c.message) << "in pieces of " << piece;
        EXPECT_TRUE(d.records.empty());
    }
}

// A bad value is reported where its cell starts, a stray quote or text after a closing quote at
// that very character: the date starts at 3, so the quote in 10/"15/97 is at 6. A row short of
// cells is reported at column 1, one with too many at the first extra cell, 149. In
// 0831302f31362f3937 the 08 is the length and the rest is 10/16/97; the mismatch is reported at
// the date, not at the hex.
INSTANTIATE_TEST_SUITE_P(
    Cells, BadCsv,
    ::testing::Values(
        BadCase{",1,2,3,", ",x,2,3,", "days.csv:2:23: active_minutes: \"x\" is not a whole number"},
        BadCase{",1,2,3,", ",65536,2,3,", "days.csv:2:23: active_minutes: 65536 is out of range 0 to 65535"},
        BadCase{",1,2,3,", ",-1,2,3,", "days.csv:2:23: active_minutes: -1 is out of range 0 to 65535"},
        BadCase{",1,2,3,", ",,2,3,", "days.csv:2:23: active_minutes: empty, a number is needed"},
        BadCase{",9,10,11,", ",9,2147483648,11,", "days.csv:2:41: upload_kb: 2147483648 is out of range -2147483648 to 2147483647"},
        BadCase{",9,10,11,", ",9, 10,11,", "days.csv:2:41: upload_kb: \" 10\" is not a whole number"},
        BadCase{"10/15/97,1997", "10/15/1997,1997", "days.csv:2:3: date: \"10/15/1997\" is longer than 8 characters"},
        BadCase{"10/15/97,1997", "10/15/\xE2\x82\xAC,1997", "days.csv:2:3: date: character 7 of \"10/15/\xE2\x82\xAC\" is not in code page 437"},
        BadCase{"10/15/97,1997", "10/15/\xFF,1997", "days.csv:2:3: date: not UTF-8 at byte 7"},
        BadCase{"0e0f,", "0e0,", "days.csv:2:115: tail_hex: 32 hex digits are needed, not \"000102030405060708090a0b0c0d0e0\""},
        BadCase{"0e0f,", "0e0f,0931302f31352f39", "days.csv:2:148: date_raw_hex: 18 hex digits or nothing are needed, not \"0931302f31352f39\""},
        BadCase{"0e0f,", "0e0f,0831302f31362f3937", "days.csv:2:3: date: does not match the date in date_raw_hex (10/16/97)"},
        BadCase{"0e0f,", "0e0f,,", "days.csv:2:149: 43 cells where the header has 42"},
        BadCase{",1,2,3,", ",1,2,", "days.csv:2:1: 41 cells where the header has 42"},
        BadCase{"index,", "inde,", "days.csv:1:1: unknown column \"inde\""},
        BadCase{",calls,", ",active_minutes,", "days.csv:1:36: the column active_minutes comes twice"},
        BadCase{",calls,", ",index,", "days.csv:1:36: the column index comes twice"},
        BadCase{"10/15/97,1997", "\"10/15/97\"x,1997", "days.csv:2:13: text after the closing quote of a cell"},
        BadCase{"10/15/97,1997", "\"10/15/97,1997", "days.csv:2:3: a quoted cell is not closed"},
        BadCase{"10/15/97,1997", "10/\"15/97,1997", "days.csv:2:6: a quote inside a cell that does not begin with one"}));

TEST(BadCsvInput, EveryBadCellIsReportedNotJustTheFirst) {
    std::string text = Header() + "\n" + kRow0 + "\n" + kRow0 + "\n" + kRow0 + "\n";
    text = Replace(text, ",9,10,11,0,", ",9,x,11,0,");
    ParsedDays d = ParseDays(text, Format::Csv, "f");
    ASSERT_EQ(d.errors.size(), 3u);
    EXPECT_EQ(d.errors[2], "f:4:41: upload_kb: \"x\" is not a whole number");
}

TEST(BadCsvInput, MissingRequiredColumnIsNamed) {
    // The cell is removed along with its heading below, so the row still matches the header in
    // length and the missing column is the one error.
    std::string text = Replace(Header() + "\n" + kRow0 + "\n", ",calls,", ",");
    text = Replace(text, "1,10/15/97,1997-10-15,1,2,", "1,10/15/97,1997-10-15,1,");
    ParsedDays d = ParseDays(text, Format::Csv, "f");
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0], "f:1:1: the column calls is missing");
    EXPECT_EQ(ParseDays("", Format::Csv, "f").errors.at(0), "f:1:1: no header row");
    EXPECT_EQ(ParseDays(" [{\"index\":1}]", Format::Csv, "f").errors.at(0), "f:1:1: this looks like JSON: use --format json");
}

TEST(Json, ReadsWhatItWritesAndReportsPositions) {
    std::string text = Export({Row0(), Row0()}, Format::Json);
    ParsedDays ok = ParseDays(text, Format::Json, "d.json");
    ASSERT_TRUE(ok.errors.empty()) << ok.errors.front();
    EXPECT_EQ(Bytes(ok.records), Bytes({Row0(), Row0()}));

    struct Case {
        std::string from, to, message;
    };
    for (const Case& c : std::vector<Case>{
             {"\"calls\":2,", "\"calls\":\"2\",", "d.json:3:81: calls: not a number"},
             {"\"calls\":2,", "\"calls\":2.5,", "d.json:3:81: calls: \"2.5\" is not a whole number"},
             {"\"calls\":2,", "\"calls\":70000,", "d.json:3:81: calls: 70000 is out of range 0 to 65535"},
             {"\"calls\":2,", "\"calls\":null,", "d.json:3:81: calls: not a number"},
             {"\"calls\":2,", "", "d.json:3:1: the column calls is missing"},
             {"\"calls\":2,", "\"calls\":2,\"calls\":2,", "d.json:3:83: the key calls comes twice"},
             {"\"calls\":2,", "\"cals\":2,", "d.json:3:73: unknown key \"cals\""},
             {"\"date\":\"10/15/97\"", "\"date\":15", "d.json:3:19: date: not a string"},
             {"\"date\":\"10/15/97\"", "\"date\":\"\\u00e9\\u263a\"", ""},
             {"\"calls\":2,", "\"calls\":2", "d.json:3:82: '}' is expected"},
         }) {
        std::string t = text;
        size_t at = t.rfind(c.from);
        t.replace(at, c.from.size(), c.to);
        for (size_t piece : kPieces) {
            ParsedDays d = ParseDays(t, Format::Json, "d.json", piece);
            if (c.message.empty()) {
                EXPECT_TRUE(d.errors.empty()) << d.errors.front();
                continue;
            }
            ASSERT_FALSE(d.errors.empty()) << t;
            EXPECT_EQ(d.errors[0], c.message) << t << "in pieces of " << piece;
        }
    }
    EXPECT_EQ(ParseDays("[", Format::Json, "d").errors.at(0), "d:1:2: '{' is expected, the file ends");
    EXPECT_EQ(ParseDays("[] x", Format::Json, "d").errors.at(0), "d:1:4: nothing may follow the closing ']'");
    EXPECT_TRUE(ParseDays("\xEF\xBB\xBF [ ] \n", Format::Json, "d").errors.empty());
}

// Positions far into the input, past many reads: on a line of its own, and
// on one line that began long before (JSON written without line breaks).
TEST(Streaming, PositionsAfterManyBlocks) {
    std::vector<HistoryRecord> days(3000, Row0());
    std::string csv = Export(days, Format::Csv);
    size_t row = csv.rfind("\n2999,");
    csv.replace(csv.find(",1,2,3,", row), 7, ",1,x,3,");
    std::string json = Export(days, Format::Json);
    // The position stays put after an erase, because the next character has moved into it.
    for (size_t at = 0; (at = json.find('\n', at)) != std::string::npos;) json.erase(at, 1);
    // This offset counts from 0. The value comes 8 characters after the key's opening quote, and
    // columns count from 1, hence bad + 9 in the message.
    size_t bad = json.rfind("\"calls\":2");
    json.replace(bad, 9, "\"calls\":-2");
    // 0 hands over the whole text in one read. 4093 is odd, so the boundaries between reads drift
    // through the rows.
    for (size_t piece : {size_t{0}, size_t{4093}}) {
        ParsedDays c = ParseDays(csv, Format::Csv, "f", piece);
        ASSERT_EQ(c.errors.size(), 1u);
        EXPECT_EQ(c.errors[0], "f:3000:28: calls: \"x\" is not a whole number");
        ParsedDays j = ParseDays(json, Format::Json, "f", piece);
        ASSERT_EQ(j.errors.size(), 1u);
        EXPECT_EQ(j.errors[0], "f:1:" + std::to_string(bad + 9) + ": calls: -2 is out of range 0 to 65535");
    }
}

// A row or an object is held whole while it is read, up to a limit far
// above any export's; past it the reader stops with a message, memory kept
// to the limit. A quote left open is the likely cause.
TEST(Streaming, ARowPastTheLimitStopsTheReading) {
    std::string text = Header() + "\n" + kRow0 + "\n";
    std::string open = Replace(text, "10/15/97,1997", "\"10/15/97,1997");
    std::string rows;
    while (rows.size() < (1u << 20)) rows += kRow0 + "\n";
    ParsedDays d = ParseDays(open + rows, Format::Csv, "f");
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0], "f:2:1: a row longer than 1048576 bytes: is a quote not closed?");
    // The x characters alone number 1048576, so the key and the braces take the object past the
    // limit. It starts at column 2, after the bracket.
    std::string json = "[{\"date\":\"" + std::string(1u << 20, 'x') + "\"}]";
    d = ParseDays(json, Format::Json, "f");
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0], "f:1:2: an object longer than 1048576 bytes");
    // Below the limit, a long bad cell is only a bad cell.
    d = ParseDays(Replace(text, "10/15/97,1997", std::string(1u << 19, '7') + ",1997"), Format::Csv, "f");
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_NE(d.errors[0].find("f:2:3: date: \"7777"), std::string::npos);
}

// A file and a pipe read the same, block by block.
TEST(InputFile, ReadsAFileAndAPipe) {
    ds::testing::TempDir d;
    const std::string f = d.File("in.csv");
    // With the ending the text has 12296 bytes, a multiple of neither 4096 nor the 1000-byte block
    // below, so a reader that drops a partly filled last block is caught.
    std::string text(3 * 4096 + 5, 'x');
    text += "end";
    ds::testing::WriteBytes(f, std::vector<uint8_t>(text.begin(), text.end()));
    auto readAll = [](InputFile& in) {
        std::string all;
        char block[1000];
        size_t got = 0;
        while (in.Read(block, sizeof block, &got) && got > 0) all.append(block, got);
        return all;
    };
    std::string error;
    {
        InputFile in;
        ASSERT_TRUE(in.Open(f, &error));
        EXPECT_EQ(readAll(in), text);
        // Must be false before the append, or the true after it would prove nothing.
        EXPECT_FALSE(in.ChangedSinceOpen());
        // Someone else appends while it is read.
        std::FILE* more = std::fopen(f.c_str(), "ab");
        ASSERT_NE(more, nullptr);
        std::fputs("another row\n", more);
        // Closing flushes the buffered line; until then the file on disk may not have grown.
        std::fclose(more);
        EXPECT_TRUE(in.ChangedSinceOpen());
    }
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    // The pipe is filled before anyone reads from it. That works because 12296 bytes fit in the
    // usual 64 KiB pipe buffer; a much longer text would block here.
    ASSERT_EQ(write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // A reader meets the end of a pipe only once no write end is open, so without this the reading
    // below would hang.
    close(p[1]);
    {
        InputFile in;
        ASSERT_TRUE(in.Open("/dev/fd/" + std::to_string(p[0]), &error));
        EXPECT_EQ(readAll(in), text);
    }
    close(p[0]);
    EXPECT_FALSE(InputFile().Open(d.File("none.csv"), &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(InputFile().Open(d.path(), &error));
    EXPECT_EQ(error, "is a directory");
}

}  // namespace
}  // namespace ds::datatool
