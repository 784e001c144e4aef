// daystats-data's command line, run as the executable: its conventions, the
// dates it takes, the demo board.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/demo_board.h"
#include "datatool/dates.h"
#include "datatool/run_tool.h"
#include "support/fixtures.h"

namespace ds::testing {
namespace {

// Runs the data tool as a separate process and holds its status, standard output and standard
// error against what is expected. The conventions are rows of a table: each row has its
// placeholders filled in, is run once and is compared through Matches, which takes a whole text or
// a part of one. The help test sets two ways of asking side by side, and the date test calls
// ArgumentDay directly. The demo tests look at the files on disk, against bytes built in the test
// or put there beforehand.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A file that cannot be opened gives an empty string, not an error, so a row that expects text in
// {F} fails when the tool wrote none.
std::string Slurp(const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One line of the table: the arguments ({B} the board, {F} a file in a
// fresh directory), the environment, and what must come out. `out` and
// `err` are what the output holds (or, starting with '=', is exactly);
// `file`, what {F} holds afterwards.
struct Convention {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    // An empty string is found in every text, so it leaves that stream unchecked, while a lone '='
    // demands that nothing was written. For `file`, empty skips the check altogether.
    std::string out, err, file;
    std::string in = "";  // standard input
};

// rfind from position 0 can match at the first character only, which makes it a prefix test. "="
// asks for empty output, "=a" for exactly a, and "a" for an a anywhere.
bool Matches(const std::string& got, const std::string& want) {
    return want.rfind('=', 0) == 0 ? got == want.substr(1) : got.find(want) != std::string::npos;
}

TEST(Conventions, OfTheCommandLine) {
    // The rows share this board, so none may change it: import runs dry, on input that fails, or
    // without its FILE. The check rows expect status 1 because the speed slots of these days do
    // not add up to their calls.
    Board b(Records(3));  // 01/01/97 to 01/03/97
    const std::string csvHeader = "index,date,iso_date,";
    const std::string csv = RunTool({"export", b.dir.path()}).out;
    std::string badCsv = csv;  // the first day's active minutes not a number
    size_t cell = badCsv.find("1997-01-01,") + 11;
    // Cutting up to the next comma works for a number of any length and keeps the row's count of
    // cells, so the x is the one thing changed.
    badCsv.replace(cell, badCsv.find(',', cell) - cell, "x");
    // A row reads what, args, env, status, out, err, file, in. For `check -o FILE` that is: status
    // 1 because there are findings, nothing on either stream, the findings in {F}. Rows with
    // status 2 compare the whole message, up to the help command it ends with.
    const std::vector<Convention> table = {
        // - is standard output.
        {"export -o - writes to standard output", {"export", "{B}", "-o", "-"}, {}, 0, csvHeader, "=", ""},
        {"report -o - writes to standard output", {"report", "{B}", "-o", "-"}, {}, 0, "<!DOCTYPE html>", "=", ""},
        // - is standard input, named so.
        {"import - reads standard input", {"import", "{B}", "-", "--dry-run"}, {}, 0, "with <stdin>: 3 days", "=", "",
         csv},
        {"an error in standard input", {"import", "{B}", "-"}, {}, 1, "=",
         "<stdin>:2:23: active_minutes: \"x\" is not a whole number", "", badCsv},
        // One --format, --json kept.
        {"check --format json", {"check", "{B}", "--format", "json"}, {}, 1, "\"kind\":\"speed_slots\"", "=", ""},
        {"check --json, the same", {"check", "{B}", "--json"}, {}, 1, "\"kind\":\"speed_slots\"", "=", ""},
        {"check --format text", {"check", "{B}", "--format", "text"}, {}, 1, "the speed slots add up to", "=", ""},
        {"summary --format json", {"summary", "{B}", "--format", "json"}, {}, 0, "\"by\": \"month\"", "=", ""},
        {"summary --json, the same", {"summary", "{B}", "--json"}, {}, 0, "\"by\": \"month\"", "=", ""},
        {"a format that is none, with the nearest",
         {"summary", "{B}", "--format", "jsno"}, {}, 2, "=",
         "=daystats-data: summary: --format: jsno is not one of text, json (did you mean json?); see daystats-data "
         "help summary\n", ""},
        // -o on every subcommand that prints.
        {"check -o FILE", {"check", "{B}", "-o", "{F}"}, {}, 1, "=", "=", "the speed slots add up to"},
        {"summary -o FILE", {"summary", "{B}", "-o", "{F}"}, {}, 0, "=", "=", "Month   Days"},
        // Errors name the program, the subcommand, and the nearest name.
        {"a subcommand typed amiss", {"exprot", "{B}"}, {}, 2, "=",
         "=daystats-data: exprot is not a subcommand (did you mean export?); see daystats-data help\n", ""},
        {"an option typed amiss", {"export", "{B}", "--fromat", "json"}, {}, 2, "=",
         "=daystats-data: export: not expected: --fromat json (did you mean --format?); see daystats-data help "
         "export\n", ""},
        {"a program option typed amiss", {"--verison"}, {}, 2, "=",
         "=daystats-data: not expected: --verison (did you mean --version?); see daystats-data help\n", ""},
        {"no subcommand", {}, {}, 2, "=", "=daystats-data: a subcommand is needed; see daystats-data help\n", ""},
        {"arguments in the order given", {"export", "{B}", "x", "y", "z"}, {}, 2, "=",
         "=daystats-data: export: not expected: x y z; see daystats-data help export\n", ""},
        {"nothing near: no guess", {"export", "{B}", "--colour"}, {}, 2, "=",
         "=daystats-data: export: not expected: --colour; see daystats-data help export\n", ""},
        {"a missing -o", {"report", "{B}"}, {}, 2, "=",
         "=daystats-data: report: --output is required; see daystats-data help report\n", ""},
        {"report --help marks -o", {"report", "--help"}, {}, 0, "-o,--output FILE REQUIRED", "=", ""},
        // help [SUBCOMMAND] and -V.
        {"help", {"help"}, {}, 0, "Subcommands:\n  export", "=", ""},
        {"help SUBCOMMAND", {"help", "summary"}, {}, 0, "Usage: daystats-data summary [OPTIONS] BOARD", "=", ""},
        {"help of no subcommand", {"help", "sumary"}, {}, 2, "=",
         "=daystats-data: sumary is not a subcommand (did you mean summary?); see daystats-data help\n", ""},
        {"-V", {"-V"}, {}, 0, std::string("=daystats-data ") + DS_VERSION + "\n", "=", ""},
        // Dates as people write them; a range the wrong way round.
        {"M/D/YY and MM/DD/YYYY", {"export", "{B}", "--from", "1/2/97", "--to", "01/03/1997"}, {}, 0,
         "\n2,01/02/97,1997-01-02,", "=", ""},
        {"--from after --to", {"export", "{B}", "--from", "1997-01-03", "--to", "1/1/97"}, {}, 2, "=",
         "=daystats-data: export: --from: 1997-01-03 is after --to 1997-01-01; see daystats-data help export\n", ""},
        // DAYSTATS_BOARD where BOARD is the only positional argument.
        {"export of the default board", {"export"}, {"DAYSTATS_BOARD={B}"}, 0, "\n3,01/03/97,", "=", ""},
        {"check of the default board", {"check"}, {"DAYSTATS_BOARD={B}"}, 1, "the speed slots add up to", "=", ""},
        {"summary of the default board", {"summary", "--by", "year"}, {"DAYSTATS_BOARD={B}"}, 0, "\n1997      3", "=",
         ""},
        {"report of the default board", {"report", "-o", "-"}, {"DAYSTATS_BOARD={B}"}, 0, "<!DOCTYPE html>", "=", ""},
        {"BOARD given wins", {"export", "{B}"}, {"DAYSTATS_BOARD=/nonexistent"}, 0, csvHeader, "=", ""},
        {"import takes no default board", {"import", "{F}"}, {"DAYSTATS_BOARD={B}"}, 2, "=",
         "=daystats-data: import: FILE is required; see daystats-data help import\n", ""},
    };
    for (const Convention& c : table) {
        // Made anew for each row, so {F} is not there until the tool writes it and an earlier
        // row's file cannot satisfy a later one.
        TempDir tmp;
        // Works on a copy, so the table keeps its placeholders. A key is replaced where it first
        // occurs, which may be inside the string: `DAYSTATS_BOARD={B}` gets the board's path after
        // the equals sign. A second {B} in one string would stay.
        auto fill = [&](std::string s) {
            for (auto [key, value] : {std::pair<std::string, std::string>{"{B}", b.dir.path()}, {"{F}", tmp.File("f")}}) {
                if (auto at = s.find(key); at != std::string::npos) s.replace(at, key.size(), value);
            }
            return s;
        };
        std::vector<std::string> args, env;
        for (const std::string& a : c.args) args.push_back(fill(a));
        for (const std::string& e : c.env) env.push_back(fill(e));
        ToolResult t = RunTool(args, env, c.in);
        EXPECT_EQ(t.status, c.status) << c.what << "\n" << t.err;
        EXPECT_TRUE(Matches(t.out, c.out)) << c.what << ": standard output\n" << t.out.substr(0, 500);
        EXPECT_TRUE(Matches(t.err, c.err)) << c.what << ": standard error\n" << t.err;
        if (!c.file.empty()) {
            EXPECT_TRUE(Matches(Slurp(tmp.File("f")), c.file)) << c.what << ": the file";
        }
        // Had - been taken for a file's name, the output would lie in such a file. The path is
        // relative, so it is looked up in the test's own working directory.
        EXPECT_FALSE(std::filesystem::exists("-")) << c.what << ": a file named -";
    }
}

// help [SUBCOMMAND] prints what --help prints, for the program and each subcommand.
TEST(Conventions, HelpIsTheSameAsDashDashHelp) {
    ToolResult all = RunTool({"help"});
    ASSERT_EQ(all.status, 0);
    EXPECT_EQ(all.out, RunTool({"--help"}).out);
    for (const char* sub : {"export", "import", "check", "diff", "summary", "report", "demo"}) {
        ToolResult h = RunTool({"help", sub});
        EXPECT_EQ(h.status, 0) << sub;
        // The line break, the two blanks and the blank after the name pin this to a line of the
        // list; the word in running text, or a longer name that starts alike, does not count.
        EXPECT_NE(all.out.find(std::string("\n  ") + sub + " "), std::string::npos) << sub << " is not listed";
        EXPECT_EQ(h.out, RunTool({sub, "--help"}).out) << sub;
    }
}

// --from and --to as people write dates; two-digit years through the pivot.
TEST(ArgumentDay, TakesIsoAndTheUsSlashedForms) {
    using datatool::ArgumentDay;
    const int32_t jan5 = datatool::DayNumber({1998, 1, 5});
    struct Case {
        const char* text;
        // nullopt marks text that must be refused: a day the calendar lacks (2/29/1999), an empty
        // or overlong part, a year of one or three digits, an ISO date without its leading zeros.
        // With the default pivot 98 is 1998, but 79 is 2079.
        std::optional<int32_t> day;
    } cases[] = {
        {"1998-01-05", jan5},  {"01/05/98", jan5},    {"1/5/98", jan5},      {"01/05/1998", jan5},
        {"1/5/1998", jan5},    {"1/05/98", jan5},     {"12/31/79", datatool::DayNumber({2079, 12, 31})},
        {"2/29/2000", datatool::DayNumber({2000, 2, 29})},
        {"2/29/1999", std::nullopt}, {"13/1/98", std::nullopt}, {"1/32/98", std::nullopt},
        {"0/5/98", std::nullopt},    {"1/5/998", std::nullopt}, {"1/5/8", std::nullopt},
        {"1//98", std::nullopt},     {"/5/98", std::nullopt},   {"1/5/98/", std::nullopt},
        {"001/5/98", std::nullopt},  {"1/5/9a", std::nullopt},  {"98-01-05", std::nullopt},
        {"1998-1-5", std::nullopt},  {"", std::nullopt},
    };
    // Optionals are equal when both are empty or both hold the same number, so one comparison
    // covers refusal and result.
    for (const Case& c : cases) EXPECT_EQ(ArgumentDay(c.text, datatool::kDefaultPivot), c.day) << c.text;
}

TEST(Demo, WritesMakeDemosBoardAndSaysHowToStartTheEditor) {
    TempDir tmp;
    std::string dir = tmp.File("try it");  // made, with a blank in its name
    ToolResult t = RunTool({"demo", dir});
    ASSERT_EQ(t.status, 0) << t.err;
    // The bytes of `make demo` for the same place, CONFIG.MV naming it.
    std::string data = std::filesystem::absolute(dir + "/BOARD/DATA").lexically_normal().string();
    // The configuration must name the data directory by its absolute path, so the expected bytes
    // are built from that and not from dir as passed.
    EXPECT_EQ(ReadBytes(dir + "/BOARD/CONFIG.MV"), demo::ConfigBytes(demo::BoardPath(data)));
    std::vector<HistoryRecord> days = demo::History();
    // HISTORY.DAT is the records back to back with nothing before or between them, so the vector's
    // memory, seen as bytes, is the whole expected file.
    const auto* first = reinterpret_cast<const uint8_t*>(days.data());
    EXPECT_EQ(ReadBytes(dir + "/BOARD/DATA/HISTORY.DAT"),
              std::vector<uint8_t>(first, first + days.size() * sizeof(HistoryRecord)));
    EXPECT_EQ(ReadBytes(dir + "/HELP.DAT"), Bytes(demo::HelpText()));
    EXPECT_NE(t.out.find("cd \"" + dir + "\"\n    daystats BOARD\n"), std::string::npos) << t.out;
    // The data tool finds the days through it as the editor would.
    ToolResult check = RunTool({"check", dir + "/BOARD"});
    // Status 0 asks for more than finding the board: check must have no findings in the demo days
    // either.
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// Nothing overwritten where a board is: each file of one, or DIR a board itself.
TEST(Demo, RefusesADirectoryThatHoldsABoard) {
    for (const char* held : {"BOARD/CONFIG.MV", "BOARD/DATA/HISTORY.DAT", "HELP.DAT", "CONFIG.MV"}) {
        TempDir tmp;
        // The directories exist in all four rounds, so the refusal has to come from the one file
        // held, which the message names.
        std::filesystem::create_directories(tmp.File("BOARD/DATA"));
        WriteBytes(tmp.File(held), {'m', 'i', 'n', 'e'});
        ToolResult t = RunTool({"demo", tmp.path()});
        EXPECT_EQ(t.status, 1) << held;
        EXPECT_EQ(t.err, "daystats-data: " + tmp.path() + " holds a board already (" + tmp.File(held) +
                             "): nothing written\n");
        EXPECT_EQ(ReadBytes(tmp.File(held)), Bytes("mine")) << held;
        // These are the three files demo writes. With CONFIG.MV held in DIR itself, none of them
        // is skipped and all three must be missing; otherwise the other two must.
        for (const char* other : {"BOARD/CONFIG.MV", "BOARD/DATA/HISTORY.DAT", "HELP.DAT"})
            if (std::string(other) != held) {
                EXPECT_FALSE(std::filesystem::exists(tmp.File(other))) << other;
            }
    }
}

}  // namespace
}  // namespace ds::testing
