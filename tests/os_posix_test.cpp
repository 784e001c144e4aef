// The POSIX system layer: what it opens, and the share locks between
// processes that model the two builds' sharing modes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <string>

#include "os/os.h"
#include "support/fixtures.h"

namespace ds {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// Opens real files through OsOpen and checks the returned code, the api code and the handle. The
// sharing tests let a holder and a newcomer meet on one path, within one process and then across a
// fork. Later tests point OsOpen at FIFOs, sockets and devices, with the open run in a child so
// that a hang becomes a result. An Opened closes the handle it still holds, so code that closes
// one early must set it back to kNoHandle.
struct Opened {
    OsHandle h = kNoHandle;
    ~Opened() {
        int api = 0;
        if (h != kNoHandle) OsClose(h, &api);
    }
};

enum class Who { DosEditor, Os2Editor, Reader };

// The handle goes straight into f, which then owns it, so f must be empty beforehand or its
// earlier handle is lost without a close.
int Open(const std::string& path, Who who, Opened& f, int* api) {
    return OsOpen(path.c_str(), who == Who::Reader ? OpenMode::ReadOnly : OpenMode::ReadWrite,
                  who == Who::Os2Editor, &f.h, api);
}

// code and api are separate because a refusal can differ between them: a DOS editor beside an OS/2
// one gets kErrAccessDenied with kErrSharingViolation in api.
struct SharingCase {
    const char* name;
    Who holder, newcomer;
    int code;  // the newcomer's open
    int api;
};

class Sharing : public ::testing::TestWithParam<SharingCase> {};

// Each open is a file description of its own, so two opens in one process
// meet the same locks as two processes.
TEST_P(Sharing, SecondOpenFollowsTheModes) {
    const SharingCase& c = GetParam();
    TempDir d;
    WriteBytes(d.File("HISTORY.DAT"), {1, 2, 3});
    const std::string path = d.File("HISTORY.DAT");
    Opened first, second;
    int api = -1;
    ASSERT_EQ(Open(path, c.holder, first, &api), 0);
    EXPECT_EQ(Open(path, c.newcomer, second, &api), c.code);
    EXPECT_EQ(api, c.api);
    EXPECT_EQ(second.h == kNoHandle, c.code != 0);
    // Once the holder is gone, anyone may open.
    OsClose(first.h, &api);
    // Without this reset ~Opened would close the same number again, and POSIX hands out the lowest
    // free descriptor, so by then it could be third's.
    first.h = kNoHandle;
    Opened third;
    // The newcomer's own handle has to go too: in Os2BesideReader it would refuse third just as
    // Os2BesideOs2 does.
    if (second.h != kNoHandle) {
        OsClose(second.h, &api);
        second.h = kNoHandle;
    }
    EXPECT_EQ(Open(path, c.newcomer, third, &api), 0);
}

// Reader passes in either order, so a read-only open neither respects nor hinders the OS/2
// editor's lock.
INSTANTIATE_TEST_SUITE_P(
    Locks, Sharing,
    ::testing::Values(SharingCase{"DosBesideDos", Who::DosEditor, Who::DosEditor, 0, 0},
                      SharingCase{"Os2BesideDos", Who::DosEditor, Who::Os2Editor, kErrSharingViolation,
                                  kErrSharingViolation},
                      SharingCase{"DosBesideOs2", Who::Os2Editor, Who::DosEditor, kErrAccessDenied,
                                  kErrSharingViolation},
                      SharingCase{"Os2BesideOs2", Who::Os2Editor, Who::Os2Editor, kErrSharingViolation,
                                  kErrSharingViolation},
                      SharingCase{"ReaderBesideOs2", Who::Os2Editor, Who::Reader, 0, 0},
                      SharingCase{"Os2BesideReader", Who::Reader, Who::Os2Editor, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ShareLock, ReportsWhoIsInTheWay) {
    TempDir d;
    WriteBytes(d.File("HISTORY.DAT"), {1});
    const std::string path = d.File("HISTORY.DAT");
    Opened editor, replacer;
    int api = 0;
    ASSERT_EQ(Open(path, Who::DosEditor, editor, &api), 0);
    ASSERT_EQ(Open(path, Who::Reader, replacer, &api), 0);
    // A reader's descriptor cannot hold a lock for writing: the system's refusal.
    EXPECT_EQ(OsTryShareLock(replacer.h, ShareLock::Exclusive, &api), ShareLockResult::Failed);
    EXPECT_NE(api, 0);

    // A whole-file replacer opened for writing, with no lock of its own yet.
    Opened raw;
    raw.h = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(raw.h, 0);
    EXPECT_EQ(OsTryShareLock(raw.h, ShareLock::Exclusive, &api), ShareLockResult::HeldShared);
    OsClose(editor.h, &api);
    editor.h = kNoHandle;
    EXPECT_EQ(OsTryShareLock(raw.h, ShareLock::Exclusive, &api), ShareLockResult::Taken);
    // Now every editor is refused, and a shared lock meets the exclusive one.
    EXPECT_EQ(Open(path, Who::DosEditor, editor, &api), kErrAccessDenied);
    Opened other;
    other.h = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other.h, 0);
    EXPECT_EQ(OsTryShareLock(other.h, ShareLock::Shared, &api), ShareLockResult::HeldExclusive);
    // Taking it again on the same open file changes nothing.
    EXPECT_EQ(OsTryShareLock(raw.h, ShareLock::Exclusive, &api), ShareLockResult::Taken);
}

TEST(ShareLock, HoldsAgainstAnotherProcessAndLeavesNoTraceInTheFile) {
    TempDir d;
    WriteBytes(d.File("HISTORY.DAT"), {1, 2, 3});
    const std::string path = d.File("HISTORY.DAT");
    Opened os2;
    int api = 0;
    ASSERT_EQ(Open(path, Who::Os2Editor, os2, &api), 0);
    // The child inherits os2's open file but opens the path anew, so its request conflicts with
    // the lock the parent holds.
    pid_t pid = fork();
    if (pid == 0) {
        Opened f;
        int a = 0;
        // _exit skips destructors and exit handlers, leaving the parent's directory and handle
        // alone. The status keeps only eight bits, so the codes must fit 0 to 255.
        _exit(Open(path, Who::DosEditor, f, &a));
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), kErrAccessDenied);
    EXPECT_EQ(std::filesystem::file_size(path), 3u);
}

// ---- names that are not regular files --------------------------------------

// OsOpen's code for `path` in a child process, or -1 when it has not returned
// within two seconds (it blocked).
int OpenCodeWithin2s(const std::string& path, OpenMode mode) {
    // An open stuck in the kernel cannot be timed from its own thread, so it runs in a process
    // that can be killed.
    pid_t pid = fork();
    if (pid == 0) {
        Opened f;
        int api = 0;
        _exit(OsOpen(path.c_str(), mode, false, &f.h, &api));
    }
    int st = 0;
    // 200 polls 10 ms apart make the two seconds. WNOHANG yields 0 while the child still runs; -2
    // marks a child ended by a signal.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    return -1;
}

struct NotAFile {
    const char* name;
    std::function<void(const std::string&)> make;
};

class NotAFileTest : public ::testing::TestWithParam<NotAFile> {};

TEST_P(NotAFileTest, IsRefusedAtOnceLikeAnUnopenableFile) {
    TempDir d;
    const std::string path = d.File("HELP.DAT");
    GetParam().make(path);
    // A blocking read-only open of a FIFO waits for a writer, and there is none here; that would
    // come back as -1 instead of a code.
    EXPECT_EQ(OpenCodeWithin2s(path, OpenMode::ReadOnly), kErrAccessDenied);
    EXPECT_EQ(OpenCodeWithin2s(path, OpenMode::ReadWrite), kErrAccessDenied);
}

void MakeFifo(const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }
// bind creates the socket's node in the file system, and the node outlives the close.
void MakeSocket(const std::string& p) {
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Strictly less, because strcpy also writes the terminator: with Linux's 108-byte sun_path the
    // longest path is 107 characters.
    ASSERT_LT(p.size(), sizeof a.sun_path);
    std::strcpy(a.sun_path, p.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(s);
}
void LinkTo(const std::string& p, const char* target) { std::filesystem::create_symlink(target, p); }

// The two devices normally open without trouble, so their refusal has to come from the type of the
// link's target.
INSTANTIATE_TEST_SUITE_P(
    Files, NotAFileTest,
    ::testing::Values(NotAFile{"Fifo", MakeFifo}, NotAFile{"Socket", MakeSocket},
                      NotAFile{"LinkToDevZero", [](const std::string& p) { LinkTo(p, "/dev/zero"); }},
                      NotAFile{"LinkToDevFull", [](const std::string& p) { LinkTo(p, "/dev/full"); }},
                      NotAFile{"LinkToFifo",
                               [](const std::string& p) {
                                   MakeFifo(p + ".fifo");
                                   LinkTo(p, (p + ".fifo").c_str());
                               }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RegularFile, OfAnySizeStillOpensAndReadsBlocking) {
    TempDir d;
    const std::string path = d.File("HELP.DAT");
    WriteBytes(path, std::vector<uint8_t>(100000, 'x'));
    Opened f;
    int api = 0;
    ASSERT_EQ(OsOpen(path.c_str(), OpenMode::ReadOnly, false, &f.h, &api), 0);
    // O_NONBLOCK lets a FIFO opened for reading return at once, but it must not remain set on the
    // handle of a regular file.
    EXPECT_EQ(fcntl(static_cast<int>(f.h), F_GETFL) & O_NONBLOCK, 0);
    // Twice the file's size, so a count of 100000 with code 0 shows that meeting the end early is
    // no error.
    std::vector<uint8_t> buf(200000);
    size_t got = 0;
    EXPECT_EQ(OsRead(f.h, buf.data(), buf.size(), &got, &api), 0);
    EXPECT_EQ(got, 100000u);
}

}  // namespace
}  // namespace ds
