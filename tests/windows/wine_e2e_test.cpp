// daystats.exe and daystats-os2.exe under wine on a pseudo-terminal, libvterm
// as the terminal: wine's console draws the program's cells there with
// control sequences and turns the terminal's keys into console input
// records, so the whole Windows host is in the loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/program.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_reading.h"
#include "support/fixtures.h"
#include "support/left_move.h"

namespace ds::e2e {
namespace {

using ds::testing::ConfigBytes;
using ds::testing::HistoryBytes;
using ds::testing::ReadBytes;
using ds::testing::Records;
using ds::testing::TempDir;
using ds::testing::WriteBytes;

constexpr Millis kStart{60000};  // a cold wine start
constexpr Millis kWait{10000};

std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= all.size()) {
        size_t end = all.find(':', at);
        if (end == std::string::npos) end = all.size();
        std::string candidate = all.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

// The Windows build's directory: set by tools/test-windows.sh.
std::string WindowsBuild() {
    const char* d = std::getenv("DAYSTATS_WINDOWS_BUILD");
    return d ? d : DS_WINDOWS_BUILD;
}

// Wine sees the Unix root as drive Z:.
std::string WinPath(std::string p) {
    for (char& c : p)
        if (c == '/') c = '\\';
    return "Z:" + p;
}

// One wine prefix for the whole suite: the one tools/test-windows.sh made, or
// a fresh one in a temporary directory.
class Wine {
  public:
    static Wine& Get() {
        static Wine w;
        return w;
    }
    std::string wine, prefix, skipReason;

  private:
    Wine() {
        wine = FindOnPath("wine");
        if (wine.empty()) {
            skipReason = "wine is not installed";
            return;
        }
        if (const char* p = std::getenv("WINEPREFIX"); p && *p) {
            prefix = p;
            return;
        }
        own_ = std::make_unique<TempDir>();
        prefix = own_->path() + "/prefix";
        std::string boot = "WINEDEBUG=-all WINEPREFIX='" + prefix + "' wineboot -i >/dev/null 2>&1";
        if (std::system(boot.c_str()) != 0) skipReason = "wineboot failed";
    }
    ~Wine() {
        if (own_) {
            std::string kill = "WINEPREFIX='" + prefix + "' wineserver -k >/dev/null 2>&1";
            (void)std::system(kill.c_str());
        }
    }
    std::unique_ptr<TempDir> own_;
};

// A board whose CONFIG.MV names its own directory the Windows way.
struct WinBoard {
    TempDir dir;
    std::vector<HistoryRecord> records;
    explicit WinBoard(int n) : records(Records(n)) {
        WriteBytes(dir.File("CONFIG.MV"), ConfigBytes(WinPath(dir.path()), "Merovale BBS", "Sysop Test"));
        WriteBytes(dir.File("HISTORY.DAT"), HistoryBytes(records));
    }
    std::string history() const { return dir.File("HISTORY.DAT"); }
};

class WineE2e : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        Wine& w = Wine::Get();
        if (!w.skipReason.empty()) GTEST_SKIP() << w.skipReason;
        exe_ = WindowsBuild() + "/" + GetParam();
        ASSERT_EQ(access(exe_.c_str(), R_OK), 0) << exe_ << " not built: run tools/test-windows.sh";
    }
    // Runs `program` (a Windows path or the executable) with `args` under wine.
    void Launch(Program& p, const std::vector<std::string>& args, const std::string& cwd = "") {
        p.patience = kWait;
        p.Start(Wine::Get().wine, args, {{"WINEPREFIX", Wine::Get().prefix}, {"WINEDEBUG", "-all"}, {"DISPLAY", ""}},
                cwd);
    }
    void StartOn(Program& p, const WinBoard& b) {
        Launch(p, {exe_, WinPath(b.dir.path())}, b.dir.path());
        ASSERT_TRUE(p.t.WaitForText("Your Choice:", kStart)) << p.t.Screen();
        ASSERT_TRUE(p.t.WaitQuiet(Millis(300), kWait));
    }
    std::string exe_;
};

