// What insertions and deletions leave when something outside stops or
// changes them: the program killed at every one of its writes of a move and
// started again, and a second editor deleting a day under the first.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "data/move_record.h"
#include "e2e/program.h"
#include "e2e/programs.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_reading.h"
#include "support/fixtures.h"

namespace ds::e2e {
namespace {

using ds::testing::Board;
using ds::testing::HistoryBytes;
using ds::testing::Records;

// Four pieces of 256 KiB and a part: every stage of a move between pieces.
constexpr int kCount = 9000;

struct KillCase {
    const char* name;
    bool os2;
    bool insert;  // I at entry 1, else D at entry 1
    bool torn;    // the write killed at is half made
    bool synced = false;  // DAYSTATS_SYNC: the writes of a piece apart, flushed between
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KillAtEveryWrite : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillAtEveryWrite, StartedAgainTheFileIsOldOrNew) {
    const KillCase& c = GetParam();
    const std::string& exe = c.os2 ? kOs2 : kDos;
    const auto records = Records(kCount);
    const auto old = HistoryBytes(records);
    auto after = records;
    if (c.insert) {
        after.insert(after.begin(), ds::testing::BlankDay("01/01/97", &records[0]));
    } else {
        after.erase(after.begin());
    }
    const auto now = HistoryBytes(after);
    const int newCount = static_cast<int>(after.size());

    int points = 0, oldSeen = 0, newSeen = 0;
    for (int k = 1;; ++k) {
        SCOPED_TRACE("killed at write " + std::to_string(k));
        Board board(records);
        {
            Program killed;
            PtyTerminal& t = killed.t;
            killed.Start(exe, {board.dir.path()},
                         {{"LD_PRELOAD", DS_KILL_SHIM},
                          {"DS_KILL_AT", std::to_string(k)},
                          {"DS_KILL_TORN", c.torn ? "1" : ""},
                          {"DAYSTATS_SYNC", c.synced ? "1" : ""},
                          {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
            ASSERT_TRUE(killed.WaitEntry(1, kCount)) << t.Screen();
            t.Send(c.insert ? "I010197q" : "Dq");
            auto st = t.WaitExit(Millis{20000});
            ASSERT_TRUE(st.has_value());
            if (st->exited) {
                // Past the last write: the move ran to its end.
                EXPECT_EQ(st->code, 0);
                EXPECT_TRUE(board.historyBytes() == now);
                break;
            }
            ASSERT_EQ(st->signal, SIGKILL);
        }
        ++points;
        // Started again: the move is finished or undone before the first screen.
        Program again;
        PtyTerminal& t = again.t;
        again.Start(exe, {board.dir.path()});
        ASSERT_TRUE(t.WaitFor([&] { return AtEntry(t, 1, kCount) || AtEntry(t, 1, newCount); }, kWait))
            << t.Screen();
        again.patience = Millis{20000};
        again.Quit();
        if (::testing::Test::HasFatalFailure()) break;
        const auto bytes = board.historyBytes();
        const bool isOld = bytes == old, isNew = bytes == now;
        EXPECT_TRUE(isOld || isNew) << "neither the file before nor after: " << bytes.size() << " bytes";
        oldSeen += isOld;
        newSeen += isNew;
        EXPECT_FALSE(MoveLeftBehind(board.history().c_str()));
        if (::testing::Test::HasFailure()) break;
    }
    std::printf("%s: killed at %d writes, %d left the file as it was, %d as after the move\n", c.name, points,
                oldSeen, newSeen);
    RecordProperty("kill_points", points);
    // The head, two per piece and the day or the cut, the end: at least that many.
    EXPECT_GE(points, 12);
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
}

INSTANTIATE_TEST_SUITE_P(Moves, KillAtEveryWrite,
                         ::testing::Values(KillCase{"Delete_dos", false, false, false},
                                           KillCase{"Insert_dos", false, true, false},
                                           KillCase{"Delete_os2", true, false, false},
                                           KillCase{"Insert_os2", true, true, false},
                                           KillCase{"DeleteTorn_dos", false, false, true},
                                           KillCase{"InsertTorn_dos", false, true, true},
                                           KillCase{"DeleteTorn_os2", true, false, true},
                                           KillCase{"InsertTorn_os2", true, true, true},
                                           KillCase{"DeleteSyncedTorn_dos", false, false, true, true},
                                           KillCase{"InsertSyncedTorn_os2", true, true, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The program that finishes a move left behind is killed in its turn, at
// every write of the finishing, then started once more: still old or new.
class KillWhileFinishing : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillWhileFinishing, StartedOnceMoreTheFileIsOldOrNew) {
    const KillCase& c = GetParam();
    const std::string& exe = c.os2 ? kOs2 : kDos;
    const auto records = Records(kCount);
    const auto old = HistoryBytes(records);
    auto after = records;
    if (c.insert)
        after.insert(after.begin(), ds::testing::BlankDay("01/01/97", &records[0]));
    else
        after.erase(after.begin());
    const auto now = HistoryBytes(after);
    const int newCount = static_cast<int>(after.size());
    // `keys` after the first screen, the program killed at write `k` when
    // k > 0; true when it was killed.
    auto run = [&](const Board& board, int k, const std::string& keys) {
        Program p;
        std::map<std::string, std::string> env = {{"DS_KILL_TORN", c.torn ? "1" : ""},
                                                  {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
        if (k > 0) {
            env["LD_PRELOAD"] = DS_KILL_SHIM;
            env["DS_KILL_AT"] = std::to_string(k);
        }
        p.Start(exe, {board.dir.path()}, env);
        p.t.WaitFor([&] { return AtEntry(p.t, 1, kCount) || AtEntry(p.t, 1, newCount) || !p.t.Running(); },
                    Millis{20000});
        if (p.t.Running()) p.t.Send(keys);
        auto st = p.t.WaitExit(Millis{20000});
        EXPECT_TRUE(st.has_value());
        return st.has_value() && !st->exited && st->signal == SIGKILL;
    };
    int points = 0;
    for (int k = 1;; ++k) {
        {
            Board board(records);
            if (!run(board, k, c.insert ? "I010197q" : "Dq")) break;  // the move ran to its end
            if (!MoveLeftBehind(board.history().c_str())) continue;   // nothing to finish
        }
        for (int j = 1;; ++j) {
            SCOPED_TRACE("killed at write " + std::to_string(k) + ", then at write " + std::to_string(j));
            Board board(records);
            ASSERT_TRUE(run(board, k, c.insert ? "I010197q" : "Dq"));
            const bool killedAgain = run(board, j, "q");
            if (killedAgain) ++points;
            ASSERT_FALSE(run(board, 0, "q"));
            const auto bytes = board.historyBytes();
            EXPECT_TRUE(bytes == old || bytes == now) << "neither the file before nor after: " << bytes.size();
            EXPECT_FALSE(MoveLeftBehind(board.history().c_str()));
            if (!killedAgain || ::testing::Test::HasFailure()) break;
        }
        if (::testing::Test::HasFailure()) break;
    }
    std::printf("%s: killed at %d writes while finishing\n", c.name, points);
    RecordProperty("kill_points", points);
    EXPECT_GT(points, 10);
}

INSTANTIATE_TEST_SUITE_P(Moves, KillWhileFinishing,
                         ::testing::Values(KillCase{"DeleteTorn_dos", false, false, true},
                                           KillCase{"InsertTorn_os2", true, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Editor A shows day 3; editor B, beside it as DOS allows, deletes day 1; A
// then edits the day it shows. A's copy of day 3 is not written over day 4,
// now at its place: A beeps, writes nothing and shows day 4.
TEST(TwoEditors, AnEditAfterAnotherDeletedWritesNothingAndShowsTheDayNowThere) {
    const auto records = Records(6);
    Board board(records);
    Program first, second;
    PtyTerminal &a = first.t, &b = second.t;
    first.Start(kDos, {board.dir.path()});
    ASSERT_TRUE(first.WaitEntry(1, 6)) << a.Screen();
    const std::string right = first.Key("kcuf1");
    a.Send(right + right);
    ASSERT_TRUE(first.WaitEntry(3, 6)) << a.Screen();
    ASSERT_TRUE(a.WaitForText("01/03/97", kWait)) << a.Screen();

    second.Start(kDos, {board.dir.path()});
    ASSERT_TRUE(second.WaitEntry(1, 6)) << b.Screen();
    b.Send("D");
    ASSERT_TRUE(second.WaitEntry(1, 5)) << b.Screen();

    const int bells = a.Bells();
    a.Send("2");
    ASSERT_TRUE(a.WaitForText("Calls         : [", kWait)) << a.Screen();
    a.Send("55\r");
    ASSERT_TRUE(first.WaitEntry(3, 5)) << a.Screen();
    ASSERT_TRUE(a.WaitForText("01/04/97", kWait)) << a.Screen();
    EXPECT_GT(a.Bells(), bells);
    auto deleted = records;
    deleted.erase(deleted.begin());
    EXPECT_TRUE(board.historyBytes() == HistoryBytes(deleted));

    // The day now shown is A's to edit.
    a.Send("2");
    ASSERT_TRUE(a.WaitForText("Calls         : [", kWait)) << a.Screen();
    a.Send("55\r");
    ASSERT_TRUE(a.WaitFor([&] { return a.Row(8).find("55") != std::string::npos; }, kWait)) << a.Screen();
    first.Quit();
    second.Quit();
    deleted[2].Calls = 55;
    EXPECT_TRUE(board.historyBytes() == HistoryBytes(deleted));
}

}  // namespace
}  // namespace ds::e2e
