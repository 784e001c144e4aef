// Faults from outside: writes that fail, files that are not what they seem,
// and another process changing HISTORY.DAT under the editor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "data/state.h"
#include "hosts/script/script_host.h"
#include "os/dos.h"
#include "os/os.h"
#include "support/fixtures.h"
#include "support/small_fs.h"
#include "support/session.h"

namespace ds {
namespace {

using namespace ds::testing;

// Runs a session in a child process under a file-size limit, so the limit
// touches nothing else; returns the child's exit status.
int RunLimited(const Board& board, const std::string& keys, rlim_t limit) {
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &lim);
        ScriptHost host;
        SessionResult r = Session(board, host, keys);
        _exit(r.status < 0 ? 250 : r.status);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct FailingWrite {
    const char* name;
    std::string keys;
    rlim_t limit;
};

class FailingWriteTest : public ::testing::TestWithParam<FailingWrite> {};

TEST_P(FailingWriteTest, EndsWithReportAndLosesNoRecord) {
    Board board(Records(10));
    auto before = board.historyBytes();
    EXPECT_EQ(RunLimited(board, GetParam().keys, GetParam().limit), 101);
    EXPECT_EQ(board.historyBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingWriteTest,
    ::testing::Values(
        // The last record reaches past the limit: its edit is refused whole.
        FailingWrite{"FieldEdit", kEnd + "2777\rq", 1000},
        // The first write of an insertion grows the file past the limit.
        FailingWrite{"Insert", "I010297q", 1030},
        // Moving records down writes a block that reaches past the limit.
        FailingWrite{"Delete", "Dq", 500}),
    [](const auto& c) { return std::string(c.param.name); });

// HISTORY.DAT as a file of holes on a file system with no block left: the
// first write needs one.
TEST(Faults, FullFileSystemEndsWithDiskWriteReport) {
    SmallFileSystem fs(256 * 1024);
    if (!fs.ok()) GTEST_SKIP() << "cannot mount a file system here (not root)";
    WriteBytes(fs.File("CONFIG.MV"), ConfigBytes(fs.path(), "Merovale BBS", "Sysop Test"));
    WriteBytes(fs.File("HISTORY.DAT"), {});
    std::filesystem::resize_file(fs.File("HISTORY.DAT"), 3 * kHistoryRecordSize);
    ASSERT_TRUE(fs.Reserve("HISTORY.LOG", 65536));  // the change log has room: HISTORY.DAT has none
    ASSERT_TRUE(fs.Fill());
    SessionResult r = Session(kDosProfile, fs.path(), "25\rq");
    EXPECT_EQ(r.status, 101);
    EXPECT_NE(r.message.find("Runtime error 101 at "), std::string::npos) << r.message;
    EXPECT_EQ(ReadBytes(fs.File("HISTORY.DAT")), std::vector<uint8_t>(3 * kHistoryRecordSize, 0));
}

// No room for the change log's entry: each change is refused with a beep,
// the file as it was, and the reason said once when the run ends.
TEST(Faults, ChangeLogWithNoRoomRefusesEveryChange) {
    SmallFileSystem fs(256 * 1024);
    if (!fs.ok()) GTEST_SKIP() << "cannot mount a file system here (not root)";
    WriteBytes(fs.File("CONFIG.MV"), ConfigBytes(fs.path(), "Merovale BBS", "Sysop Test"));
    WriteBytes(fs.File("HISTORY.DAT"), HistoryBytes(Records(3)));
    const auto before = ReadBytes(fs.File("HISTORY.DAT"));
    ASSERT_TRUE(fs.Fill());
    for (const Profile* p : {&kDosProfile, &kOs2Profile})
        for (const char* keys : {"25\rq", "I010297q", "Dq"}) {
            SCOPED_TRACE(std::string(p->name) + " " + keys);
            SessionResult r = Session(*p, fs.path(), keys);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.beeps, 1u);
            EXPECT_EQ(ReadBytes(fs.File("HISTORY.DAT")), before);
            EXPECT_NE(r.message.find("HISTORY.LOG: No space left on device: the change log cannot be written"),
                      std::string::npos)
                << r.message;
        }
}

struct BadFile {
    const char* name;
    const char* which;  // "HISTORY.DAT" or "CONFIG.MV"
    std::function<void(const std::string&)> spoil;
};

class BadFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFileTest, StartUpRefusesWithoutCrashOrWrite) {
    Board board(Records(3));
    const std::string path = board.dir.File(GetParam().which);
    GetParam().spoil(path);
    ScriptHost host;
    SessionResult r = Session(board, host, "q");
    if (std::string(GetParam().which) == "CONFIG.MV") {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(RowText(r.screen, 6, 1, 28), "DAYSTATS \"Path to CONFIG.MV\"");
    } else {
        EXPECT_EQ(r.status, kErrFileNotOpen);
        EXPECT_EQ(RowText(r.screen, 5, 1, 22), "Impossible D'ouvrir...");
        EXPECT_EQ(RowText(r.screen, 6, 1, 24), "Runtime error 103 at 000");
    }
}

void MakeReadOnly(const std::string& p) { chmod(p.c_str(), 0444); }
void MakeDirectory(const std::string& p) {
    std::filesystem::remove(p);
    std::filesystem::create_directory(p);
}
void MakeDangling(const std::string& p) {
    std::filesystem::remove(p);
    std::filesystem::create_symlink(p + ".gone", p);
}

// Names that could block an open or never end a read: refused as unopenable.
void MakeFifo(const std::string& p) {
    std::filesystem::remove(p);
    ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
}
void LinkToDevice(const std::string& p, const char* device) {
    std::filesystem::remove(p);
    std::filesystem::create_symlink(device, p);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadFileTest,
    ::testing::Values(BadFile{"HistoryReadOnly", "HISTORY.DAT", MakeReadOnly},
                      BadFile{"HistoryDirectory", "HISTORY.DAT", MakeDirectory},
                      BadFile{"HistoryDangling", "HISTORY.DAT", MakeDangling},
                      BadFile{"HistoryFifo", "HISTORY.DAT", MakeFifo},
                      BadFile{"HistoryDevFull", "HISTORY.DAT", [](const std::string& p) { LinkToDevice(p, "/dev/full"); }},
                      BadFile{"HistoryDevZero", "HISTORY.DAT", [](const std::string& p) { LinkToDevice(p, "/dev/zero"); }},
                      BadFile{"ConfigReadOnly", "CONFIG.MV", MakeReadOnly},
                      BadFile{"ConfigDirectory", "CONFIG.MV", MakeDirectory},
                      BadFile{"ConfigDangling", "CONFIG.MV", MakeDangling},
                      BadFile{"ConfigFifo", "CONFIG.MV", MakeFifo},
                      BadFile{"ConfigDevZero", "CONFIG.MV", [](const std::string& p) { LinkToDevice(p, "/dev/zero"); }}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Faults, ReadOnlyHistoryIsNotWritten) {
    Board board(Records(3));
    chmod(board.history().c_str(), 0444);
    auto before = board.historyBytes();
    ScriptHost host;
    Session(board, host, "q");
    EXPECT_EQ(board.historyBytes(), before);
}

TEST(Faults, TruncatedUnderTheEditorWritesNothingPastTheEnd) {
    Board board(Records(10));
    ScriptHost host;
    // On entry 6, another process cuts the file to 2 records; then a move, an
    // edit of the entry on screen and an insertion must neither crash nor
    // write where the user did not ask.
    host.SetKeys(std::string("]]]]]") + "2" + "55\r" + kRight + "q");
    host.BeforeKey(5, [&] { std::filesystem::resize_file(board.history(), 2 * kHistoryRecordSize); });
    SessionResult r = RunSession(kDosProfile, board.dir.path(), host);
    EXPECT_EQ(r.status, 0);
    auto after = board.historyBytes();
    EXPECT_EQ(after.size(), 2 * kHistoryRecordSize);
    auto original = HistoryBytes(Records(2));
    EXPECT_EQ(after, original);
}

TEST(Faults, DeletedUnderTheEditorDoesNotCrash) {
    Board board(Records(4));
    ScriptHost host;
    host.SetKeys(std::string("]") + "3" + "9\r" + "D" + kEnd + "q");
    host.BeforeKey(1, [&] { std::filesystem::remove(board.history()); });
    SessionResult r = RunSession(kDosProfile, board.dir.path(), host);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(std::filesystem::exists(board.history()));  // never created again
}

}  // namespace
}  // namespace ds

