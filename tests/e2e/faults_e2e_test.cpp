// What ends the program from outside: signals in the middle of an insertion,
// the terminal hung up under it, and the Ctrl-C key inside a typed line. Each
// checks the file's bytes, the exit status and the terminal left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "data/move_record.h"
#include "e2e/program.h"
#include "e2e/programs.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_reading.h"
#include "support/fixtures.h"

namespace ds::e2e {
namespace {

using ds::testing::Board;
using ds::testing::ReadBytes;
using ds::testing::Records;

// The fields of /proc/PID/stat after the command name.
std::vector<std::string> ProcStat(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    size_t close = all.rfind(')');
    if (close == std::string::npos) return out;
    std::istringstream rest(all.substr(close + 2));
    for (std::string field; rest >> field;) out.push_back(field);
    return out;  // [0] state, [11] utime, [12] stime (clock ticks)
}

char ProcState(pid_t pid) {
    auto s = ProcStat(pid);
    return s.empty() ? '?' : s[0][0];
}

double CpuSeconds(pid_t pid) {
    auto s = ProcStat(pid);
    if (s.size() < 13) return -1;
    return static_cast<double>(std::stoll(s[11]) + std::stoll(s[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The file offset of the child's descriptor open on `path`; -1 if none is.
long long FileOffset(pid_t pid, const std::string& path) {
    const std::string want = std::filesystem::canonical(path).string();
    const std::string dir = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/fd", ec)) {
        std::error_code ec2;
        if (std::filesystem::read_symlink(e.path(), ec2).string() != want) continue;
        std::ifstream info(dir + "/fdinfo/" + e.path().filename().string());
        std::string key;
        long long pos;
        if (info >> key >> pos && key == "pos:") return pos;
    }
    return -1;
}

template <class Pred>
bool Poll(Pred done, Millis timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
}

// Where two byte strings first differ, for a readable failure on megabytes.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    if (got == want) return "";
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    std::ostringstream m;
    m << "sizes " << got.size() << " and " << want.size() << ", first difference at byte " << i << " (record "
      << i / kHistoryRecordSize << ")";
    return m.str();
}

// The descriptor under which `pid` holds `path` open, or -1.
int FdOf(pid_t pid, const std::string& path) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::error_code ec2;
        if (std::filesystem::equivalent(std::filesystem::read_symlink(e.path(), ec2), path, ec2))
            return std::stoi(e.path().filename().string());
    }
    return -1;
}

// Holds a child at the entry of a write() system call, through ptrace; the
// child runs on untraced once detached.
class WriteTrap {
  public:
    explicit WriteTrap(pid_t pid) : pid_(pid) {
        ok_ = ptrace(PTRACE_SEIZE, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD)) == 0 &&
              ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) == 0 && Stopped();
        attached_ = ok_;
    }
    ~WriteTrap() { Detach(); }
    WriteTrap(const WriteTrap&) = delete;
    WriteTrap& operator=(const WriteTrap&) = delete;
    bool ok() const { return ok_; }

    // Lets the child run until it enters write(fd, ...) or pwrite(fd, ...);
    // false if it ends first.
    bool RunToWrite(int fd) {
        long pass = 0;  // a signal meant for the child, handed on
        for (;;) {
            if (ptrace(PTRACE_SYSCALL, pid_, nullptr, reinterpret_cast<void*>(pass)) != 0) return false;
            pass = 0;
            int st = 0;
            if (waitpid(pid_, &st, 0) != pid_ || !WIFSTOPPED(st)) return false;
            if (WSTOPSIG(st) == (SIGTRAP | 0x80)) {
                __ptrace_syscall_info info;
                std::memset(&info, 0, sizeof info);
                if (ptrace(PTRACE_GET_SYSCALL_INFO, pid_, reinterpret_cast<void*>(sizeof info), &info) <= 0)
                    return false;
                if (info.op == PTRACE_SYSCALL_INFO_ENTRY &&
                    (info.entry.nr == SYS_write || info.entry.nr == SYS_pwrite64) &&
                    static_cast<int>(info.entry.args[0]) == fd) {
                    at_ = info.entry.nr == SYS_pwrite64 ? static_cast<long long>(info.entry.args[3]) : -1;
                    return true;
                }
            } else if ((st >> 16) == 0) {
                pass = WSTOPSIG(st);
            }
        }
    }

