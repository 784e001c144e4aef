// daystats-data export and check, run as the executable on small boards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "datatool/run_tool.h"
#include "support/fixtures.h"

namespace ds::testing {
namespace {

// Builds small boards record by record, runs export or check on them, and compares the output with
// text worked out by hand. The export tests go from single cells through dates, damaged or missing
// files and ranges to JSON and output to a file. The check tests use one board that holds all the
// expected findings and others that hold none. Lines cuts the output into rows, so a count of rows
// is the header plus the days. This header is compared byte for byte, so a column renamed or moved
// must be changed here too.
const std::string kHeader =
    "index,date,iso_date,active_minutes,calls,new_users,public_posts,private_posts,netmail_posts,errors,uploads,"
    "downloads,upload_kb,download_kb,calls_local,calls_300,calls_1200,calls_1275,calls_2400,calls_4800,calls_7200,"
    "calls_9600,calls_12000,calls_14400,calls_16800,calls_19200,calls_21600,calls_24000,calls_26400,calls_28800,"
    "calls_31200,calls_33600,calls_38400,calls_57600,calls_64000,calls_115200,slot_22,slot_23,slot_24,slot_25,"
    "tail_hex,date_raw_hex\n";

// Only text that ends in a line break becomes a line: "a\nb\n" gives two, and a last piece without
// one is dropped.
std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    size_t b = 0;
    for (size_t e; (e = s.find('\n', b)) != std::string::npos; b = e + 1) out.push_back(s.substr(b, e - b));
    return out;
}

// The cells after index, date and iso_date of a row: a day's numbers.
TEST(Export, HeaderAndEveryCellOfADay) {
    HistoryRecord r = BlankDay("10/15/97");
    r.Active = 1440;
    // The values are the extremes of their fields or differ from their neighbours, so a cut-off
    // number or two swapped columns show in the row. 65535 must not turn negative, and Uk and Dk
    // must keep their sign.
    r.Calls = 65535;
    r.NewUsers = 3;
    r.PubPost = 4;
    r.PrivPost = 5;
    r.NetPost = 6;
    r.CritErr = 7;
    r.Uploads = 8;
    r.Downloads = 9;
    r.Uk = -1;
    r.Dk = INT32_MIN;
    for (int i = 0; i < 26; ++i) r.SpeedCalls[i] = static_cast<uint16_t>(100 + i);
    for (int i = 0; i < 16; ++i) r.TailBytes[i] = static_cast<uint8_t>(0xF0 + i);
    Board b({r});
    ToolResult t = RunTool({"export", b.dir.path()});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "");
    EXPECT_EQ(t.out, kHeader +
                         "1,10/15/97,1997-10-15,1440,65535,3,4,5,6,7,8,9,-1,-2147483648,"
                         "100,101,102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120,121,"
                         "122,123,124,125,f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff,\n");
}

struct DateCase {
    // A length byte, then eight characters. The length may disagree with the characters, which is
    // what several cases are about.
    std::vector<uint8_t> stored;  // the nine date bytes
    std::string date, iso, raw;   // the three date cells as written
};

class ExportDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(ExportDate, Cells) {
    const DateCase& c = GetParam();
    HistoryRecord r = BlankDay("");
    // Writes over the start of the record, which relies on the length byte and the eight
    // characters being its first nine bytes.
    std::memcpy(&r, c.stored.data(), 9);
    Board b({r});
    ToolResult t = RunTool({"export", b.dir.path()});
    ASSERT_EQ(t.status, 0) << t.err;
    std::string row = Lines(t.out).at(1);
    std::string want = "1," + c.date + "," + c.iso + ",";
    EXPECT_EQ(row.substr(0, want.size()), want);
    // date_raw_hex is the last column and holds no comma, so what follows the last comma is the
    // whole cell, even where the date cell is quoted.
    EXPECT_EQ(row.substr(row.rfind(',') + 1), c.raw);
}

// len is stored as given and not checked against chars, so the two can disagree. chars may have
// eight characters at most, and the rest of the nine bytes stays 0.
std::vector<uint8_t> Stored(uint8_t len, const std::string& chars) {
    std::vector<uint8_t> b(9, 0);
    b[0] = len;
    std::memcpy(b.data() + 1, chars.data(), chars.size());
    return b;
}