TEST_P(WineE2e, FirstScreen) {
    WinBoard b(3);
    Program p;
    StartOn(p, b);
    EXPECT_EQ(p.t.Row(1).substr(0, 9), "┌──");
    EXPECT_NE(p.t.Row(2).find("Merovale History Editor v1.0"), std::string::npos) << p.t.Screen();
    EXPECT_NE(p.t.Row(4).find("[1/3]"), std::string::npos) << p.t.Row(4);
    EXPECT_NE(p.t.Row(5).find("01/01/97"), std::string::npos) << p.t.Row(5);
    EXPECT_NE(p.t.Row(8).find("Calls         : " + std::to_string(b.records[0].Calls)), std::string::npos)
        << p.t.Row(8);
    EXPECT_NE(p.t.Row(25).find("Merovale BBS, Sysop Test"), std::string::npos) << p.t.Row(25);
    // Colours, as palette entries (all wine's console sends): the frame light
    // blue on blue, the title light green on blue.
    Cell frame = p.t.At(1, 1);
    EXPECT_EQ(PaletteVga(frame.fg), 9);
    EXPECT_EQ(PaletteVga(frame.bg), 1);
    Cell m = p.t.At(27, 2);
    EXPECT_EQ(m.ch, U'M');
    EXPECT_EQ(PaletteVga(m.fg), 10);
    EXPECT_EQ(PaletteVga(m.bg), 1);
    EXPECT_EQ(p.t.CursorRow(), 23);
    EXPECT_EQ(p.t.CursorColumn(), 17);
    p.Quit();
    EXPECT_EQ(ReadBytes(b.history()), HistoryBytes(b.records));
}

TEST_P(WineE2e, NavigationKeys) {
    WinBoard b(12);
    Program p;
    StartOn(p, b);
    struct Step {
        const char* what;
        const char* keys;
        const char* header;
        const char* date;
    } steps[] = {
        {"Right", "\x1b[C", "[2/12]", "01/02/97"},
        {"]", "]", "[3/12]", "01/03/97"},
        {"[", "[", "[2/12]", "01/02/97"},
        {"PgUp", "\x1b[5~", "[12/12]", "01/12/97"},
        {"Left", "\x1b[D", "[11/12]", "01/11/97"},
        {"PgDn", "\x1b[6~", "[1/12]", "01/01/97"},
        {"End", "\x1b[F", "[12/12]", "01/12/97"},
        {"Home", "\x1b[H", "[1/12]", "01/01/97"},
        {"Up", "\x1b[A", "[11/12]", "01/11/97"},
        {"Down", "\x1b[B", "[1/12]", "01/01/97"},
    };
    for (const Step& s : steps) {
        p.t.Send(s.keys);
        EXPECT_TRUE(p.t.WaitForRow(4, std::string("─") + s.header, kWait)) << s.what << "\n" << p.t.Screen();
        EXPECT_TRUE(p.t.WaitForRow(5, std::string("│            ") + s.date, kWait)) << s.what << "\n" << p.t.Screen();
        p.t.WaitQuiet(Millis(200), kWait);
    }
    p.Quit();
}

TEST_P(WineE2e, FieldEditIsWrittenToTheFile) {
    WinBoard b(3);
    Program p;
    StartOn(p, b);
    p.t.Send("\x1b[C");  // entry 2
    ASSERT_TRUE(p.t.WaitForRow(4, "─[2/3]", kWait)) << p.t.Screen();
    p.t.Send("2");
    p.t.WaitQuiet(Millis(300), kWait);
    p.t.Send("4242\r");
    ASSERT_TRUE(p.t.WaitForText("Calls         : 4242", kWait)) << p.t.Screen();
    p.Quit();
    std::vector<HistoryRecord> want = b.records;
    want[1].Calls = 4242;
    EXPECT_EQ(ReadBytes(b.history()), HistoryBytes(want));
}

// A deletion killed half-way leaves its record beside HISTORY.DAT; the
// Windows build, starting, finishes it with the same code as the others.
TEST_P(WineE2e, AMoveLeftBehindIsFinishedAtStart) {
    WinBoard b(4000);  // two pieces of 256 KiB: one moved, one not
    ASSERT_TRUE(ds::testing::LeaveHalfMadeMove(b.history(), 'D', 0, 262144, b.records[0]));
    ASSERT_TRUE(MoveLeftBehind(b.history().c_str()));
    Program p;
    StartOn(p, b);
    EXPECT_NE(p.t.Row(4).find("[1/3999]"), std::string::npos) << p.t.Row(4);
    EXPECT_NE(p.t.Row(5).find("01/02/97"), std::string::npos) << p.t.Row(5);
    p.Quit();
    auto after = b.records;
    after.erase(after.begin());
    EXPECT_TRUE(ReadBytes(b.history()) == HistoryBytes(after));
    EXPECT_FALSE(MoveLeftBehind(b.history().c_str()));
}

TEST_P(WineE2e, ADirectoryWithABlankOpens) {
    TempDir root;
    const std::string dir = root.File("My Board");
    std::filesystem::create_directory(dir);
    WriteBytes(dir + "/CONFIG.MV", ConfigBytes(WinPath(dir), "Merovale BBS", "Sysop Test"));
    WriteBytes(dir + "/HISTORY.DAT", HistoryBytes(Records(3)));
    Program p;
    // Wine quotes the argument on the command line it builds, as a Windows
    // shell would for "Z:\...\My Board".
    Launch(p, {exe_, WinPath(dir)}, root.path());
    ASSERT_TRUE(p.t.WaitForText("Your Choice:", kStart)) << p.t.Screen();
    EXPECT_NE(p.t.Row(4).find("[1/3]"), std::string::npos) << p.t.Screen();
    ASSERT_TRUE(p.t.WaitQuiet(Millis(300), kWait));
    p.Quit();
}

