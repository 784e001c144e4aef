// The record of a move in progress, on the floor every program of the family
// shares: a move left half made at any stage, with days the board appended
// since, finished by the next program that writes; one still running never
// taken for one left behind; a record that is no record cleared away.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

#include "data/move_record.h"
#include "os/os.h"
#include "support/fixtures.h"
#include "support/left_move.h"

namespace ds {
namespace {

using namespace ds::testing;

constexpr int64_t kRs = kHistoryRecordSize;
constexpr int kCount = 6000;  // 618,000 bytes: three pieces

HistoryRecord NewDay() {
    HistoryRecord d = MakeRecord(777, "12/31/99");
    ClearCounters(d);
    return d;
}

struct LeftCase {
    const char* name;
    char op;
    int64_t at;
    int64_t stop;   // where the move stopped (LeaveHalfMadeMove)
    bool moved;     // finished, else as it was
    int appended;   // days the board added after the move stopped
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }

class LeftBehind : public ::testing::TestWithParam<LeftCase> {};

TEST_P(LeftBehind, IsFinishedWithTheDaysAppendedSince) {
    const LeftCase& c = GetParam();
    auto records = Records(kCount);
    Board board(records);
    ASSERT_TRUE(LeaveHalfMadeMove(board.history(), c.op, c.at, c.stop, NewDay()));
    ASSERT_TRUE(MoveLeftBehind(board.history().c_str()));
    auto bytes = board.historyBytes();
    std::vector<HistoryRecord> extra;
    for (int i = 0; i < c.appended; ++i) extra.push_back(MakeRecord(9000 + i, "01/0" + std::to_string(i + 1) + "/00"));
    const auto more = HistoryBytes(extra);
    bytes.insert(bytes.end(), more.begin(), more.end());
    WriteBytes(board.history(), bytes);

    OsHandle h = kNoHandle;
    int api = 0;
    ASSERT_EQ(OsOpen(board.history().c_str(), OpenMode::ReadWrite, false, &h, &api), 0);
    MoveFault f;
    EXPECT_TRUE(FinishLeftMove(board.history().c_str(), h, &f)) << f.code;
    OsClose(h, &api);

    auto want = records;
    if (c.moved && c.op == 'D') want.erase(want.begin() + c.at);
    if (c.moved && c.op == 'I') want.insert(want.begin() + c.at, NewDay());
    want.insert(want.end(), extra.begin(), extra.end());
    EXPECT_TRUE(board.historyBytes() == HistoryBytes(want));
    EXPECT_FALSE(MoveLeftBehind(board.history().c_str()));
}

INSTANTIATE_TEST_SUITE_P(
    Moves, LeftBehind,
    ::testing::Values(
        LeftCase{"DeleteBeforeAnyPiece", 'D', 10, 10 * kRs, true, 0},
        LeftCase{"DeleteAfterOnePiece", 'D', 10, 262144, true, 0},
        LeftCase{"DeleteAfterTwoPieces", 'D', 10, 524288, true, 2},
        LeftCase{"DeleteAllMovedNotCut", 'D', 10, (kCount - 1) * kRs, true, 1},
        LeftCase{"DeleteBeforeAnyPieceAppended", 'D', 10, 10 * kRs, true, 3},
        LeftCase{"InsertBeforeAnyPiece", 'I', 10, (kCount + 5) * kRs, false, 0},
        LeftCase{"InsertGrownOnly", 'I', 10, kCount * kRs, true, 1},
        LeftCase{"InsertAfterOnePiece", 'I', 10, 2 * 262144, true, 2},
        LeftCase{"InsertAllMovedDayNotPut", 'I', 10, 11 * kRs, true, 0},
        LeftCase{"InsertAtTheFirstDay", 'I', 0, 262144, true, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LeftBehind, ReadersAreToldOfIt) {
    Board board(Records(kCount));
    EXPECT_FALSE(MoveLeftBehind(board.history().c_str()));
    ASSERT_TRUE(LeaveHalfMadeMove(board.history(), 'D', 0, 262144, NewDay()));
    EXPECT_TRUE(MoveLeftBehind(board.history().c_str()));
}

// A record that is not one (a kill before its head was whole, or bytes of
// something else) is no move: HISTORY.DAT is left untouched.
TEST(LeftBehind, ARecordWithoutAWholeHeadIsNoMove) {
    for (const std::vector<uint8_t>& junk : {std::vector<uint8_t>{}, std::vector<uint8_t>(300, 0x5A)}) {
        Board board(Records(20));
        const auto before = board.historyBytes();
        WriteBytes(board.dir.File(kMoveRecordName), junk);
        EXPECT_FALSE(MoveLeftBehind(board.history().c_str()));
        OsHandle h = kNoHandle;
        int api = 0;
        ASSERT_EQ(OsOpen(board.history().c_str(), OpenMode::ReadWrite, false, &h, &api), 0);
        MoveFault f;
        EXPECT_TRUE(FinishLeftMove(board.history().c_str(), h, &f));
        OsClose(h, &api);
        EXPECT_TRUE(board.historyBytes() == before);
    }
}

#ifndef _WIN32
// A move still running holds its record's lock: another program waits for
// it, then finds nothing left behind.
TEST(LeftBehind, AMoveStillRunningIsWaitedForNotFinished) {
    auto records = Records(kCount);
    Board board(records);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        OsHandle h = kNoHandle;
        int api = 0;
        if (OsOpen(board.history().c_str(), OpenMode::ReadWrite, false, &h, &api) != 0) _exit(2);
        MoveRecord m;
        MoveFault f;
        int64_t left = 0;
        if (!m.Open(board.history().c_str(), h, true, &f) || !m.Begin('D', 0, kCount, records[0], &f) ||
            !m.Move(kRs, 262144 + kRs, -kRs, nullptr, &f))
            _exit(3);
        if (write(ready[1], "x", 1) != 1) _exit(4);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        _exit(m.CloseUp(262144, nullptr, &left, &f) && m.End(&f) ? 0 : 5);
    }
    close(ready[1]);
    char x;
    ASSERT_EQ(read(ready[0], &x, 1), 1);
    close(ready[0]);
    // Half made now, and locked.
    EXPECT_FALSE(MoveLeftBehind(board.history().c_str()));
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    records.erase(records.begin());
    EXPECT_TRUE(board.historyBytes() == HistoryBytes(records));
}
#endif

}  // namespace
}  // namespace ds