namespace ds {
namespace {

using namespace ds::testing;

// ---- another file renamed over HISTORY.DAT ---------------------------------

std::vector<HistoryRecord> OtherRecords(int count) {
    std::vector<HistoryRecord> r;
    for (int i = 0; i < count; ++i) r.push_back(MakeRecord(1000 + i, "02/0" + std::to_string(i + 1) + "/98"));
    return r;
}

struct ReplacedCase {
    const char* name;
    bool sameDays;  // the new file holds the old days and one more, as a board rewriting it would; else others
    std::string keys;
    size_t replaceBefore;  // the key before which the new file is renamed into place
    std::function<std::vector<HistoryRecord>(std::vector<HistoryRecord>)> expect;  // from the new file's records
};

void PrintTo(const ReplacedCase& c, std::ostream* os) { *os << c.name; }

class ReplacedTest : public ::testing::TestWithParam<ReplacedCase> {};

TEST_P(ReplacedTest, TheWriteGoesToTheFileNowInPlace) {
    const ReplacedCase& c = GetParam();
    Board board(Records(3));
    const auto old = board.historyBytes();
    const std::string kept = board.dir.File("HISTORY.OLD");
    std::filesystem::create_hard_link(board.history(), kept);
    auto fresh = OtherRecords(4);
    if (c.sameDays) {
        fresh = Records(3);
        fresh.push_back(OtherRecords(1)[0]);
    }
    WriteBytes(board.dir.File("HISTORY.NEW"), HistoryBytes(fresh));
    ScriptHost host;
    host.BeforeKey(c.replaceBefore, [&] {
        std::filesystem::rename(board.dir.File("HISTORY.NEW"), board.history());
    });
    SessionResult r = Session(board, host, c.keys);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadBytes(kept), old);  // the file renamed away is not written
    EXPECT_EQ(board.historyBytes(), HistoryBytes(c.expect(fresh)));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReplacedTest,
    ::testing::Values(
        // While the number is typed: the value goes into the new file's day.
        ReplacedCase{"FieldEdit", true, "]2" "55\rq", 3,
                     [](std::vector<HistoryRecord> r) {
                         r[1].Calls = 55;
                         return r;
                     }},
        ReplacedCase{"Insert", true, "]I022998q", 7,
                     [](std::vector<HistoryRecord> r) {
                         r.insert(r.begin() + 1, testing::BlankDay("02/29/98", &r[1]));
                         return r;
                     }},
        ReplacedCase{"Delete", true, "]Dq", 1,
                     [](std::vector<HistoryRecord> r) {
                         r.erase(r.begin() + 1);
                         return r;
                     }},
        // Counted afresh: End then reaches the new file's fourth day.
        ReplacedCase{"CountedAfresh", true, "]2" "5\r" + kEnd + "37\rq", 3,
                     [](std::vector<HistoryRecord> r) {
                         r[1].Calls = 5;
                         r[3].NewUsers = 7;
                         return r;
                     }},
        // Another day where the one on screen was: nothing is written over it
        // or moved; the day now there is then edited as any other.
        ReplacedCase{"OtherDayEdit", false, "]2" "55\r" "37\rq", 3,
                     [](std::vector<HistoryRecord> r) {
                         r[1].NewUsers = 7;
                         return r;
                     }},
        ReplacedCase{"OtherDayInsert", false, "]I022998q", 7, [](std::vector<HistoryRecord> r) { return r; }},
        ReplacedCase{"OtherDayDelete", false, "]Dq", 1, [](std::vector<HistoryRecord> r) { return r; }}),
    [](const auto& c) { return std::string(c.param.name); });

// ---- another program holding HISTORY.DAT ------------------------------------

struct HeldCase {
    const char* name;
    bool holderDeniesWriters;  // an OS/2 editor or a whole-file replacer; else a DOS editor
    const Profile* profile;
    bool opens;
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HeldTest : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldTest, OpensOnlyWhereTheModesAgree) {
    const HeldCase& c = GetParam();
    Board board(Records(3));
    const auto before = board.historyBytes();
    OsHandle holder = kNoHandle;
    int api = 0;
    ASSERT_EQ(OsOpen(board.history().c_str(), OpenMode::ReadWrite, c.holderDeniesWriters, &holder, &api), 0);
    SessionResult r = Session(board, "25\rq", *c.profile);
    OsClose(holder, &api);
    if (c.opens) {
        EXPECT_EQ(r.status, 0);
        auto want = Records(3);
        want[0].Calls = 5;
        EXPECT_EQ(board.historyBytes(), HistoryBytes(want));
    } else {
        EXPECT_EQ(r.status, 103);
        EXPECT_EQ(RowText(r.screen, 5, 1, 22), "Impossible D'ouvrir...");
        EXPECT_EQ(board.historyBytes(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, HeldTest,
                         ::testing::Values(HeldCase{"DosBesideDos", false, &kDosProfile, true},
                                           HeldCase{"Os2BesideDos", false, &kOs2Profile, false},
                                           HeldCase{"DosBesideExclusive", true, &kDosProfile, false},
                                           HeldCase{"Os2BesideExclusive", true, &kOs2Profile, false}),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- sizes the counters cannot hold ---------------------------------------

TEST(Faults, MoreRecordsThanTheCountersHoldAreRefusedAtStartUp) {
    for (const Profile* p : {&kDosProfile, &kOs2Profile}) {
        SCOPED_TRACE(p->name);
        Board board(Records(2));
        const uintmax_t size = uintmax_t{kHistoryRecordSize} * (uintmax_t{INT32_MAX} + 1);
        std::filesystem::resize_file(board.history(), size);  // sparse: no 221 GB on the disk
        // Where today's count would be capped, D at End cuts every day beyond.
        SessionResult r = Session(board, kEnd + "Dq", *p);
        EXPECT_EQ(r.status, kStatusTooManyRecords);
        const std::string msg = "HISTORY.DAT holds 2147483648 days; the most this program can count is 2147483647";
        EXPECT_EQ(RowText(r.screen, 5, 1, static_cast<int>(msg.size())), msg);
        EXPECT_EQ(r.message, msg + "\n");
        EXPECT_EQ(std::filesystem::file_size(board.history()), size);
        std::filesystem::resize_file(board.history(), 0);
    }
}

TEST(Faults, AnInsertionBeyondTheCountersBeepsAndWritesNothing) {
    Board board(Records(2));
    const uintmax_t size = uintmax_t{kHistoryRecordSize} * INT32_MAX;
    std::filesystem::resize_file(board.history(), size);
    SessionResult r = Session(board, "I01029" "7q");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.beeps, 1u);
    EXPECT_EQ(std::filesystem::file_size(board.history()), size);
    std::filesystem::resize_file(board.history(), 2 * kHistoryRecordSize);
    EXPECT_EQ(board.historyBytes(), HistoryBytes(Records(2)));
}

// ---- a full disk under a file with holes -----------------------------------

TEST(Faults, InsertionOrDeletionInASparseFileOnAFullDiskMovesNothing) {
    SmallFileSystem fs(1024 * 1024);
    if (!fs.ok()) GTEST_SKIP() << "cannot mount a file system here (not root)";
    WriteBytes(fs.File("CONFIG.MV"), ConfigBytes(fs.path(), "Merovale BBS", "Sysop Test"));
    const std::string history = fs.File("HISTORY.DAT");
    WriteBytes(history, HistoryBytes(Records(2000)));
    {
        // Pages 8 to 27 become a hole: the move's later blocks land there.
        int fd = ::open(history.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 8 * 4096, 20 * 4096), 0);
        ::close(fd);
    }
    const auto before = ReadBytes(history);
    ASSERT_TRUE(fs.Reserve("HISTORY.LOG", 65536));
    ASSERT_TRUE(fs.Fill());
    for (const Profile* p : {&kDosProfile, &kOs2Profile})
        for (const char* keys : {"]I022998q", "]Dq"}) {
            SCOPED_TRACE(std::string(p->name) + " " + keys);
            SessionResult r = Session(*p, fs.path(), keys);
            EXPECT_EQ(r.status, 101);
            // Started again, the file is the one before.
            EXPECT_EQ(Session(*p, fs.path(), "q").status, 0);
            const auto after = ReadBytes(history);
            size_t i = 0;
            while (i < after.size() && i < before.size() && after[i] == before[i]) ++i;
            EXPECT_TRUE(after == before) << "sizes " << after.size() << " and " << before.size()
                                         << ", first difference in record " << i / kHistoryRecordSize;
        }
}

}  // namespace
}  // namespace ds