// The text-mode colour a cell shows, whichever host drew it: wine's console
// sends the 16 palette entries and the terminal's default for light grey on
// black; the native host may send 256-colour entries, or bold for the bright half.
int Shown(const CellColor& c, bool bold, bool background) {
    if (c.isDefault) return background ? 0 : 7 + (bold ? 8 : 0);
    return e2e::Vga(c, bold && !background, true);
}

std::string Describe(const Cell& c) {
    auto colour = [](const CellColor& k) {
        return k.isDefault ? std::string("default")
                           : k.indexed ? "#" + std::to_string(k.index)
                                       : "rgb(" + std::to_string(k.rgb.r) + "," + std::to_string(k.rgb.g) + "," +
                                             std::to_string(k.rgb.b) + ")";
    };
    return "U+" + std::to_string(static_cast<uint32_t>(c.ch)) + " fg " + colour(c.fg) + (c.bold ? " bold" : "") +
           " bg " + colour(c.bg);
}

// Every cell, character and colours, or the first that differs.
std::string Differences(const PtyTerminal& a, const PtyTerminal& b) {
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            Cell p = a.At(x, y), q = b.At(x, y);
            // Wine's console sends light grey as a reset of all colours and
            // sends the background again only when it changes: cells from
            // there on show the terminal's default background, though the
            // console holds the right one (console_host_test reads it back).
            bool wineLostBackground = q.bg.isDefault;
            // A blank shows no foreground: either presenter may give it any.
            bool blank = p.ch == U' ' && q.ch == U' ';
            if (p.ch != q.ch || (!blank && Shown(p.fg, p.bold, false) != Shown(q.fg, q.bold, false)) ||
                (!wineLostBackground && Shown(p.bg, false, true) != Shown(q.bg, false, true)))
                return "cell " + std::to_string(x) + "," + std::to_string(y) + ": native " + Describe(p) +
                       ", wine " + Describe(q);
        }
    if (a.CursorColumn() != b.CursorColumn() || a.CursorRow() != b.CursorRow()) return "cursor";
    return "";
}

TEST_P(WineE2e, ScreensMatchTheNativeBuild) {
    const std::string native = std::string(DS_NATIVE_BUILD) + "/" +
                               (std::string(GetParam()) == "daystats.exe" ? "daystats" : "daystats-os2");
    if (access(native.c_str(), X_OK) != 0) GTEST_SKIP() << native << " not built";
    WinBoard b(12);
    TempDir unixDir;
    WriteBytes(unixDir.File("CONFIG.MV"), ConfigBytes(unixDir.path(), "Merovale BBS", "Sysop Test"));
    WriteBytes(unixDir.File("HISTORY.DAT"), HistoryBytes(b.records));
    Program n, w;
    n.Start(native, {unixDir.path()}, {}, unixDir.path());
    ASSERT_TRUE(n.t.WaitForText("Your Choice:", kWait)) << n.t.Screen();
    StartOn(w, b);
    n.t.WaitQuiet(Millis(300), kWait);
    EXPECT_EQ(Differences(n.t, w.t), "") << "first screen";
    const char* steps[] = {"\x1b[C", "\x1b[F", "2", "123\r", "\x1bOP", "\r"};
    for (const char* k : steps) {
        n.t.Send(k);
        w.t.Send(k);
        n.t.WaitQuiet(Millis(300), kWait);
        w.t.WaitQuiet(Millis(500), kWait);
        EXPECT_EQ(Differences(n.t, w.t), "") << "after " << ::testing::PrintToString(std::string(k));
    }
    w.Quit();
    n.Quit();
}

// COMSPEC comes from wine's registry whatever the Unix environment holds, so
// the program is started from a batch file that sets it first.
std::string Launcher(const TempDir& d, const std::string& comspec, const std::string& exe, const std::string& board) {
    std::string bat = d.File("LAUNCH.BAT");
    std::ofstream out(bat, std::ios::binary);
    out << "@set \"COMSPEC=" << comspec << "\"\r\n@" << WinPath(exe) << " " << board << "\r\n";
    return WinPath(bat);
}

