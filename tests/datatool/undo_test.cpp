// daystats-data undo: each kind of change, made by the editors or an import,
// on record in the change log and taken back to the file byte for byte; a
// change made meanwhile that stops it; an editor that holds the file; a
// backup replaced by a later import.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "data/change_log.h"
#include "datatool/run_tool.h"
#include "e2e/program.h"
#include "e2e/programs.h"
#include "support/fixtures.h"

namespace ds::testing {
namespace {

// The editor started on the board, the keys typed, then Q.
void Edit(const std::string& editor, const Board& b, const std::string& keys) {
    e2e::Program p;
    p.Start(editor, {b.dir.path()});
    ASSERT_TRUE(p.t.WaitForText("[1/", e2e::kWait)) << p.t.Screen();
    p.t.Send(keys);
    p.Quit();
}

// An import of the board's days with day 2's calls made 7777.
void ImportWithDay2Changed(const Board& b) {
    auto mine = b.historyBytes();
    std::vector<HistoryRecord> now(mine.size() / kHistoryRecordSize);
    std::memcpy(now.data(), mine.data(), now.size() * kHistoryRecordSize);
    now[1].Calls = 7777;
    Board changed(now);
    TempDir out;
    ASSERT_EQ(RunTool({"export", changed.dir.path(), "-o", out.File("d.csv")}).status, 0);
    ToolResult i = RunTool({"import", b.dir.path(), out.File("d.csv")});
    ASSERT_EQ(i.status, 0) << i.err;
}

std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

struct UndoCase {
    const char* name;
    std::function<void(const std::string& editor, const Board&)> change;
    std::string logged;  // what log's newest line says
};

TEST(Undo, EachChangeLoggedAndTakenBackByteForByte) {
    const std::string day2 = "day 2 (" + std::string(DateText(Records(4)[1]).View()) + ")";
    const UndoCase cases[] = {
        {"edit", [](const std::string& ed, const Board& b) { Edit(ed, b, "]225\r"); },
         day2 + ": calls " + std::to_string(Records(4)[1].Calls) + " -> 25"},
        {"insert", [](const std::string& ed, const Board& b) { Edit(ed, b, "]I030397"); }, "day 2 (03/03/97) inserted"},
        {"delete", [](const std::string& ed, const Board& b) { Edit(ed, b, "]D"); }, day2 + " deleted"},
        {"import", [](const std::string&, const Board& b) { ImportWithDay2Changed(b); },
         "import: 1 changed, 0 added, 0 removed; 4 days"},
    };
    for (const std::string& editor : {e2e::kDos, e2e::kOs2})
        for (const UndoCase& c : cases) {
            SCOPED_TRACE(editor + " " + c.name);
            Board b(Records(4));
            const auto before = b.historyBytes();
            c.change(editor, b);
            ASSERT_NE(b.historyBytes(), before);
            ToolResult log = RunTool({"log", b.dir.path()});
            ASSERT_EQ(log.status, 0) << log.err;
            EXPECT_NE(FirstLine(log.out).find("  " + c.logged), std::string::npos) << log.out;
            ToolResult dry = RunTool({"undo", b.dir.path(), "--dry-run"});
            EXPECT_EQ(dry.status, 0) << dry.err;
            EXPECT_NE(dry.out.find("would take back #1  " + c.logged), std::string::npos) << dry.out;
            EXPECT_NE(b.historyBytes(), before);
            ToolResult u = RunTool({"undo", b.dir.path()});
            ASSERT_EQ(u.status, 0) << u.err;
            EXPECT_TRUE(b.historyBytes() == before);
            // The undo is a change on record too.
            EXPECT_NE(FirstLine(RunTool({"log", b.dir.path()}).out).find("  undo of #1; "), std::string::npos);
        }
}

// Another program rewrote the day since: nothing is taken back, and the
// message names the day.
TEST(Undo, ADayChangedSinceStopsIt) {
    Board b(Records(4));
    Edit(e2e::kDos, b, "]225\r" "]333\r");  // day 2's calls, then day 3's new users
    auto now = b.historyBytes();
    now[kHistoryRecordSize + 3] ^= 1;  // another program changes day 2's date
    WriteBytes(b.history(), now);
    ToolResult u = RunTool({"undo", b.dir.path(), "2"});
    EXPECT_EQ(u.status, 1);
    EXPECT_NE(u.err.find("day 2 is no longer what #1"), std::string::npos) << u.err;
    EXPECT_NE(u.err.find("nothing from there on was taken back"), std::string::npos) << u.err;
    // The later edit, of day 3, is taken back; day 2 stays as the other program left it.
    auto expected = now;
    const auto original = HistoryBytes(Records(4));
    std::copy_n(original.begin() + 2 * kHistoryRecordSize, kHistoryRecordSize, expected.begin() + 2 * kHistoryRecordSize);
    EXPECT_TRUE(b.historyBytes() == expected);
}

// The editor holds the file: undo waits for it to quit.
TEST(Undo, RefusedWhileAnEditorHasTheFile) {
    for (const std::string& editor : {e2e::kDos, e2e::kOs2}) {
        Board b(Records(4));
        Edit(editor, b, "]225\r");
        const auto edited = b.historyBytes();
        e2e::Program p;
        p.Start(editor, {b.dir.path()});
        ASSERT_TRUE(p.WaitEntry(1, 4)) << p.t.Screen();
        ToolResult u = RunTool({"undo", b.dir.path()});
        EXPECT_EQ(u.status, 1) << editor;
        EXPECT_NE(u.err.find("is open in an editor"), std::string::npos) << u.err;
        EXPECT_TRUE(b.historyBytes() == edited);
        p.Quit();
        EXPECT_EQ(RunTool({"undo", b.dir.path()}).status, 0);
        EXPECT_TRUE(b.historyBytes() == HistoryBytes(Records(4)));
    }
}

// A later import replaced the backup an earlier one made: undo takes back
// the later import and stops at the earlier, saying why.
TEST(Undo, StopsAtAnImportWhoseBackupWasReplaced) {
    Board b(Records(4));
    ImportWithDay2Changed(b);
    const auto afterFirst = b.historyBytes();
    Edit(e2e::kDos, b, "]]333\r");  // day 3, so the next import changes something
    ImportWithDay2Changed(b);
    ToolResult u = RunTool({"undo", b.dir.path(), "3"});
    EXPECT_EQ(u.status, 1) << u.out << u.err;
    EXPECT_NE(u.err.find("is no longer the backup #1"), std::string::npos) << u.err;
    EXPECT_TRUE(b.historyBytes() == afterFirst);
}

// --to takes back every change from that time on; a time after them all
// finds nothing.
TEST(Undo, ToTimeTakesBackEveryChangeSince) {
    Board b(Records(4));
    Edit(e2e::kOs2, b, "]225\r" "]I030397" "D");
    EXPECT_EQ(RunTool({"undo", b.dir.path(), "--to", "2999-01-01"}).status, 1);
    ToolResult u = RunTool({"undo", b.dir.path(), "--to", "2000-01-01T00:00"});
    ASSERT_EQ(u.status, 0) << u.err;
    EXPECT_NE(u.out.find("taking back #3"), std::string::npos) << u.out;
    EXPECT_NE(u.out.find("taking back #1"), std::string::npos) << u.out;
    EXPECT_TRUE(b.historyBytes() == HistoryBytes(Records(4)));
    EXPECT_NE(FirstLine(RunTool({"log", b.dir.path()}).out).find("  undo of #1 to #3; 4 days"), std::string::npos);
    EXPECT_EQ(RunTool({"undo", b.dir.path(), "2", "--to", "2000-01-01"}).status, 2);
}

// Nothing on record: nothing to take back.
TEST(Undo, NothingOnRecord) {
    Board b(Records(2));
    ToolResult u = RunTool({"undo", b.dir.path()});
    EXPECT_EQ(u.status, 1);
    EXPECT_NE(u.err.find("no change on record to take back"), std::string::npos) << u.err;
}

}  // namespace
}  // namespace ds::testing
