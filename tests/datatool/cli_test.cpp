// daystats-data's command line, run as the executable: the demo board.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/demo_board.h"
#include "datatool/dates.h"
#include "datatool/run_tool.h"
#include "support/fixtures.h"

namespace ds::testing {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// --from and --to as people write dates; two-digit years through the pivot.
TEST(ArgumentDay, TakesIsoAndTheUsSlashedForms) {
    using datatool::ArgumentDay;
    const int32_t jan5 = datatool::DayNumber({1998, 1, 5});
    struct Case {
        const char* text;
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
    for (const Case& c : cases) EXPECT_EQ(ArgumentDay(c.text, datatool::kDefaultPivot), c.day) << c.text;
}

TEST(Demo, WritesMakeDemosBoardAndSaysHowToStartTheEditor) {
    TempDir tmp;
    std::string dir = tmp.File("try it");  // made, with a blank in its name
    ToolResult t = RunTool({"demo", dir});
    ASSERT_EQ(t.status, 0) << t.err;
    // The bytes of `make demo` for the same place, CONFIG.MV naming it.
    std::string data = std::filesystem::absolute(dir + "/BOARD/DATA").lexically_normal().string();
    EXPECT_EQ(ReadBytes(dir + "/BOARD/CONFIG.MV"), demo::ConfigBytes(demo::BoardPath(data)));
    std::vector<HistoryRecord> days = demo::History();
    const auto* first = reinterpret_cast<const uint8_t*>(days.data());
    EXPECT_EQ(ReadBytes(dir + "/BOARD/DATA/HISTORY.DAT"),
              std::vector<uint8_t>(first, first + days.size() * sizeof(HistoryRecord)));
    EXPECT_EQ(ReadBytes(dir + "/HELP.DAT"), Bytes(demo::HelpText()));
    EXPECT_NE(t.out.find("cd \"" + dir + "\"\n    daystats BOARD\n"), std::string::npos) << t.out;
    // The data tool finds the days through it as the editor would.
    ToolResult check = RunTool({"check", dir + "/BOARD"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// Nothing overwritten where a board is: each file of one, or DIR a board itself.
TEST(Demo, RefusesADirectoryThatHoldsABoard) {
    for (const char* held : {"BOARD/CONFIG.MV", "BOARD/DATA/HISTORY.DAT", "HELP.DAT", "CONFIG.MV"}) {
        TempDir tmp;
        std::filesystem::create_directories(tmp.File("BOARD/DATA"));
        WriteBytes(tmp.File(held), {'m', 'i', 'n', 'e'});
        ToolResult t = RunTool({"demo", tmp.path()});
        EXPECT_EQ(t.status, 1) << held;
        EXPECT_EQ(t.err, "daystats-data: " + tmp.path() + " holds a board already (" + tmp.File(held) +
                             "): nothing written\n");
        EXPECT_EQ(ReadBytes(tmp.File(held)), Bytes("mine")) << held;
        for (const char* other : {"BOARD/CONFIG.MV", "BOARD/DATA/HISTORY.DAT", "HELP.DAT"})
            if (std::string(other) != held) {
                EXPECT_FALSE(std::filesystem::exists(tmp.File(other))) << other;
            }
    }
}

}  // namespace
}  // namespace ds::testing