    // Where the write RunToWrite stopped at goes: a pwrite's offset, else -1
    // (the descriptor's own offset then).
    long long WriteOffset() const { return at_; }

    void Detach() {
        if (attached_) ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
        attached_ = false;
    }

  private:
    bool Stopped() {
        int st = 0;
        return waitpid(pid_, &st, 0) == pid_ && WIFSTOPPED(st);
    }
    pid_t pid_;
    bool ok_ = false;
    bool attached_ = false;
    long long at_ = -1;
};

// ---- a signal while an insertion moves the records -------------------------

struct BreakCase {
    const char* name;
    int signal;
    bool os2;
    bool fatal = false;  // the program gives the signal no meaning of its own
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class BreakDuringInsert : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakDuringInsert, InsertionCompletesThenTheProfilesBreak) {
    const BreakCase& c = GetParam();
    constexpr int kCount = 32767;
    auto records = Records(kCount);
    Board board(records);
    auto config = ReadBytes(board.config());

    Program r;
    r.Start(c.os2 ? kOs2 : kDos, {board.dir.path()});
    ASSERT_TRUE(r.WaitEntry(1, kCount)) << r.t.Screen();
    const std::string right = r.Key("kcuf1");
    r.t.Send(right + right);
    ASSERT_TRUE(r.WaitEntry(3, kCount)) << r.t.Screen();
    r.t.Send("I12319");
    ASSERT_TRUE(r.t.WaitFor(
        [&] { return r.t.Row(23).find("Date [MM/DD/YY] : [12/31/9") != std::string::npos; }, kWait))
        << r.t.Screen();
    r.t.Pump();

    // The move takes about a millisecond: too short to hit from outside by
    // timing. The program is traced until it enters its first write to
    // HISTORY.DAT after the last digit, the move's first, and the signal comes
    // right there.
    const pid_t pid = r.t.pid();
    const int historyFd = FdOf(pid, board.history());
    ASSERT_GE(historyFd, 0);
    WriteTrap trap(pid);
    ASSERT_TRUE(trap.ok()) << "cannot trace the program: " << std::strerror(errno);
    r.t.Send("6");
    ASSERT_TRUE(trap.RunToWrite(historyFd)) << "the program never wrote to HISTORY.DAT";
    const long long shown = 3LL * kHistoryRecordSize;
    const long long at = trap.WriteOffset() >= 0 ? trap.WriteOffset() : FileOffset(pid, board.history());
    ASSERT_EQ(at, static_cast<long long>(kCount) * kHistoryRecordSize) << "the first write is not the move's";
    ASSERT_GT(at, shown);
    ASSERT_EQ(kill(pid, c.signal), 0);
    trap.Detach();

    auto st = r.t.WaitExit(Millis{20000});
    ASSERT_TRUE(st.has_value()) << "still running:\n" << r.t.Screen();
    // One whose default ends the process ends it, once the records have moved.
    if (c.fatal) {
        ASSERT_FALSE(st->exited) << "exited with " << st->code;
        EXPECT_EQ(st->signal, c.signal);
    } else {
        ASSERT_TRUE(st->exited) << "killed by signal " << st->signal;
    }

    // The new day in front of entry 3, every old record one further on.
    const HistoryRecord fresh = ds::testing::BlankDay("12/31/96", &records[2]);
    auto want = records;
    want.insert(want.begin() + 2, fresh);
    auto got = board.historyBytes();
    EXPECT_EQ(got.size(), 32768u * kHistoryRecordSize);
    EXPECT_EQ(FirstDifference(got, ds::testing::HistoryBytes(want)), "");
    EXPECT_EQ(ReadBytes(board.config()), config);

    r.ExpectRestored();
    if (c.fatal) {
        EXPECT_FALSE(MoveLeftBehind(board.history().c_str()));
    } else if (c.os2) {
        EXPECT_EQ(st->code, kErrCtrlBreak % 256);
        EXPECT_TRUE(r.t.Contains("RunError #307 at ")) << r.t.Screen();
    } else {
        EXPECT_EQ(st->code, 255);
        EXPECT_TRUE(r.t.Contains("^C")) << r.t.Screen();
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, BreakDuringInsert,
                         ::testing::Values(BreakCase{"SIGHUP_dos", SIGHUP, false},
                                           BreakCase{"SIGTERM_dos", SIGTERM, false},
                                           BreakCase{"SIGINT_dos", SIGINT, false},
                                           BreakCase{"SIGHUP_os2", SIGHUP, true},
                                           BreakCase{"SIGTERM_os2", SIGTERM, true},
                                           BreakCase{"SIGINT_os2", SIGINT, true},
                                           BreakCase{"SIGQUIT_dos", SIGQUIT, false, true},
                                           BreakCase{"SIGUSR1_os2", SIGUSR1, true, true},
                                           BreakCase{"SIGSEGV_dos", SIGSEGV, false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- the terminal closed under the program --------------------------------

struct HangUpCase {
    const char* name;
    bool os2;
    bool inTypedLine;  // in a field edit's line, or at the record screen's key wait
};

void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.name; }

class HangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, EndsAtOnceWithFilesIntactAndNoSpinning) {
    const HangUpCase& c = GetParam();
    Board board(Records(5));
    auto before = board.historyBytes();
    auto config = ReadBytes(board.config());

    Program r;
    r.Start(c.os2 ? kOs2 : kDos, {board.dir.path()});
    ASSERT_TRUE(r.WaitEntry(1, 5)) << r.t.Screen();
    if (c.inTypedLine) {
        r.t.Send("212");
        ASSERT_TRUE(r.t.WaitFor(
            [&] {
                return r.t.Row(8).find(": [12 ") != std::string::npos && r.t.CursorColumn() == 26 &&
                       r.t.CursorRow() == 8;
            },
            kWait))
            << r.t.Screen();
    }
    r.t.Pump();
    const pid_t pid = r.t.pid();
    const auto closed = std::chrono::steady_clock::now();
    r.t.CloseMaster();

    // Not reaped yet: the ended process stays a zombie whose CPU time can
    // still be read.
    const bool ended = Poll([&] { return ProcState(pid) == 'Z'; }, Millis{2000});
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
    const double cpu = CpuSeconds(pid);
    EXPECT_TRUE(ended) << "still running " << waited << " s after the hang-up, state " << ProcState(pid);
    EXPECT_GE(cpu, 0.0);
    EXPECT_LT(cpu, 0.3) << "CPU seconds used, the hang-up included";

    auto st = r.t.WaitExit(kWait);
    ASSERT_TRUE(st.has_value());
    ASSERT_TRUE(st->exited) << "killed by signal " << st->signal;
    EXPECT_EQ(st->code, c.os2 ? kErrCtrlBreak % 256 : 255);
    EXPECT_EQ(board.historyBytes(), before);
    EXPECT_EQ(ReadBytes(board.config()), config);
}

INSTANTIATE_TEST_SUITE_P(Where, HangUp,
                         ::testing::Values(HangUpCase{"dos_key_wait", false, false},
                                           HangUpCase{"dos_typed_line", false, true},
                                           HangUpCase{"os2_key_wait", true, false},
                                           HangUpCase{"os2_typed_line", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- the Ctrl-C key in a typed line --------------------------------------

TEST(CtrlCInTypedLine, EndsTheOs2ProgramWithRunError306) {
    Board board(Records(5));
    auto before = board.historyBytes();
    Program r;
    r.Start(kOs2, {board.dir.path()});
    ASSERT_TRUE(r.WaitEntry(1, 5)) << r.t.Screen();
    r.t.Send("212\x03");
    auto st = r.t.WaitExit(kWait);
    ASSERT_TRUE(st.has_value()) << r.t.Screen();
    ASSERT_TRUE(st->exited) << "killed by signal " << st->signal;
    EXPECT_EQ(st->code, kErrCtrlC % 256);
    EXPECT_TRUE(r.t.Contains("RunError #306 at ")) << r.t.Screen();
    EXPECT_EQ(board.historyBytes(), before);
    r.ExpectRestored();
}

TEST(CtrlCInTypedLine, IsIgnoredLikeAnyControlKeyByTheDosProgram) {
    Board board(Records(5));
    Program r;
    r.Start(kDos, {board.dir.path()});
    ASSERT_TRUE(r.WaitEntry(1, 5)) << r.t.Screen();
    r.t.Send("212");
    ASSERT_TRUE(r.t.WaitQuiet(Millis{200}, kWait));
    const int bells = r.t.Bells();
    r.t.Send("\x03");
    ASSERT_TRUE(r.t.WaitQuiet(Millis{300}, kWait));
    EXPECT_TRUE(r.t.Running());
    EXPECT_TRUE(r.t.AltScreen());
    EXPECT_EQ(r.t.Bells(), bells);
    EXPECT_FALSE(r.t.Contains("^C")) << r.t.Screen();
    // Enter still ends the line with 12, and the program takes keys again.
    r.t.Send("\r");
    ASSERT_TRUE(r.WaitEntry(1, 5)) << r.t.Screen();
    auto want = Records(5);
    want[0].Calls = 12;
    EXPECT_EQ(board.historyBytes(), ds::testing::HistoryBytes(want));
    r.t.Send(r.Key("kcuf1"));
    EXPECT_TRUE(r.WaitEntry(2, 5)) << r.t.Screen();
    r.t.Send("q");
    auto st = r.t.WaitExit(kWait);
    ASSERT_TRUE(st.has_value());
    EXPECT_EQ(st->code, 0);
}

// ---- signals that end the process, and crashes ------------------------------

// No core file from the deaths below.
void NoCoreDumps() {
    rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// The signals of /proc/PID/status line `field` ("SigCgt", "SigIgn"), as a mask.
uint64_t SignalMask(pid_t pid, const std::string& field) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    ADD_FAILURE() << "no " << field << " for " << pid;
    return 0;
}

bool InMask(uint64_t mask, int sig) { return (mask >> (sig - 1)) & 1; }

// Every signal whose default would end the process, and its terminal with
// it, is caught by both programs, but the two they ignore: the list is
// checked here once; the runs below show a few of them on the terminal.
TEST(FatalSignals, EveryOneThatWouldEndTheProgramIsCaught) {
    // What does not end a process by default, and SIGKILL, which cannot be caught.
    const int harmless[] = {SIGKILL, SIGCHLD, SIGCONT, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG, SIGWINCH};
    std::vector<int> ending;
    for (int sig = 1; sig < 32; ++sig)
        if (std::find(std::begin(harmless), std::end(harmless), sig) == std::end(harmless)) ending.push_back(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) ending.push_back(sig);
    for (const std::string& exe : {kDos, kOs2}) {
        SCOPED_TRACE(exe);
        Board board(Records(5));
        Program r;
        r.Start(exe, {board.dir.path()});
        ASSERT_TRUE(r.WaitEntry(1, 5)) << r.t.Screen();
        const uint64_t caught = SignalMask(r.t.pid(), "SigCgt"), ignored = SignalMask(r.t.pid(), "SigIgn");
        for (int sig : ending) {
            // A broken pipe and a file grown too large come back as write errors.
            const bool ignore = sig == SIGPIPE || sig == SIGXFSZ;
            EXPECT_EQ(InMask(caught, sig), !ignore) << strsignal(sig) << " (" << sig << ")";
            EXPECT_EQ(InMask(ignored, sig), ignore) << strsignal(sig) << " (" << sig << ")";
        }
        r.t.Send("q");
        auto st = r.t.WaitExit(kWait);
        ASSERT_TRUE(st.has_value()) << r.t.Screen();
        EXPECT_EQ(st->code, 0);
    }
}

struct FatalCase {
    const char* name;
    int signal;
    bool os2;
    // DS_CRASH for the preloaded shim, which crashes the program inside the
    // shell key, before the terminal is handed to the child: raw, on the
    // program's screen. Else the signal is sent from outside.
    const char* crash = nullptr;
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class FatalSignal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalSignal, GivesTheTerminalBackThenDiesOfIt) {
    const FatalCase& c = GetParam();
    NoCoreDumps();
    Board board(Records(5));
    auto before = board.historyBytes();
    Program r;
    std::map<std::string, std::string> env;
    if (c.crash != nullptr)
        env = {{"LD_PRELOAD", DS_CRASH_SHIM},
               {"DS_CRASH", c.crash},
               {"COMSPEC", "/bin/true"},
               {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    r.Start(c.os2 ? kOs2 : kDos, {board.dir.path()}, env);
    ASSERT_TRUE(r.WaitEntry(1, 5)) << r.t.Screen();
    ASSERT_TRUE(r.t.AltScreen());
    if (c.crash != nullptr)
        r.t.Send("z");
    else
        ASSERT_EQ(kill(r.t.pid(), c.signal), 0);
    auto st = r.t.WaitExit(kWait);
    ASSERT_TRUE(st.has_value()) << "still running:\n" << r.t.Screen();
    EXPECT_FALSE(st->exited) << "exited with " << st->code;
    EXPECT_EQ(st->signal, c.signal);
    r.ExpectRestored();
    EXPECT_EQ(board.historyBytes(), before);
}

// One that dumps core, one sent by a program, one that a fault raises, a
// real-time one, and the OS/2 build.
INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal,
                         ::testing::Values(FatalCase{"SIGQUIT", SIGQUIT, false}, FatalCase{"SIGUSR1", SIGUSR1, false},
                                           FatalCase{"SIGSEGV", SIGSEGV, false},
                                           FatalCase{"SIGRTMIN", SIGRTMIN, false},
                                           FatalCase{"SIGUSR1_os2", SIGUSR1, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Crashes of the program itself.
INSTANTIATE_TEST_SUITE_P(Injected, FatalSignal,
                         ::testing::Values(FatalCase{"segv", SIGSEGV, false, "segv"},
                                           FatalCase{"bus", SIGBUS, false, "bus"},
                                           FatalCase{"fpe", SIGFPE, false, "fpe"},
                                           FatalCase{"ill", SIGILL, false, "ill"},
                                           FatalCase{"abort", SIGABRT, false, "abort"}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- Ctrl-Z and fg while the shell key's child runs ------------------------

// The children of `pid`, from /proc.
std::vector<pid_t> Children(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> out;
    for (pid_t c; f >> c;) out.push_back(c);
    return out;
}

// A grandchild of `pid` runs `name` and waits in the kernel (for input).
bool GrandchildWaits(pid_t pid, const std::string& name) {
    for (pid_t child : Children(pid))
        for (pid_t grandchild : Children(child)) {
            std::ifstream comm("/proc/" + std::to_string(grandchild) + "/comm");
            std::string c;
            if (comm >> c && c == name && ProcState(grandchild) == 'S') return true;
        }
    return false;
}

// A shell with job control runs the program as a job of its own, so that
// Ctrl-Z really stops it and fg continues it, as at a sysop's prompt.
TEST(StopAndContinue, LeaveTheTerminalToTheChildUntilItEnds) {
    Board board(Records(5));
    auto before = board.historyBytes();
    Program r;
    PtyTerminal& t = r.t;
    r.Start("/bin/bash",
            {"--norc", "-c", "set -m; \"$0\" \"$1\"; echo \"stopped $?\"; fg >/dev/null; echo \"ended $?\"", kDos,
             board.dir.path()},
            {{"COMSPEC", "/bin/cat"}});
    ASSERT_TRUE(r.WaitEntry(1, 5)) << t.Screen();
    t.Send("z");
    // The child's terminal once cat waits for it: the program has left its
    // screen and cleared the normal one, so what is typed next stays there.
    ASSERT_TRUE(t.WaitFor([&] { return !t.AltScreen() && GrandchildWaits(t.pid(), "cat"); }, kWait))
        << t.Screen();
    termios tio;
    t.Send("one\r");
    ASSERT_TRUE(t.WaitFor([&] { return t.Screen().find("one\none") != std::string::npos; }, kWait)) << t.Screen();

    t.Send("\x1a");  // Ctrl-Z: the job stops, the shell goes on to fg
    ASSERT_TRUE(t.WaitForText("stopped 148", kWait))
        << "alternate screen " << t.AltScreen() << ", canonical "
        << (t.Termios(tio) && (tio.c_lflag & ICANON) != 0) << ":\n" << t.Screen();
    ASSERT_TRUE(t.WaitQuiet(Millis{300}, kWait));

    // The child's terminal still: cooked, on the normal screen, and keys
    // reach cat, Ctrl-C and Ctrl-D included.
    EXPECT_FALSE(t.AltScreen()) << t.Screen();
    ASSERT_TRUE(t.Termios(tio));
    EXPECT_NE(tio.c_lflag & ICANON, 0u);
    EXPECT_NE(tio.c_lflag & ECHO, 0u);
    t.Send("two\r");
    EXPECT_TRUE(t.WaitFor([&] { return t.Screen().find("two\ntwo") != std::string::npos; }, kWait)) << t.Screen();
    EXPECT_FALSE(t.AltScreen());

    // Ctrl-D ends cat: the program takes its screen back at the same day.
    t.Send("\x04");
    ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && AtEntry(t, 1, 5); }, kWait)) << t.Screen();
    t.Send("q");
    ASSERT_TRUE(t.WaitForText("ended 0", kWait)) << t.Screen();
    EXPECT_EQ(board.historyBytes(), before);
}

// Every cell as the terminal shows it: character and colours.
std::vector<std::tuple<char32_t, Rgb, Rgb>> Cells(const PtyTerminal& t) {
    std::vector<std::tuple<char32_t, Rgb, Rgb>> out;
    for (int row = 1; row <= t.rows(); ++row)
        for (int col = 1; col <= t.cols(); ++col) {
            const Cell c = t.At(col, row);
            out.emplace_back(c.ch, c.fg.rgb, c.bg.rgb);
        }
    return out;
}

// Ctrl-Z is a key of the program's own; a stop comes as a signal from
// elsewhere (kill -TSTP), and the shell's fg continues it.
TEST(StopAndContinue, AStopGivesTheTerminalBackAndFgDrawsTheWholeScreenAtOnce) {
    Board board(Records(5));
    Program r;
    PtyTerminal& t = r.t;
    r.Start("/bin/bash",
            {"--norc", "-c", "set -m; \"$0\" \"$1\"; echo \"stopped $?\"; read; fg >/dev/null; echo \"ended $?\"", kDos,
             board.dir.path()});
    ASSERT_TRUE(t.WaitFor([&] { return AtEntry(t, 1, 5); }, kWait)) << t.Screen();
    t.Send("]");
    ASSERT_TRUE(t.WaitFor([&] { return AtEntry(t, 2, 5); }, kWait)) << t.Screen();
    ASSERT_TRUE(t.WaitQuiet(Millis{100}, kWait));
    const auto shown = Cells(t);
    const int col = t.CursorColumn(), row = t.CursorRow();
    const std::vector<pid_t> program = Children(t.pid());
    ASSERT_EQ(program.size(), 1u);

    kill(program[0], SIGTSTP);
    ASSERT_TRUE(t.WaitForText("stopped 148", kWait)) << t.Screen();
    EXPECT_FALSE(t.AltScreen()) << t.Screen();
    termios tio;
    ASSERT_TRUE(t.Termios(tio));
    EXPECT_NE(tio.c_lflag & ICANON, 0u);
    EXPECT_NE(tio.c_lflag & ECHO, 0u);
    EXPECT_EQ(t.PasteStartBytes(), "") << "bracketed paste left on for the shell";
    EXPECT_EQ(t.KeyBytes(VTERM_KEY_KP_1), "1") << "the keypad left in application mode";

    // fg: no key is sent, and every cell comes back.
    t.Send("\r");
    EXPECT_TRUE(t.WaitFor([&] { return t.AltScreen() && Cells(t) == shown && t.CursorColumn() == col &&
                                       t.CursorRow() == row; },
                          kWait))
        << t.Screen();
    EXPECT_NE(t.PasteStartBytes(), "");
    t.Send("]");
    EXPECT_TRUE(t.WaitFor([&] { return AtEntry(t, 3, 5); }, kWait)) << t.Screen();
    t.Send("q");
    ASSERT_TRUE(t.WaitForText("ended 0", kWait)) << t.Screen();
}

// ---- names that are not files --------------------------------------------

// Neither the open nor the reading may hang on a pipe or an endless device.
TEST(NotAFile, ConfigFifoGivesTheUsageAtOnce) {
    Board board(Records(3));
    std::filesystem::remove(board.config());
    ASSERT_EQ(mkfifo(board.config().c_str(), 0644), 0);
    Program r;
    r.Start(kDos, {board.dir.path()});
    auto st = r.t.WaitExit(kWait);
    ASSERT_TRUE(st.has_value()) << "still running:\n" << r.t.Screen();
    EXPECT_EQ(st->code, 1);
    EXPECT_TRUE(r.t.Contains("DAYSTATS \"Path to CONFIG.MV\"")) << r.t.Screen();
    r.ExpectRestored();
}

TEST(NotAFile, HelpFromAnEndlessDeviceIsAHelpFileThatCannotBeOpened) {
    for (const char* device : {"/dev/zero", "fifo"}) {
        SCOPED_TRACE(device);
        Board board(Records(3));
        const std::string help = board.dir.File("HELP.DAT");
        if (std::string(device) == "fifo") {
            ASSERT_EQ(mkfifo(help.c_str(), 0644), 0);
        } else {
            std::filesystem::create_symlink(device, help);
        }
        Program r;
        PtyTerminal& t = r.t;
        r.Start(kOs2, {board.dir.path()}, {}, board.dir.path());
        ASSERT_TRUE(r.WaitEntry(1, 3)) << t.Screen();
        t.Send(r.Key("kf1"));
        ASSERT_TRUE(t.WaitForText("Unable to open HELP.DAT", kWait)) << t.Screen();
        t.Send("\r");
        ASSERT_TRUE(t.WaitFor([&] { return AtEntry(t, 1, 3); }, kWait)) << t.Screen();
        t.Send("q");
        auto st = t.WaitExit(kWait);
        ASSERT_TRUE(st.has_value());
        EXPECT_EQ(st->code, 0);
    }
}

// ---- other writers --------------------------------------------------------

// The board appends a day while D moves the records: held at the move's
// first write, another process appends, and the move goes on.
TEST(OtherWriters, ADayAppendedDuringADeleteIsKept) {
    for (bool os2 : {false, true}) {
        SCOPED_TRACE(os2 ? "OS/2" : "DOS");
        constexpr int kCount = 2000;
        auto records = Records(kCount);
        Board board(records);
        Program r;
        r.Start(os2 ? kOs2 : kDos, {board.dir.path()});
        ASSERT_TRUE(r.WaitEntry(1, kCount)) << r.t.Screen();
        r.t.Send(r.Key("kcuf1"));
        ASSERT_TRUE(r.WaitEntry(2, kCount)) << r.t.Screen();
        r.t.Pump();
        const pid_t pid = r.t.pid();
        const int historyFd = FdOf(pid, board.history());
        ASSERT_GE(historyFd, 0);
        const HistoryRecord midnight = ds::testing::MakeRecord(777, "08/23/02");
        {
            WriteTrap trap(pid);
            ASSERT_TRUE(trap.ok()) << "cannot trace the program: " << std::strerror(errno);
            r.t.Send("d");
            ASSERT_TRUE(trap.RunToWrite(historyFd)) << "the program never wrote to HISTORY.DAT";
            std::ofstream out(board.history(), std::ios::binary | std::ios::app);
            out.write(reinterpret_cast<const char*>(&midnight), sizeof midnight);
        }
        // Done when entry 2 shows the day that came after the deleted one.
        const std::string next(reinterpret_cast<const char*>(records[2].DateChars), records[2].DateLen);
        ASSERT_TRUE(r.t.WaitFor([&] { return AtEntry(r.t, 2, kCount) && r.t.Row(5).find(next) != std::string::npos; },
                                kWait))
            << r.t.Screen();
        auto want = records;
        want.erase(want.begin() + 1);
        want.push_back(midnight);
        EXPECT_EQ(FirstDifference(board.historyBytes(), ds::testing::HistoryBytes(want)), "");
        r.t.Send("q");
        auto st = r.t.WaitExit(kWait);
        ASSERT_TRUE(st.has_value());
        EXPECT_EQ(st->code, 0);
    }
}

struct EditorsCase {
    const char* name;
    bool firstOs2, secondOs2;
    bool secondOpens;
};

void PrintTo(const EditorsCase& c, std::ostream* os) { *os << c.name; }

class TwoEditors : public ::testing::TestWithParam<EditorsCase> {};

// Two sysops on one board: the DOS build shares its files, the OS/2 build
// bars other writers and is barred by them. A barred open is a file that
// cannot be opened: CONFIG.MV first, so the usage text.
TEST_P(TwoEditors, ShareTheBoardAsTheirSystemsWould) {
    const EditorsCase& c = GetParam();
    Board board(Records(5));
    Program first, second;
    first.Start(c.firstOs2 ? kOs2 : kDos, {board.dir.path()});
    ASSERT_TRUE(first.WaitEntry(1, 5)) << first.t.Screen();
    second.Start(c.secondOs2 ? kOs2 : kDos, {board.dir.path()});
    if (c.secondOpens) {
        ASSERT_TRUE(second.WaitEntry(1, 5)) << second.t.Screen();
        second.t.Send("q");
        auto st = second.t.WaitExit(kWait);
        ASSERT_TRUE(st.has_value());
        EXPECT_EQ(st->code, 0);
    } else {
        auto st = second.t.WaitExit(kWait);
        ASSERT_TRUE(st.has_value()) << second.t.Screen();
        EXPECT_EQ(st->code, 1);
        EXPECT_TRUE(second.t.Contains("DAYSTATS \"Path to CONFIG.MV\"")) << second.t.Screen();
        second.ExpectRestored();
    }
    // The first goes on undisturbed, and once it is gone the second may come.
    first.t.Send("25\r");
    ASSERT_TRUE(first.WaitEntry(1, 5)) << first.t.Screen();
    first.t.Send("q");
    ASSERT_TRUE(first.t.WaitExit(kWait).has_value());
    auto want = Records(5);
    want[0].Calls = 5;
    EXPECT_EQ(board.historyBytes(), ds::testing::HistoryBytes(want));
    Program third;
    third.Start(c.secondOs2 ? kOs2 : kDos, {board.dir.path()});
    EXPECT_TRUE(third.WaitEntry(1, 5)) << third.t.Screen();
}

INSTANTIATE_TEST_SUITE_P(Sharing, TwoEditors,
                         ::testing::Values(EditorsCase{"DosBesideDos", false, false, true},
                                           EditorsCase{"Os2BesideDos", false, true, false},
                                           EditorsCase{"DosBesideOs2", true, false, false},
                                           EditorsCase{"Os2BesideOs2", true, true, false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ds::e2e