TEST_P(WineE2e, ShellRunsComspecAndReturnsToTheSameEntry) {
    WinBoard b(3);
    TempDir d;
    const std::string shell = d.File("SHELL.BAT");
    {
        std::ofstream out(shell, std::ios::binary);
        out << "@echo off\r\necho shell ran> " << WinPath(d.File("RAN.TXT")) << "\r\n";
    }
    Program p;
    Launch(p, {"cmd", "/c", Launcher(d, WinPath(shell), exe_, WinPath(b.dir.path()))}, b.dir.path());
    ASSERT_TRUE(p.t.WaitForText("Your Choice:", kStart)) << p.t.Screen();
    p.t.Send("\x1b[C");
    ASSERT_TRUE(p.t.WaitForRow(4, "─[2/3]", kWait)) << p.t.Screen();
    p.t.WaitQuiet(Millis(300), kWait);
    p.t.Send("z");
    EXPECT_TRUE(p.t.WaitFor([&] { return access(d.File("RAN.TXT").c_str(), R_OK) == 0; }, kWait))
        << "the batch file did not run\n" << p.t.Screen();
    ASSERT_TRUE(p.t.WaitQuiet(Millis(500), kWait));
    EXPECT_NE(p.t.Row(4).find("[2/3]"), std::string::npos) << p.t.Screen();
    EXPECT_NE(p.t.Row(5).find("01/02/97"), std::string::npos) << p.t.Screen();
    EXPECT_FALSE(p.t.Contains("Unable to load")) << p.t.Screen();
    p.Quit();
}

TEST_P(WineE2e, ShellThatCannotStartSaysSoAndWaitsForEnter) {
    WinBoard b(3);
    TempDir d;
    Program p;
    Launch(p, {"cmd", "/c", Launcher(d, WinPath(d.File("NONE.EXE")), exe_, WinPath(b.dir.path()))}, b.dir.path());
    ASSERT_TRUE(p.t.WaitForText("Your Choice:", kStart)) << p.t.Screen();
    p.t.Send("z");
    ASSERT_TRUE(p.t.WaitForRow(1, "Unable to load COMMAND.COM", kWait)) << p.t.Screen();
    p.t.WaitQuiet(Millis(300), kWait);
    p.t.Send("\r");
    ASSERT_TRUE(p.t.WaitForText("Your Choice:", kWait)) << p.t.Screen();
    EXPECT_NE(p.t.Row(4).find("[1/3]"), std::string::npos) << p.t.Screen();
    p.Quit();
}

// The usage text, then the line on standard error that says why.
TEST_P(WineE2e, AMissingBoardIsNamedAfterTheUsageTextAndVersionIsOneLine) {
    TempDir d;
    const std::string name = std::string(GetParam()) == "daystats.exe" ? "daystats" : "daystats-os2";
    Program p;
    Launch(p, {exe_, WinPath(d.File("gone"))});
    auto st = p.t.WaitExit(kStart);
    ASSERT_TRUE(st && st->exited) << p.t.Screen();
    EXPECT_EQ(st->code, 1);
    EXPECT_TRUE(p.t.Contains("EX: DAYSTATS D:\\MEROVALE")) << p.t.Screen();
    EXPECT_TRUE(p.t.Contains(name + ": " + WinPath(d.File("gone")) + "\\CONFIG.MV: not found")) << p.t.Screen();

    Program v;
    Launch(v, {exe_, "--version"});
    st = v.t.WaitExit(kStart);
    ASSERT_TRUE(st && st->exited) << v.t.Screen();
    EXPECT_EQ(st->code, 0);
    EXPECT_TRUE(v.t.Contains(name + " " DS_VERSION)) << v.t.Screen();
}

std::string BuildName(const ::testing::TestParamInfo<const char*>& info) {
    return std::string(info.param) == "daystats.exe" ? "Dos" : "Os2";
}

INSTANTIATE_TEST_SUITE_P(Builds, WineE2e, ::testing::Values("daystats.exe", "daystats-os2.exe"), BuildName);

// Ctrl-C from the terminal: an ordinary key for the DOS build, the end of the
// run with 306 for the OS/2 build (the shell sees 306 mod 256).
class WineCtrlC : public WineE2e {};

TEST_P(WineCtrlC, ByProfile) {
    WinBoard b(3);
    Program p;
    StartOn(p, b);
    p.t.Send("\x03");
    if (std::string(GetParam()) == "daystats.exe") {
        p.t.WaitQuiet(Millis(500), kWait);
        EXPECT_TRUE(p.t.Running());
        p.Quit();
    } else {
        auto st = p.t.WaitExit(kWait);
        ASSERT_TRUE(st && st->exited) << p.t.Screen();
        EXPECT_EQ(st->code, kErrCtrlC % 256);
        EXPECT_TRUE(p.t.Contains("RunError #306 at ")) << p.t.Screen();
    }
    EXPECT_EQ(ReadBytes(b.history()), HistoryBytes(b.records));
}

INSTANTIATE_TEST_SUITE_P(Builds, WineCtrlC, ::testing::Values("daystats.exe", "daystats-os2.exe"), BuildName);

}  // namespace
}  // namespace ds::e2e
