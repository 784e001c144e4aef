// daystats-data import under faults, at every system call by which it changes
// the file system, in turn: killed there, that call failed with ENOSPC, with
// EIO, and the board appending a day there. On a board with no backup yet,
// one with a backup of an earlier import, one whose HISTORY.DAT is a symbolic
// link to a file elsewhere, and one on which no file has a second name (every
// link() refused, as on FAT), so the backup is a copy. Each time HISTORY.DAT
// is the whole old file or the whole new one; HISTORY.BAK is the backup it
// was, the same file, until the new HISTORY.DAT is in place, and then the
// old file; it is never a name of the live file; what the import says is
// true; and a later import completes and leaves no temporary file. An undo
// of an import, which writes through the same steps, under the same faults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "data/board.h"
#include "datatool/run_tool.h"
#include "e2e/programs.h"
#include "support/fixtures.h"

namespace ds::testing {
namespace {

namespace fs = std::filesystem;

// The calls by which the import changes what is on disk, or opens a file to.
bool Mutates(const __ptrace_syscall_info& s) {
    const auto& e = s.entry;
    switch (e.nr) {
    case SYS_write:
    case SYS_pwrite64: return static_cast<int>(e.args[0]) > 2;
    case SYS_open: return (e.args[1] & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
    case SYS_openat: return (e.args[2] & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_sync_file_range:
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

bool IsLink(const __ptrace_syscall_info& s) { return s.entry.nr == SYS_link || s.entry.nr == SYS_linkat; }

enum class Fault { Kill, Enospc, Eio, Append };
const char* Name(Fault f) {
    switch (f) {
    case Fault::Kill: return "killed";
    case Fault::Enospc: return "ENOSPC";
    case Fault::Eio: return "EIO";
    case Fault::Append: return "a day appended";
    }
    return "";
}

struct Traced {
    int status = -1;    // exit status, or 128 + signal
    int mutations = 0;  // how many changing calls it made (or reached)
    long lastCall = -1; // the number of the call it was stopped at
};

// Runs the tool under ptrace. At the entry of its `stopAt`-th changing call
// (counting from 1): with Kill, it is killed before the call; with Enospc or
// Eio, the call is not made and returns that error; with Append, `atStop`
// runs and the call goes on. `noLinks`: every link() fails with EPERM.
// `fsize` > 0 sets RLIMIT_FSIZE in the child. Standard error goes to `errFile`.
Traced RunTraced(const std::vector<std::string>& args, int stopAt, Fault fault, const std::function<void()>& atStop,
                 bool noLinks, const std::string& errFile = "/dev/null", rlim_t fsize = 0) {
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(err, 2);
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
    int failWith = 0;  // the error the call now skipped returns at its exit
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(deliver))) != 0) break;
        deliver = 0;
        if (waitpid(pid, &st, 0) != pid) break;
        if (WIFEXITED(st) || WIFSIGNALED(st)) break;
        if (!WIFSTOPPED(st)) continue;
        int sig = WSTOPSIG(st);
        if (sig != (SIGTRAP | 0x80)) {
            if (sig != SIGTRAP && sig != SIGSTOP) deliver = sig;  // the tool's own signals go through
            continue;
        }
        __ptrace_syscall_info info;
        std::memset(&info, 0, sizeof info);
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) <= 0) continue;
        if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
            if (failWith != 0) {
                user_regs_struct regs;
                ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
                regs.rax = static_cast<unsigned long long>(-failWith);
                ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                failWith = 0;
            }
            continue;
        }
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || !Mutates(info)) continue;
        int fail = 0;
        if (noLinks && IsLink(info)) fail = EPERM;
        if (++t.mutations == stopAt) {
            t.lastCall = static_cast<long>(info.entry.nr);
            if (fault == Fault::Kill) {
                kill(pid, SIGKILL);
                waitpid(pid, &st, 0);
                break;
            }
            if (fault == Fault::Append) atStop();
            if (fault == Fault::Enospc) fail = ENOSPC;
            if (fault == Fault::Eio) fail = EIO;
        }
        if (fail != 0) {
            // No such call: the kernel skips it, and its exit gets the error.
            user_regs_struct regs;
            ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
            regs.orig_rax = static_cast<unsigned long long>(-1);
            ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
            failWith = fail;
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

enum class Kind { NoBackup, EarlierBackup, Symlinked, NoLinks };
const char* Name(Kind k) {
    switch (k) {
    case Kind::NoBackup: return "no backup yet";
    case Kind::EarlierBackup: return "over an earlier backup";
    case Kind::Symlinked: return "HISTORY.DAT a link to a file elsewhere";
    case Kind::NoLinks: return "no second names, the backup a copy";
    }
    return "";
}

struct FileState {
    bool exists = false;
    ino_t inode = 0;
    std::vector<uint8_t> bytes;
};
FileState StateOf(const std::string& f) {
    FileState s;
    struct stat st;
    if (stat(f.c_str(), &st) != 0) return s;
    s.exists = true;
    s.inode = st.st_ino;
    s.bytes = ReadBytes(f);
    return s;
}

struct Scene {
    Kind kind;
    // Big enough that each file is written and copied in several blocks.
    Board board{Records(1400)};
    TempDir out, elsewhere;
    std::vector<uint8_t> oldBytes, newBytes;
    std::string csv;
    FileState backupBefore;

    // The new content: ten more days and one changed, so that the two files
    // differ. The earlier backup, where there is one, is shorter than the new file.
    explicit Scene(Kind k) : kind(k) {
        oldBytes = board.historyBytes();
        auto rs = Records(1500);
        rs[7].Calls = 4242;
        newBytes = HistoryBytes(rs);
        Board other(rs);
        csv = out.File("new.csv");
        EXPECT_EQ(RunTool({"export", other.dir.path(), "-o", csv}).status, 0);
        if (k == Kind::Symlinked) {
            fs::rename(board.history(), elsewhere.File("HISTORY.DAT"));
            fs::create_symlink(elsewhere.File("HISTORY.DAT"), board.history());
        }
        if (k != Kind::NoBackup) {
            auto earlier = Records(700);
            earlier[3].Calls = 777;
            WriteBytes(bak(), HistoryBytes(earlier));
        }
        backupBefore = StateOf(bak());
    }
    // Where the data is: the link's target for a symlinked board.
    std::string dat() const { return kind == Kind::Symlinked ? elsewhere.File("HISTORY.DAT") : board.history(); }
    std::string bak() const {
        return kind == Kind::Symlinked ? elsewhere.File("HISTORY.BAK") : board.dir.File("HISTORY.BAK");
    }
    std::vector<std::string> Args() const { return {"import", board.dir.path(), csv}; }
    size_t Leftovers() const {
        size_t n = 0;
        for (const std::string& dir : {board.dir.path(), elsewhere.path()})
            for (auto& e : fs::directory_iterator(dir))
                if (e.path().filename().string().rfind(".daystats-data-", 0) == 0) ++n;
        return n;
    }
    bool BackupAsBefore() const {
        FileState now = StateOf(bak());
        return now.exists == backupBefore.exists && now.inode == backupBefore.inode && now.bytes == backupBefore.bytes;
    }
};

std::vector<uint8_t> Plus(std::vector<uint8_t> bytes, const HistoryRecord& day) {
    const auto* p = reinterpret_cast<const uint8_t*>(&day);
    bytes.insert(bytes.end(), p, p + sizeof day);
    return bytes;
}

TEST(ImportFaults, EveryChangingCallKilledFailedOrRacedLeavesOldOrNew) {
    if (kSlowUnderPtrace) GTEST_SKIP() << "too slow under ptrace in a sanitized build";
    const HistoryRecord day = MakeRecord(999, "12/31/97");
    for (Kind kind : {Kind::NoBackup, Kind::EarlierBackup, Kind::Symlinked, Kind::NoLinks}) {
        SCOPED_TRACE(Name(kind));
        bool noLinks = kind == Kind::NoLinks;
        // How many changing calls a whole run makes.
        Traced whole;
        {
            Scene s(kind);
            whole = RunTraced(s.Args(), -1, Fault::Kill, [] {}, noLinks);
            ASSERT_EQ(whole.status, 0);
            ASSERT_EQ(ReadBytes(s.dat()), s.newBytes);
            ASSERT_EQ(ReadBytes(s.bak()), s.oldBytes);
        }
        ASSERT_GE(whole.mutations, 6);  // opened, created, written, flushed, linked or copied, renamed
        std::printf("[ fault points ] %s: %d changing calls, each killed, failed with ENOSPC and EIO, raced\n",
                    Name(kind), whole.mutations);
        int sawOld = 0, sawNew = 0, refusedByRace = 0;
        for (Fault fault : {Fault::Kill, Fault::Enospc, Fault::Eio, Fault::Append}) {
            for (int n = 1; n <= whole.mutations; ++n) {
                Scene s(kind);
                std::vector<uint8_t> oldPlus = Plus(s.oldBytes, day);
                bool appended = false;
                std::string errFile = s.out.File("err");
                Traced t = RunTraced(
                    s.Args(), n, fault,
                    [&] {
                        int fd = open(s.board.history().c_str(), O_WRONLY | O_APPEND);
                        appended = fd >= 0 && write(fd, &day, sizeof day) == static_cast<ssize_t>(sizeof day);
                        close(fd);
                    },
                    noLinks, errFile);
                auto errBytes = ReadBytes(errFile);
                std::string said(errBytes.begin(), errBytes.end());
                std::string where = std::string(Name(fault)) + " at call " + std::to_string(n) + " (system call " +
                                    std::to_string(t.lastCall) + "), status " + std::to_string(t.status);
                SCOPED_TRACE(where + ": " + said);
                if (fault == Fault::Kill) {
                    ASSERT_EQ(t.status, 128 + SIGKILL);
                }
                if (fault == Fault::Append) {
                    ASSERT_TRUE(appended);
                }
                FileState dat = StateOf(s.dat()), bak = StateOf(s.bak());
                ASSERT_TRUE(dat.exists);
                if (kind == Kind::Symlinked) {
                    EXPECT_TRUE(fs::is_symlink(s.board.history()));
                }
                // Never a name of the live file.
                if (bak.exists) {
                    EXPECT_NE(bak.inode, dat.inode);
                }
                const auto& oldNow = appended ? oldPlus : s.oldBytes;
                bool isOld = dat.bytes == oldNow, isNew = dat.bytes == s.newBytes || dat.bytes == Plus(s.newBytes, day);
                EXPECT_TRUE(isOld || isNew);
                sawOld += isOld;
                sawNew += isNew;
                if (isOld) {
                    // Until the new file is in place the backup is the one it was.
                    EXPECT_TRUE(s.BackupAsBefore());
                    if (fault != Fault::Kill) {
                        EXPECT_NE(t.status, 0);
                    }
                    if (fault == Fault::Append && t.status == 1) ++refusedByRace;
                } else {
                    // Then the old file, or, when a stop came between the two
                    // renames, still the backup it was.
                    EXPECT_TRUE(bak.bytes == s.oldBytes || bak.bytes == oldPlus || s.BackupAsBefore());
                    if (t.status == 0) {
                        EXPECT_TRUE(bak.bytes == s.oldBytes || bak.bytes == oldPlus);
                    }
                }
                if (fault != Fault::Kill && fault != Fault::Append) {
                    // A failed call is reported, or is one whose failure changes nothing.
                    EXPECT_TRUE(t.status == 0 || t.status == 3);
                }
                // Every message true.
                if (said.find("nothing was changed") != std::string::npos) {
                    EXPECT_TRUE(isOld);
                    EXPECT_TRUE(s.BackupAsBefore());
                }
                if (said.find("the file is as it was, with that change") != std::string::npos) {
                    EXPECT_EQ(dat.bytes, oldPlus);
                    EXPECT_TRUE(s.BackupAsBefore());
                }
                if (t.status == 0) {
                    EXPECT_TRUE(isNew);
                }
                if (size_t at = said.find("the old file is "); at != std::string::npos && t.status == 3) {
                    // The new file is in, the backup as it was, the old file there.
                    std::string kept = said.substr(at + 16, said.find(' ', at + 16) - at - 16);
                    EXPECT_TRUE(isNew);
                    EXPECT_TRUE(s.BackupAsBefore());
                    EXPECT_EQ(ReadBytes(kept), s.oldBytes) << kept;
                }
                // A later import completes and takes away what this one left.
                ToolResult again = RunTool(s.Args());
                EXPECT_EQ(again.status, 0) << again.err;
                EXPECT_EQ(ReadBytes(s.dat()), s.newBytes);
                EXPECT_EQ(s.Leftovers(), 0u);
            }
        }
        EXPECT_GT(sawOld, 0);
        EXPECT_GT(sawNew, 0);
        EXPECT_GE(refusedByRace, 2);
    }
}

// An undo of an import, through the same steps, killed or failed at each of
// its changing calls (the change log's own among them): HISTORY.DAT is the
// file the import left or the one before it, whole, HISTORY.BAK the backup
// it was until the undo's file is in place, and an undo run again after one
// that did not finish takes the import back.
TEST(ImportFaults, UndoAtEveryChangingCallLeavesOldOrNew) {
    if (kSlowUnderPtrace) GTEST_SKIP() << "too slow under ptrace in a sanitized build";
    auto imported = [] {
        auto s = std::make_unique<Scene>(Kind::EarlierBackup);
        EXPECT_EQ(RunTool(s->Args()).status, 0);
        return s;
    };
    auto args = [&](const Scene& s) { return std::vector<std::string>{"undo", s.board.dir.path()}; };
    Traced whole;
    {
        auto s = imported();
        whole = RunTraced(args(*s), -1, Fault::Kill, [] {}, false);
        ASSERT_EQ(whole.status, 0);
        ASSERT_EQ(ReadBytes(s->dat()), s->oldBytes);
        ASSERT_EQ(ReadBytes(s->bak()), s->newBytes);
    }
    ASSERT_GE(whole.mutations, 6);
    std::printf("[ fault points ] undo: %d changing calls, each killed, failed with ENOSPC and EIO\n", whole.mutations);
    int sawOld = 0, sawNew = 0;
    for (Fault fault : {Fault::Kill, Fault::Enospc, Fault::Eio}) {
        for (int n = 1; n <= whole.mutations; ++n) {
            auto s = imported();
            const FileState bakBefore = StateOf(s->bak());
            std::string errFile = s->out.File("err");
            Traced t = RunTraced(args(*s), n, fault, [] {}, false, errFile);
            auto errBytes = ReadBytes(errFile);
            SCOPED_TRACE(std::string(Name(fault)) + " at call " + std::to_string(n) + ": " +
                         std::string(errBytes.begin(), errBytes.end()));
            FileState dat = StateOf(s->dat()), bak = StateOf(s->bak());
            const bool undone = dat.bytes == s->oldBytes, notYet = dat.bytes == s->newBytes;
            EXPECT_TRUE(undone || notYet);
            EXPECT_NE(bak.inode, dat.inode);
            sawOld += undone;
            sawNew += notYet;
            if (notYet) {
                EXPECT_TRUE(bak.inode == bakBefore.inode && bak.bytes == bakBefore.bytes);
                if (fault != Fault::Kill) {
                    EXPECT_NE(t.status, 0);
                }
                ToolResult again = RunTool(args(*s));
                EXPECT_EQ(again.status, 0) << again.err;
                EXPECT_EQ(ReadBytes(s->dat()), s->oldBytes);
                EXPECT_EQ(s->Leftovers(), 0u);
            } else {
                EXPECT_TRUE(bak.bytes == s->newBytes || (bak.inode == bakBefore.inode && bak.bytes == bakBefore.bytes));
            }
        }
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

// The editor, started after an import was killed at any of its steps,
// takes away what it left (no import runs while the editor has the file),
// wherever the file is.
TEST(ImportFaults, KilledAtEachStepThenTheEditorStartsAndLeavesNoTemporaryFile) {
    if (kSlowUnderPtrace) GTEST_SKIP() << "too slow under ptrace in a sanitized build";
    for (Kind kind : {Kind::EarlierBackup, Kind::Symlinked}) {
        SCOPED_TRACE(Name(kind));
        Traced whole;
        {
            Scene s(kind);
            whole = RunTraced(s.Args(), -1, Fault::Kill, [] {}, false);
        }
        int leftBehind = 0;
        for (int n = 1; n <= whole.mutations; ++n) {
            SCOPED_TRACE("killed at call " + std::to_string(n));
            Scene s(kind);
            std::string output = s.board.dir.File(std::string(kToolTempPrefix) + "12345678" + kOutputTempSuffix);
            WriteBytes(output, {1});  // an output's, which is not the editor's to take
            Traced t = RunTraced(s.Args(), n, Fault::Kill, [] {}, false);
            ASSERT_EQ(t.status, 128 + SIGKILL);
            fs::remove(output);
            leftBehind += s.Leftovers() > 0;
            auto dat = ReadBytes(s.dat());
            e2e::PtyTerminal term;
            e2e::LaunchOptions o;
            o.program = e2e::kDos;
            o.args = {s.board.dir.path()};
            WriteBytes(output, {1});
            term.Start(o);
            ASSERT_TRUE(term.WaitForText("[1/", e2e::kWait)) << term.Screen();
            term.Send("Q");
            auto st = term.WaitExit(e2e::kWait);
            ASSERT_TRUE(st && st->exited);
            EXPECT_TRUE(fs::exists(output));
            fs::remove(output);
            EXPECT_EQ(s.Leftovers(), 0u);
            EXPECT_EQ(ReadBytes(s.dat()), dat);
        }
        EXPECT_GT(leftBehind, 0);  // some kills did leave a temporary file
    }
}

TEST(ImportFaults, FileSizeLimitLeavesTheBoardAsItWas) {
    Scene probe(Kind::NoBackup);
    // A new file is written first, so the limit stops the import before
    // anything else is touched, the previous backup included.
    for (Kind kind : {Kind::NoBackup, Kind::EarlierBackup, Kind::NoLinks}) {
        for (rlim_t limit : {static_cast<rlim_t>(probe.oldBytes.size() / 2),
                             static_cast<rlim_t>(probe.oldBytes.size() + 100)}) {
            SCOPED_TRACE(std::string(Name(kind)) + ", limit " + std::to_string(limit));
            Scene s(kind);
            Traced t = RunTraced(s.Args(), -1, Fault::Kill, [] {}, kind == Kind::NoLinks, "/dev/null", limit);
            EXPECT_EQ(t.status, 3);
            EXPECT_EQ(ReadBytes(s.dat()), s.oldBytes);
            EXPECT_TRUE(s.BackupAsBefore());
            EXPECT_EQ(s.Leftovers(), 0u);
        }
    }
}

}  // namespace
}  // namespace ds::testing
