// daystats-data diff, run as the executable: OLD a board's directory, NEW a
// history file, each case a change made to a copy and the lines it gives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "datatool/run_tool.h"
#include "support/fixtures.h"

namespace ds::testing {
namespace {

// Gives the tool two histories that start out as the same five days and differ only by what a
// case's edit does to them. The parameterized test writes the old side into a board's directory
// and the new side to a single file, appends the case's options to the command, and compares the
// output whole, so the order of the lines counts too. A separate test covers output to a file, the
// targets that are refused, and the statuses for bad arguments and missing files.
struct Side {
    std::vector<HistoryRecord> days = Records(5);  // 01/01/97 to 01/05/97
    std::string fragment;
};

// Clears the field first, so that a short date leaves zeros and not the end of the old one:
// "1/3/97" fills six bytes and the last two are 0. The date must fit in DateChars, since its
// length is not checked here.
void SetDate(HistoryRecord& r, const std::string& date) {
    std::memset(r.DateChars, 0, sizeof r.DateChars);
    r.DateLen = static_cast<uint8_t>(date.size());
    std::memcpy(r.DateChars, date.data(), date.size());
}

struct DiffCase {
    // Becomes the end of the test's name, so it must be unique in the table and made of letters
    // and digits.
    const char* name;
    std::function<void(Side& old, Side& now)> edit;
    std::vector<std::string> args;
    int status;
    std::string out;
};

const DiffCase kCases[] = {
    {"Same", [](Side&, Side&) {}, {}, 0, ""},
    {"OneField",
     [](Side& o, Side& n) {
         // Both sides are set, so the expected line does not depend on the number of calls Records
         // gives.
         o.days[4].Calls = 57;
         n.days[4].Calls = 77;
     },
     {}, 1, "day 5 (01/05/97): calls 57 -> 77\n"},
    {"SeveralFieldsOfADayInColumnOrder",
     [](Side& o, Side& n) {
         o.days[1].Uk = -5;
         n.days[1].Uk = 7;
         // Slot 0 is calls_local, which makes slot 7 calls_9600; from 22 on the columns are named
         // by the slot's number, as slot_25 is.
         o.days[1].SpeedCalls[7] = 1;
         n.days[1].SpeedCalls[7] = 2;
         o.days[1].SpeedCalls[25] = 10;
         n.days[1].SpeedCalls[25] = 11;
     },
     {}, 1,
     "day 2 (01/02/97): upload_kb -5 -> 7\nday 2 (01/02/97): calls_9600 1 -> 2\n"
     "day 2 (01/02/97): slot_25 10 -> 11\n"},
    {"Added", [](Side&, Side& n) { n.days = Records(7); }, {}, 1,
     "day 6 (01/06/97): added\nday 7 (01/07/97): added\n"},
    {"Removed", [](Side&, Side& n) { n.days.pop_back(); }, {}, 1, "day 5 (01/05/97): removed\n"},
    {"ChangedDate", [](Side&, Side& n) { SetDate(n.days[2], "01/30/97"); }, {}, 1,
     "day 3 (01/03/97): date 01/03/97 -> 01/30/97\n"},
    // The same shown date, a byte after it that the board does not show.
    {"RawDateBytes",
     [](Side& o, Side& n) {
         SetDate(o.days[2], "1/3/97");
         SetDate(n.days[2], "1/3/97");
         // The length stays 6, so both dates read 1/3/97, but the raw bytes are now 06, the six
         // characters, 00 and 58. The old side has only zeros past its length and so an empty
         // date_raw_hex.
         n.days[2].DateChars[7] = 'X';
     },
     {}, 1, "day 3 (1/3/97): date_raw_hex (empty) -> 06312f332f39370058\n"},
    {"Tail",
     [](Side& o, Side& n) {
         std::memset(o.days[0].TailBytes, 0, 16);
         std::memset(n.days[0].TailBytes, 0, 16);
         n.days[0].TailBytes[15] = 0xff;
     },
     {}, 1,
     "day 1 (01/01/97): tail_hex 00000000000000000000000000000000 -> 000000000000000000000000000000ff\n"},
    {"FragmentOnOneSide", [](Side&, Side& n) { n.fragment = "abc"; }, {}, 1, "trailing fragment: none -> 3 bytes\n"},
    {"FragmentsThatDiffer",
     [](Side& o, Side& n) {
         // Equal lengths, so only a comparison of the bytes themselves can tell these apart.
         o.fragment = "abc";
         n.fragment = "abd";
     },
     {}, 1, "trailing fragment: 3 bytes -> 3 bytes, different bytes\n"},
    {"SameFragment",
     [](Side& o, Side& n) {
         o.fragment = "abc";
         n.fragment = "abc";
     },
     {}, 0, ""},
    {"JsonOneObjectPerChange",
     [](Side& o, Side& n) {
         o.days[4].Calls = 57;
         n.days[4].Calls = 77;
         n.days.push_back(Records(6)[5]);
     },
     {"--format", "json"}, 1,
     "[\n{\"change\":\"changed\",\"day\":5,\"date\":\"01/05/97\",\"column\":\"calls\",\"old\":57,\"new\":77},\n"
     "{\"change\":\"added\",\"day\":6,\"date\":\"01/06/97\"}\n]\n"},
    {"JsonSame", [](Side&, Side&) {}, {"--format", "json"}, 0, "[]\n"},
    {"QuietSaysOnlyByItsStatus", [](Side&, Side& n) { n.days[0].Calls ^= 1; }, {"-q"}, 1, ""},
    {"QuietSame", [](Side&, Side&) {}, {"-q"}, 0, ""},
    // A day put in at the front: by number every day differs, by date one is added.
    {"ByDateAnInsertedDay",
     [](Side& o, Side& n) {
         HistoryRecord first = Records(1)[0];
         SetDate(first, "12/31/96");
         // Everything moves up by one: 01/04/97 is day 4 of OLD and day 5 of NEW, hence "day 4 ->
         // 5". Index 3 on the old side and index 4 on the new are therefore the same day.
         n.days.insert(n.days.begin(), first);
         o.days[3].Calls = 57;
         n.days[4].Calls = 77;
     },
     {"--by-date"}, 1, "day 4 -> 5 (01/04/97): calls 57 -> 77\nday 1 (12/31/96): added\n"},
    {"ByDateRemovedAndSame",
     [](Side&, Side& n) { n.days.erase(n.days.begin() + 1); }, {"--by-date"}, 1, "day 2 (01/02/97): removed\n"},
    // Which of two days of 01/03/97 is the one of OLD is not guessed.
    {"ByDateDuplicateIsReported",
     [](Side& o, Side& n) {
         // NEW now has 01/03/97 twice and no 01/04/97. The doubled date is reported and left out,
         // day 4 of OLD finds no partner and counts as removed, and day 5 is still compared.
         SetDate(n.days[3], "01/03/97");
         o.days[4].Calls = 57;
         n.days[4].Calls = 77;
     },
     {"--by-date"}, 1,
     "date 01/03/97: 2 days in NEW (days 3, 4): not compared\nday 4 (01/04/97): removed\n"
     "day 5 (01/05/97): calls 57 -> 77\n"},
    {"ByDateJson",
     [](Side& o, Side& n) {
         // Here OLD has the doubled date, on days 1 and 3, and has lost 01/01/97, so day 1 of NEW
         // counts as added. The 01/03/97 of NEW is not called added, because its date is set aside
         // as a duplicate.
         SetDate(o.days[0], "01/03/97");
         n.days.erase(n.days.begin() + 1);
     },
     {"--by-date", "--format", "json"}, 1,
     "[\n{\"change\":\"duplicate_date\",\"file\":\"OLD\",\"date\":\"01/03/97\",\"days\":[1,3]},\n"
     "{\"change\":\"removed\",\"old_day\":2,\"date\":\"01/02/97\"},\n"
     "{\"change\":\"added\",\"new_day\":1,\"date\":\"01/01/97\"}\n]\n"},
};

class Diff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(Diff, LinesAndStatus) {
    const DiffCase& c = GetParam();
    Side o, n;
    c.edit(o, n);
    // The board supplies the directory and its configuration; its history is written again below,
    // because the fragment has to follow the records.
    Board old(o.days);
    TempDir dir;
    auto bytes = [](const Side& s) {
        std::vector<uint8_t> b = HistoryBytes(s.days);
        b.insert(b.end(), s.fragment.begin(), s.fragment.end());
        return b;
    };
    WriteBytes(old.history(), bytes(o));
    WriteBytes(dir.File("backup copy"), bytes(n));
    std::vector<std::string> args = {"diff", old.dir.path(), dir.File("backup copy")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    // Differences are a result and not an error: even with status 1 nothing goes to standard
    // error.
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Diff, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DiffCase>& i) { return std::string(i.param.name); });

TEST(DiffCommand, ToAFileAndTheStatusesOfTrouble) {
    Board a(Records(3)), b(Records(4));
    TempDir out;
    ToolResult r = RunTool({"diff", a.dir.path(), b.dir.path(), "-o", out.File("changes")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    auto written = ReadBytes(out.File("changes"));
    EXPECT_EQ(std::string(written.begin(), written.end()), "day 4 (01/04/97): added\n");

    // Never written over a file compared, nor a board's file.
    for (const std::string& target : {a.history(), b.config(), b.history()}) {
        r = RunTool({"diff", a.dir.path(), b.dir.path(), "-o", target});
        EXPECT_EQ(r.status, 2) << target << ": " << r.err;
    }
    r = RunTool({"diff", a.dir.path(), b.history(), "-o", b.history()});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(ReadBytes(b.config()), ConfigBytes(b.dir.path(), "Merovale BBS", "Sysop Test"));
    EXPECT_EQ(a.historyBytes(), HistoryBytes(Records(3)));
    EXPECT_EQ(b.historyBytes(), HistoryBytes(Records(4)));

    // A file that is not there gives 3, which keeps it apart from 1 for differences and 2 for a
    // refused command line.
    r = RunTool({"diff", a.dir.path(), out.File("no such file")});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("no such file"), std::string::npos) << r.err;
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"diff", a.dir.path()},
                                         {"diff", a.dir.path(), b.dir.path(), "--format", "csv"}}) {
        r = RunTool(bad);
        EXPECT_EQ(r.status, 2) << r.err;
    }
}

}  // namespace
}  // namespace ds::testing
