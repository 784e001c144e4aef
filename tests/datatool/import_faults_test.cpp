// daystats-data import under faults: killed before each of its changes to
// the file system, a file-size limit, and the board appending a day while it
// runs; on a board with no backup yet and on one with a backup of an earlier
// import, which the import writes over. Each time HISTORY.DAT holds the whole
// old file or the whole new one, and HISTORY.BAK is the whole old file, or
// what it was before (absent or the earlier backup).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "datatool/run_tool.h"
#include "support/fixtures.h"

namespace ds::testing {
namespace {

// The calls by which the import changes what is on disk.
bool Mutates(const __ptrace_syscall_info& s) {
    const auto& e = s.entry;
    switch (e.nr) {
    case SYS_write:
    case SYS_pwrite64: return static_cast<int>(e.args[0]) > 2;
    case SYS_openat: return (e.args[2] & O_CREAT) != 0;
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_fchown:
    case SYS_fchmod:
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_link:
    case SYS_linkat:
    case SYS_unlink:
    case SYS_unlinkat:
    case SYS_fallocate:
    case SYS_truncate:
    case SYS_ftruncate: return true;
    default: return false;
    }
}

struct Traced {
    int status = -1;       // exit status, or 128 + signal
    int mutations = 0;     // how many changing calls it made (or reached)
    std::string lastCall;  // the name of the call it was stopped at
};

// Runs the tool under ptrace. At the entry of its `stopAt`-th changing call
// (counting from 1) `atStop` runs; it returns whether to kill the tool there,
// before the call happens. `fsize` > 0 sets RLIMIT_FSIZE in the child.
Traced RunTraced(const std::vector<std::string>& args, int stopAt, const std::function<bool()>& atStop,
                 rlim_t fsize = 0) {
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        if (fsize > 0) {
            struct rlimit l = {fsize, fsize};
            setrlimit(RLIMIT_FSIZE, &l);
        }
        // LeakSanitizer attaches with ptrace itself, which a traced process cannot allow.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kTool.c_str(), argv.data());
        _exit(127);
    }
    Traced t;
    int st = 0;
    waitpid(pid, &st, 0);
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC));
    int deliver = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(deliver))) != 0) break;
        deliver = 0;
        if (waitpid(pid, &st, 0) != pid) break;
        if (WIFEXITED(st) || WIFSIGNALED(st)) break;
        if (!WIFSTOPPED(st)) continue;
        int sig = WSTOPSIG(st);
        if (sig == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info;
            std::memset(&info, 0, sizeof info);
            if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) <= 0) continue;
            if (info.op != PTRACE_SYSCALL_INFO_ENTRY || !Mutates(info)) continue;
            if (++t.mutations == stopAt) {
                t.lastCall = std::to_string(info.entry.nr);
                if (atStop()) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &st, 0);
                    break;
                }
            }
        } else if (sig != SIGTRAP && sig != SIGSTOP) {
            deliver = sig;  // the tool's own signals go through
        }
    }
    t.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return t;
}

// Every system call of a sanitized build stops under ptrace, which makes a
// run of these tests take minutes there; the plain build runs them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSlowUnderPtrace = true;
#else
constexpr bool kSlowUnderPtrace = false;
#endif

struct Scene {
    Board board{Records(40)};
    TempDir out;
    std::vector<uint8_t> oldBytes, newBytes;
    std::vector<uint8_t> earlierBackup;  // empty: none
    std::string csv;

    // The new content: ten more days and one changed, so that the two files
    // differ. The earlier backup, where there is one, is shorter than the new file.
    explicit Scene(bool withBackup) {
        oldBytes = board.historyBytes();
        auto rs = Records(50);
        rs[7].Calls = 4242;
        newBytes = HistoryBytes(rs);
        Board other(rs);
        csv = out.File("new.csv");
        EXPECT_EQ(RunTool({"export", other.dir.path(), "-o", csv}).status, 0);
        if (withBackup) {
            auto earlier = Records(30);
            earlier[3].Calls = 777;
            earlierBackup = HistoryBytes(earlier);
            WriteBytes(bak(), earlierBackup);
        }
    }
    std::string bak() const { return board.dir.File("HISTORY.BAK"); }
    // HISTORY.BAK as the import may leave it: the old file, or as it was.
    bool BackupWhole() const {
        if (!std::filesystem::exists(bak())) return earlierBackup.empty();
        auto now = ReadBytes(bak());
        return now == oldBytes || (!earlierBackup.empty() && now == earlierBackup);
    }
    std::vector<std::string> Args() const { return {"import", board.dir.path(), csv}; }
    size_t Leftovers() const {
        size_t n = 0;
        for (auto& e : std::filesystem::directory_iterator(board.dir.path()))
            if (e.path().filename().string().rfind(".daystats-data-", 0) == 0) ++n;
        return n;
    }
};

