// daystats-data beside a move the editor left half made (HISTORY.MOV): the
// subcommands that only read refuse and say how to finish it, so that no
// export shows a day twice; an import finishes it first, so that HISTORY.BAK
// holds the whole file.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/move_record.h"
#include "datatool/run_tool.h"
#include "support/fixtures.h"
#include "support/left_move.h"

namespace ds::testing {
namespace {

constexpr int kCount = 4000;  // two pieces of 256 KiB: one moved, one not

void LeaveDeletionOfDay1(const Board& b) {
    ASSERT_TRUE(LeaveHalfMadeMove(b.history(), 'D', 0, 262144, Records(1)[0]));
}

TEST(LeftMove, ReadingSubcommandsRefuseAndSayHowToFinishIt) {
    Board b(Records(kCount));
    LeaveDeletionOfDay1(b);
    const auto half = b.historyBytes();
    TempDir out;
    const std::vector<std::vector<std::string>> reading = {
        {"export", b.dir.path(), "-o", out.File("d.csv")},
        {"check", b.dir.path()},
        {"summary", b.dir.path()},
        {"report", b.dir.path(), "-o", out.File("r.html")},
        {"import", b.dir.path(), out.File("none.csv"), "--dry-run"},
        {"diff", b.history(), b.dir.path()},
    };
    for (const auto& args : reading) {
        SCOPED_TRACE(args[0]);
        ToolResult r = RunTool(args);
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.err.find(kMoveRecordName), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("start daystats on the board"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(out.File("d.csv")));
    EXPECT_FALSE(std::filesystem::exists(out.File("r.html")));
    EXPECT_TRUE(b.historyBytes() == half);
}

TEST(LeftMove, ImportFinishesItFirst) {
    auto records = Records(kCount);
    Board b(records);
    TempDir out;
    ASSERT_EQ(RunTool({"export", b.dir.path(), "-o", out.File("d.csv")}).status, 0);
    LeaveDeletionOfDay1(b);
    ToolResult i = RunTool({"import", b.dir.path(), out.File("d.csv")});
    ASSERT_EQ(i.status, 0) << i.err;
    EXPECT_TRUE(b.historyBytes() == HistoryBytes(records));
    // The file before the import is the whole file after the deletion.
    records.erase(records.begin());
    EXPECT_TRUE(ReadBytes(b.dir.File("HISTORY.BAK")) == HistoryBytes(records));
    EXPECT_FALSE(MoveLeftBehind(b.history().c_str()));
}

}  // namespace
}  // namespace ds::testing