// The default pivot puts 79 in 2079 and 80 in 1980. The raw cell stays empty while the length is
// at most 8 and only zeros follow it; length 5 with "12/05/97" leaves /97 behind, so all nine
// bytes are written, 05 first. Length 9 gives no iso_date, though its characters read as a date.
INSTANTIATE_TEST_SUITE_P(
    Dates, ExportDate,
    ::testing::Values(
        DateCase{Stored(8, "02/29/00"), "02/29/00", "2000-02-29", ""},
        DateCase{Stored(8, "12/31/79"), "12/31/79", "2079-12-31", ""},
        DateCase{Stored(8, "01/01/80"), "01/01/80", "1980-01-01", ""},
        DateCase{Stored(8, "02/29/97"), "02/29/97", "", ""},   // 1997 was no leap year
        DateCase{Stored(8, "13/01/97"), "13/01/97", "", ""},
        DateCase{Stored(0, ""), "", "", ""},
        DateCase{Stored(5, "12/05"), "12/05", "", ""},
        // Bytes past the length are kept in date_raw_hex.
        DateCase{Stored(5, "12/05/97"), "12/05", "", "0531322f30352f3937"},
        // A length above 8 shows the eight characters there are.
        DateCase{Stored(9, "10/15/97"), "10/15/97", "", "0931302f31352f3937"},
        // Code page 437 as UTF-8; a comma or a quote makes the cell quoted.
        DateCase{Stored(3, "\x82\x01\xC4"), "\xC3\xA9\xE2\x98\xBA\xE2\x94\x80", "", ""},
        DateCase{Stored(4, "a,\"b"), "\"a,\"\"b\"", "", ""}));

TEST(Export, TrailingFragmentIsLeftOutAndNamed) {
    Board b(Records(3));
    auto bytes = b.historyBytes();
    // Four bytes are too few for a record: the three whole days are still exported with status 0,
    // and the rest is mentioned on standard error only.
    bytes.insert(bytes.end(), {1, 2, 3, 4});
    WriteBytes(b.history(), bytes);
    ToolResult t = RunTool({"export", b.dir.path()});
    ASSERT_EQ(t.status, 0);
    EXPECT_EQ(Lines(t.out).size(), 4u);
    EXPECT_NE(t.err.find("4 bytes after record 3"), std::string::npos) << t.err;
}

TEST(Export, FindsTheBoardAsTheEditorDoes) {
    // A drive letter from the environment, backslashes, and names matched
    // without regard to case, both for CONFIG.MV's directory and HISTORY.DAT's.
    TempDir root;
    std::filesystem::create_directories(root.path() + "/merovale/data");
    // The stored path has a drive and capitals while the directories on disk are in small letters,
    // so the history is found only if both are resolved, just as for the argument.
    WriteBytes(root.path() + "/merovale/config.mv", ConfigBytes("Q:\\MEROVALE\\DATA", "x", "y"));
    WriteBytes(root.path() + "/merovale/data/history.dat", HistoryBytes(Records(2)));
    ToolResult t = RunTool({"export", "Q:\\MEROVALE"}, {"DAYSTATS_DRIVE_Q=" + root.path()});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(Lines(t.out).size(), 3u);
    // No directory is given for drive P, and the message must show the path in the form it was
    // typed.
    ToolResult unset = RunTool({"export", "P:\\MEROVALE"});
    EXPECT_EQ(unset.status, 3);
    EXPECT_NE(unset.err.find("P:\\MEROVALE\\CONFIG.MV: path not found"), std::string::npos) << unset.err;
}

TEST(Export, MissingOrShortFiles) {
    Board b(Records(1));
    WriteBytes(b.config(), std::vector<uint8_t>(8611, 0));
    ToolResult shortConfig = RunTool({"export", b.dir.path()});
    EXPECT_EQ(shortConfig.status, 3);
    EXPECT_NE(shortConfig.err.find("8611 bytes"), std::string::npos) << shortConfig.err;
    Board c(Records(1));
    std::filesystem::remove(c.history());
    ToolResult noHistory = RunTool({"export", c.dir.path()});
    EXPECT_EQ(noHistory.status, 3);
    EXPECT_NE(noHistory.err.find("HISTORY.DAT: No such file or directory"), std::string::npos) << noHistory.err;
    // Looking for the history must not create an empty one.
    EXPECT_FALSE(std::filesystem::exists(c.history()));
}

