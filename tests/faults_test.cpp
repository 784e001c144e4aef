// Faults from outside: writes that fail, files that are not what they seem,
// and another process changing HISTORY.DAT under the editor.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/hosts/script/script_host.h"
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
    ASSERT_TRUE(fs.Fill());
    SessionResult r = Session(kDosProfile, fs.path(), "25\rq");
    EXPECT_EQ(r.status, 101);
    EXPECT_NE(r.message.find("Runtime error 101 at "), std::string::npos) << r.message;
    EXPECT_EQ(ReadBytes(fs.File("HISTORY.DAT")), std::vector<uint8_t>(3 * kHistoryRecordSize, 0));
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
        EXPECT_EQ(r.status, 103);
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
