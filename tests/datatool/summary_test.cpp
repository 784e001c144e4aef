// daystats-data summary and report, run as the executable.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <iterator>
#include <sstream>
#include <vector>

#include "datatool/run_tool.h"
#include "support/fixtures.h"

namespace ds::testing {
namespace {

// Runs the tool's summary and report commands on small boards through RunTool and compares exit
// status and printed text with known figures. Sample builds its board from Day, which ties the
// fields to the call count: Active is ten times Calls, NewUsers is 1 and Dk is 65536, so the new
// users in a total equal its days and 10 + 20 calls give 300 active minutes. The expected tables
// and JSON rest on these values, so a change in Day or Sample has to be carried into them. The
// width test fills its own directory with the DS_MAKE_BOARD program instead.
HistoryRecord Day(const std::string& date, uint16_t calls, int32_t uk) {
    HistoryRecord r = BlankDay(date);
    r.Active = static_cast<uint16_t>(calls * 10);
    r.Calls = calls;
    r.NewUsers = 1;
    r.Uk = uk;
    r.Dk = 65536;
    return r;
}

// Three days in two months, one day that is no date, one outside a range.
Board Sample() {
    // 99/99/99 carries 999 calls and 999 uk, so counting it would show at once: 1059 calls in the
    // total instead of 60.
    return Board({Day("12/30/99", 10, -5), Day("12/31/99", 20, 7), Day("99/99/99", 999, 999),
                  Day("01/03/00", 30, 100)});
}

TEST(Summary, TotalsPerMonthAlignedWithATotalLine) {
    Board b = Sample();
    ToolResult t = RunTool({"summary", b.dir.path()});
    ASSERT_EQ(t.status, 0) << t.err;
    // December's uk is -5 + 7 = 2, so negative amounts are summed with their sign; January's 100
    // makes the total 102.
    EXPECT_EQ(t.out,
              // Wider than 80 columns in one: two tables.
              "Month   Days Active Calls NewUsr PubPst PrvPst NetPst\n"
              "1999-12    2    300    30      2      0      0      0\n"
              "2000-01    1    300    30      1      0      0      0\n"
              "Total      3    600    60      3      0      0      0\n"
              "\n"
              "Month   Days Errors Upload Dnload Up kB Down kB\n"
              "1999-12    2      0      0      0     2  131072\n"
              "2000-01    1      0      0      0   100   65536\n"
              "Total      3      0      0      0   102  196608\n");
}

// The headings after the period's own: every line that starts a table.
std::vector<std::string> Headings(const std::string& out) {
    std::vector<std::string> h;
    std::istringstream lines(out);
    bool first = true;
    for (std::string l; std::getline(lines, l);) {
        // Cuts the label heading off at the first blank. A heading line without a blank would make
        // substr throw.
        if (first) h.push_back(l.substr(l.find(' ')));
        // An empty line ends a table, so the line after it is taken as the next heading.
        first = l.empty();
    }
    return h;
}

TEST(Summary, TheSameHeadingsForEveryPeriod) {
    Board b = Sample();
    ToolResult month = RunTool({"summary", b.dir.path()});
    ASSERT_EQ(month.status, 0) << month.err;
    std::vector<std::string> want = Headings(month.out);
    ASSERT_EQ(want.size(), 2u) << month.out;
    for (const char* by : {"year", "weekday"}) {
        ToolResult t = RunTool({"summary", b.dir.path(), "--by", by});
        ASSERT_EQ(t.status, 0) << t.err;
        std::vector<std::string> got = Headings(t.out);
        // Stops here on a different count, since the loop below indexes want by got's positions.
        ASSERT_EQ(got.size(), want.size()) << by << "\n" << t.out;
        // The words alike; the label column is as wide as its longest name.
        for (size_t i = 0; i < got.size(); ++i) {
            // Splitting at blanks drops the padding, which differs with the width of the label
            // column.
            std::istringstream a(got[i]), w(want[i]);
            std::vector<std::string> aw{std::istream_iterator<std::string>(a), {}};
            std::vector<std::string> ww{std::istream_iterator<std::string>(w), {}};
            EXPECT_EQ(aw, ww) << by;
        }
    }
}

TEST(Summary, ByYearAndWeekdayInARange) {
    Board b = Sample();
    // The range includes its first day: 12/31/99 counts and 12/30/99 does not, which leaves one
    // day in each year.
    ToolResult y = RunTool({"summary", b.dir.path(), "--by", "year", "--from", "12/31/99"});
    ASSERT_EQ(y.status, 0) << y.err;
    std::istringstream lines(y.out);
    std::string header, l1, l2, total;
    std::getline(lines, header);
    std::getline(lines, l1);
    std::getline(lines, l2);
    std::getline(lines, total);
    // Eleven characters reach to the right edge of the Days column, so label, padding and day
    // count are checked together.
    EXPECT_EQ(header.substr(0, 11), "Year   Days");
    EXPECT_EQ(l1.substr(0, 11), "1999      1");
    EXPECT_EQ(l2.substr(0, 11), "2000      1");
    EXPECT_EQ(total.substr(0, 11), "Total     2");
    // 12/30/99 was a Thursday, 12/31/99 a Friday, 01/03/00 a Monday: Monday first.
    ToolResult w = RunTool({"summary", b.dir.path(), "--by", "weekday"});
    ASSERT_EQ(w.status, 0);
    std::istringstream wl(w.out);
    std::vector<std::string> names;
    // Reads the first table only, up to the empty line. Weekdays without a day get no line, so
    // Tue, Wed, Sat and Sun are absent.
    for (std::string l; std::getline(wl, l) && !l.empty();) names.push_back(l.substr(0, l.find(' ')));
    EXPECT_EQ(names, (std::vector<std::string>{"Day", "Mon", "Thu", "Fri", "Total"}));
}

TEST(Summary, JsonHasTheSameNumbers) {
    Board b = Sample();
    ToolResult t = RunTool({"summary", b.dir.path(), "--json"});
    ASSERT_EQ(t.status, 0) << t.err;
    auto j = nlohmann::json::parse(t.out);
    EXPECT_EQ(j["by"], "month");
    // Must hold before the elements are indexed below.
    ASSERT_EQ(j["periods"].size(), 2u);
    EXPECT_EQ(j["periods"][0]["period"], "1999-12");
    EXPECT_EQ(j["periods"][0]["days"], 2);
    EXPECT_EQ(j["periods"][0]["upload_kb"], 2);
    EXPECT_EQ(j["total"]["calls"], 60);
    EXPECT_EQ(j["total"]["download_kb"], 196608);
}

TEST(Summary, ABoardOfNinetyYearsStillFitsEightyColumns) {
    TempDir dir;
    // 32767 days are about 89.7 years of 365.25 days.
    int status = std::system((std::string(DS_MAKE_BOARD) + " " + dir.path() + " 32767").c_str());
    ASSERT_EQ(status, 0);
    for (std::string by : {"month", "year", "weekday"}) {
        ToolResult t = RunTool({"summary", dir.path(), "--by", by});
        ASSERT_EQ(t.status, 0) << t.err;
        std::istringstream lines(t.out);
        size_t n = 0, totals = 0;
        for (std::string l; std::getline(lines, l); ++n) {
            EXPECT_LE(l.size(), 80u) << by << ": " << l;
            // True only for a line that begins with Total.
            if (l.rfind("Total", 0) == 0) {
                ++totals;
                std::istringstream cells(l);
                std::string label, days;
                // Days is the first column after the label in both tables, so each total must show
                // the full count.
                cells >> label >> days;
                EXPECT_EQ(days, "32767") << l;
            }
        }
        // Too wide for one table: the counters in two, each with its total.
        EXPECT_EQ(totals, 2u) << t.out;
    }
}

TEST(Report, WritesOnePageAndRefusesWithoutAFile) {
    Board b = Sample();
    TempDir out;
    // The page goes to a directory of its own, apart from the board's files.
    ToolResult t = RunTool({"report", b.dir.path(), "-o", out.File("r.html")});
    ASSERT_EQ(t.status, 0) << t.err;
    auto bytes = ReadBytes(out.File("r.html"));
    std::string page(bytes.begin(), bytes.end());
    EXPECT_EQ(page.substr(0, 15), "<!DOCTYPE html>");
    EXPECT_NE(page.find("<h1>Merovale BBS</h1>"), std::string::npos);
    // The range runs from the first real date to the last, and 99/99/99 is not among the 3 days.
    EXPECT_NE(page.find("1999-12-30 to 2000-01-03, 3 days"), std::string::npos);
    EXPECT_EQ(RunTool({"report", b.dir.path()}).status, 2);
}

}  // namespace
}  // namespace ds::testing