TEST(Export, RangesInBothDateFormsLeaveOutDaysThatAreNoDates) {
    Board b({BlankDay("12/30/99"), BlankDay("12/31/99"), BlankDay("garbage!"), BlankDay("01/01/00"), BlankDay("01/02/00")});
    for (auto args : std::vector<std::vector<std::string>>{{"--from", "12/31/99", "--to", "01/01/00"},
                                                           {"--from", "1999-12-31", "--to", "2000-01-01"}}) {
        args.insert(args.begin(), {"export", b.dir.path()});
        ToolResult t = RunTool(args);
        ASSERT_EQ(t.status, 0) << t.err;
        auto lines = Lines(t.out);
        ASSERT_EQ(lines.size(), 3u);
        // The index is the record's place in the file and not in the output, so the rows start
        // with 2 and 4: record 3 is no date and falls out of the range. Both ends of the range are
        // included.
        EXPECT_EQ(lines[1].substr(0, 11), "2,12/31/99,");
        EXPECT_EQ(lines[2].substr(0, 11), "4,01/01/00,");
    }
    // Without a range the day that is no date is there, its iso_date empty.
    ToolResult all = RunTool({"export", b.dir.path()});
    EXPECT_EQ(Lines(all.out).at(3).substr(0, 12), "3,garbage!,,");
    // The pivot moves the century: 99 becomes 2099 when the cut is at 00.
    ToolResult pivot = RunTool({"export", b.dir.path(), "--century-pivot", "0", "--from", "2099-12-31"});
    // One line is the header alone: with the pivot at 0 no day reaches 2099-12-31, as 12/31/99 is
    // read as 1999.
    EXPECT_EQ(Lines(pivot.out).size(), 1u);
    ToolResult pivot2 = RunTool({"export", b.dir.path(), "--century-pivot", "0", "--from", "1999-12-31"});
    // The same pivot reads 01/01/00 and 01/02/00 as 1900, before the start of the range, so record
    // 2 is the only day left.
    ASSERT_EQ(Lines(pivot2.out).size(), 2u);
    EXPECT_EQ(Lines(pivot2.out)[1].substr(0, 2), "2,");
}

TEST(Export, JsonHasTheSameKeysNumbersAsNumbers) {
    HistoryRecord r = BlankDay("10/15/97");
    r.Calls = 65535;
    r.Uk = -5;
    // The second date holds a quote and a backslash, which must be escaped for the parser to give
    // them back unchanged.
    Board b({r, BlankDay("x\"\\")});
    ToolResult t = RunTool({"export", b.dir.path(), "--format", "json"});
    ASSERT_EQ(t.status, 0) << t.err;
    auto j = nlohmann::json::parse(t.out);
    ASSERT_EQ(j.size(), 2u);
    std::string keys;
    for (auto& [k, v] : j[0].items()) keys += k + ",";
    // nlohmann's object sorts its keys; the header order is checked on the text.
    EXPECT_EQ(t.out.substr(0, 30), "[\n{\"index\":1,\"date\":\"10/15/97\"");
    // As many keys as the CSV header has columns: 14 up to download_kb, 26 speed slots, then
    // tail_hex and date_raw_hex.
    EXPECT_EQ(j[0].size(), 42u);
    EXPECT_EQ(j[0]["calls"], 65535);
    EXPECT_EQ(j[0]["upload_kb"], -5);
    EXPECT_EQ(j[0]["iso_date"], "1997-10-15");
    EXPECT_EQ(j[1]["date"], "x\"\\");
    EXPECT_EQ(j[1]["iso_date"], "");
    // A board without days still gives a valid, empty array. The temporary board lives to the end
    // of the statement, so it is there while the tool runs.
    EXPECT_EQ(RunTool({"export", Board({}).dir.path(), "--format", "json"}).out, "[]\n");
}

TEST(Export, ToAFile) {
    Board b(Records(2));
    TempDir out;
    ToolResult t = RunTool({"export", b.dir.path(), "-o", out.File("days.csv")});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, "");
    auto bytes = ReadBytes(out.File("days.csv"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(kHeader.size())), kHeader);
    ToolResult bad = RunTool({"export", b.dir.path(), "-o", out.File("no/such/dir.csv")});
    EXPECT_EQ(bad.status, 3);
    EXPECT_NE(bad.err.find("no/such/dir.csv"), std::string::npos);
}

TEST(CommandLine, UsageErrorsAreStatus2AndNameTheOption) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    // No board named b is made here, yet status 2 and not 3 is expected: the arguments have to be
    // refused before a board is looked for. 1997-02-30 has the right form but is no day.
    for (const Case& c : std::vector<Case>{{{}, "subcommand"},
                                           {{"export"}, "BOARD"},
                                           {{"export", "b", "--bogus"}, "--bogus"},
                                           {{"export", "b", "--format", "xml"}, "--format"},
                                           {{"export", "b", "--from", "1997-02-30"}, "--from"},
                                           {{"export", "b", "--century-pivot", "100"}, "--century-pivot"},
                                           {{"check", "b", "extra"}, "extra"},
                                           {{"frobnicate"}, "frobnicate"}}) {
        ToolResult t = RunTool(c.args);
        EXPECT_EQ(t.status, 2) << c.named;
        EXPECT_NE(t.err.find(c.named), std::string::npos) << t.err;
        EXPECT_EQ(t.out, "");
    }
}