TEST(ImportFaults, KilledBeforeEachChangeLeavesOldOrNew) {
    if (kSlowUnderPtrace) GTEST_SKIP() << "too slow under ptrace in a sanitized build";
    for (bool withBackup : {false, true}) {
        SCOPED_TRACE(withBackup ? "over an earlier backup" : "no backup yet");
        // How many changing calls a whole run makes.
        Traced whole;
        {
            Scene s(withBackup);
            whole = RunTraced(s.Args(), -1, [] { return false; });
            ASSERT_EQ(whole.status, 0);
            ASSERT_EQ(s.board.historyBytes(), s.newBytes);
        }
        ASSERT_GE(whole.mutations, 7);  // files linked or created, written, flushed, renamed
        bool sawOld = false, sawNew = false;
        for (int n = 1; n <= whole.mutations; ++n) {
            Scene s(withBackup);
            Traced t = RunTraced(s.Args(), n, [] { return true; });
            ASSERT_EQ(t.status, 128 + SIGKILL) << "call " << n;
            auto now = s.board.historyBytes();
            EXPECT_TRUE(now == s.oldBytes || now == s.newBytes) << "killed at call " << n << " (" << t.lastCall << ")";
            sawOld |= now == s.oldBytes;
            sawNew |= now == s.newBytes;
            EXPECT_TRUE(s.BackupWhole()) << "killed at call " << n << " (" << t.lastCall << ")";
            // Once the new file is in place, the old one is in HISTORY.BAK.
            if (now == s.newBytes) {
                EXPECT_EQ(ReadBytes(s.bak()), s.oldBytes) << "killed at call " << n;
            }
            // A run after the kill completes, leaves the new file and takes
            // away what the killed one left.
            ToolResult again = RunTool(s.Args());
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_EQ(s.board.historyBytes(), s.newBytes);
            EXPECT_EQ(s.Leftovers(), 0u) << "killed at call " << n << " (" << t.lastCall << ")";
        }
        EXPECT_TRUE(sawOld);
        EXPECT_TRUE(sawNew);  // the kill before the directory's flush, after the rename
    }
}

TEST(ImportFaults, FileSizeLimitLeavesTheOldFile) {
    struct Case {
        const char* what;
        bool withBackup;
        rlim_t limit;
    };
    Scene probe(false);
    // The new file is written as the input is read, before anything else is
    // touched: the limit stops the import with HISTORY.BAK as it was.
    for (const Case& c : std::vector<Case>{
             {"half the old file's size", false, probe.oldBytes.size() / 2},
             {"a little more than the old file", false, probe.oldBytes.size() + 100},
             {"half the old file's size, over an earlier backup", true, probe.oldBytes.size() / 2},
             {"a little more than the old file, over an earlier backup", true, probe.oldBytes.size() + 100}}) {
        Scene s(c.withBackup);
        Traced t = RunTraced(s.Args(), -1, [] { return false; }, c.limit);
        EXPECT_EQ(t.status, 3) << c.what;
        EXPECT_EQ(s.board.historyBytes(), s.oldBytes) << c.what;
        if (c.withBackup) {
            EXPECT_EQ(ReadBytes(s.bak()), s.earlierBackup) << c.what;
        } else {
            EXPECT_FALSE(std::filesystem::exists(s.bak())) << c.what;
        }
        EXPECT_EQ(s.Leftovers(), 0u) << c.what;
    }
}

TEST(ImportFaults, ADayAppendedMeanwhileStopsTheImport) {
    if (kSlowUnderPtrace) GTEST_SKIP() << "too slow under ptrace in a sanitized build";
    for (bool withBackup : {false, true}) {
        SCOPED_TRACE(withBackup ? "over an earlier backup" : "no backup yet");
        Traced whole;
        {
            Scene s(withBackup);
            whole = RunTraced(s.Args(), -1, [] { return false; });
        }
        // The board appends at each of the import's writes in turn, up to its
        // last look before the rename.
        int refused = 0;
        for (int n = 1; n <= whole.mutations; ++n) {
            Scene s(withBackup);
            std::vector<uint8_t> appended = s.oldBytes;
            HistoryRecord day = MakeRecord(999, "12/31/97");
            const auto* p = reinterpret_cast<const uint8_t*>(&day);
            appended.insert(appended.end(), p, p + sizeof day);
            bool done = false;
            Traced t = RunTraced(s.Args(), n, [&] {
                int fd = open(s.board.history().c_str(), O_WRONLY | O_APPEND);
                done = fd >= 0 && write(fd, &day, sizeof day) == static_cast<ssize_t>(sizeof day);
                close(fd);
                return false;
            });
            ASSERT_TRUE(done);
            auto now = s.board.historyBytes();
            if (t.status == 1) {
                ++refused;
                EXPECT_EQ(now, appended) << "appended at call " << n;
                EXPECT_EQ(s.Leftovers(), 0u);
            } else if (ReadBytes(s.bak()) == appended) {
                // Appended before the import began (a sanitizer's runtime makes
                // calls of its own first): the day is part of the old file.
                EXPECT_EQ(t.status, 0);
                EXPECT_EQ(now, s.newBytes) << "appended at call " << n;
            } else {
                // Appended after the rename: the day went into the new file.
                EXPECT_EQ(t.status, 0);
                std::vector<uint8_t> want = s.newBytes;
                want.insert(want.end(), p, p + sizeof day);
                EXPECT_EQ(now, want) << "appended at call " << n;
                EXPECT_EQ(ReadBytes(s.bak()), s.oldBytes) << "appended at call " << n;
            }
        }
        EXPECT_GE(refused, 4);
    }
}

}  // namespace
}  // namespace ds::testing