TEST(CommandLine, HelpOnEverySubcommandAndVersion) {
    for (std::string sub : {"export", "import", "check", "summary", "report"}) {
        ToolResult t = RunTool({sub, "--help"});
        EXPECT_EQ(t.status, 0) << sub;
        EXPECT_NE(t.out.find("BOARD"), std::string::npos) << t.out;
    }
    ToolResult v = RunTool({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "daystats-data " + std::string(DS_VERSION) + "\n");
}

// ---- check ----

TEST(Check, EveryKindOfFinding) {
    HistoryRecord ok1 = BlankDay("10/01/97"), ok2 = BlankDay("10/02/97");
    ok1.Calls = ok2.Calls = 3;
    ok1.SpeedCalls[0] = 1;
    ok1.SpeedCalls[25] = 2;  // the hidden slots count too
    ok2.SpeedCalls[4] = 3;
    HistoryRecord longLen = BlankDay("10/03/97");
    // Gives two findings, the length byte and a date that does not count. 10/03 is therefore also
    // among the days missing before 10/06.
    longLen.DateLen = 12;
    HistoryRecord slots = BlankDay("10/06/97");
    slots.Calls = 5;
    slots.SpeedCalls[9] = 4;
    HistoryRecord minutes = BlankDay("10/07/97");
    minutes.Active = 1441;
    // Record 5 is set against 10/31 just before it and comes too early. Record 7 is set against
    // record 5, because record 6 has no valid date, and so 10/06 is in order although 10/31 stands
    // further up.
    Board b({ok1, ok2, longLen, BlankDay("10/31/97"), BlankDay("10/02/97"), BlankDay("13/01/97"), slots, minutes});
    auto bytes = b.historyBytes();
    bytes.insert(bytes.end(), 7, 0xEE);
    WriteBytes(b.history(), bytes);
    auto before = b.historyBytes();

    ToolResult t = RunTool({"check", b.dir.path()});
    EXPECT_EQ(t.status, 1) << t.err;
    // Findings on single records come first, in file order. The gaps follow by calendar, so record
    // 7 stands before record 4: 10/08 to 10/30 are the 23 days between 10/07 and 10/31. The
    // fragment is last, numbered 9 as the record it would have been.
    EXPECT_EQ(t.out,
              "3 10/03/97: the date's length byte is 12, above 8\n"
              "3 10/03/97: the date is not a calendar date (MM/DD/YY)\n"
              "5 10/02/97: comes after the later date 1997-10-31\n"
              "5 10/02/97: the same date as record 2\n"
              "6 13/01/97: the date is not a calendar date (MM/DD/YY)\n"
              "7 10/06/97: the speed slots add up to 4, the calls are 5\n"
              "8 10/07/97: 1441 active minutes, more than the 1440 of a day\n"
              "7 10/06/97: 3 days missing before 1997-10-06: 1997-10-03 to 1997-10-05\n"
              "4 10/31/97: 23 days missing before 1997-10-31: 1997-10-08 to 1997-10-30\n"
              "9: 7 bytes at the end, less than a record\n");
    // check only reads: the history, fragment included, must be the same bytes as before.
    EXPECT_EQ(b.historyBytes(), before);

    ToolResult j = RunTool({"check", b.dir.path(), "--json"});
    EXPECT_EQ(j.status, 1);
    auto arr = nlohmann::json::parse(j.out);
    // One object for each line of the text, in the same order, so the indexes below can be counted
    // off there.
    ASSERT_EQ(arr.size(), 10u);
    EXPECT_EQ(arr[0]["kind"], "length_byte");
    EXPECT_EQ(arr[0]["length_byte"], 12);
    EXPECT_EQ(arr[3]["kind"], "duplicate_date");
    EXPECT_EQ(arr[3]["first_index"], 2);
    EXPECT_EQ(arr[7]["kind"], "missing_days");
    EXPECT_EQ(arr[7]["days"], 3);
    EXPECT_EQ(arr[7]["from_iso_date"], "1997-10-03");
    EXPECT_EQ(arr[9]["kind"], "trailing_fragment");
    EXPECT_EQ(arr[9]["bytes"], 7);
    EXPECT_EQ(arr[9]["index"], 9);
}

TEST(Check, ACleanBoardIsStatus0) {
    // Neighbouring days only if 99 is read as 1999 and 00 as 2000; otherwise check would report
    // the order or a gap.
    HistoryRecord a = BlankDay("12/31/99"), c = BlankDay("01/01/00");
    Board b({a, c});
    ToolResult t = RunTool({"check", b.dir.path()});
    EXPECT_EQ(t.status, 0) << t.out << t.err;
    EXPECT_EQ(t.out, "");
    ToolResult j = RunTool({"check", b.dir.path(), "--json"});
    EXPECT_EQ(j.status, 0);
    EXPECT_EQ(j.out, "[]\n");
    EXPECT_EQ(RunTool({"check", Board({}).dir.path()}).status, 0);
}

}  // namespace
}  // namespace ds::testing
