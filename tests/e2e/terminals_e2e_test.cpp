// The program on terminals as they are met: the command line a shell
// passes, large files, the demo board's help, the keypad and Alt as the
// terminal really sends them, stray bytes, and terminals that lack colour, an
// alternate screen or the room for 80 by 25.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/programs.h"
#include "e2e/pty_terminal.h"
#include "support/fixtures.h"
#include "tools/demo_board.h"

namespace ds::e2e {
namespace {

namespace fs = std::filesystem;
using ds::testing::Board;
using ds::testing::ConfigBytes;
using ds::testing::HistoryBytes;
using ds::testing::Records;
using ds::testing::TempDir;
using ds::testing::WriteBytes;

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// One run of a program on an emulated terminal.
struct Program {
    PtyTerminal t;
    std::string term;

    explicit Program(std::string termName = "xterm-256color", int rows = 25, int cols = 80, bool utf8 = true)
        : t(rows, cols, utf8), term(std::move(termName)) {}

    void Start(const std::string& exe, std::vector<std::string> args, std::map<std::string, std::string> env = {},
               const std::string& cwd = "", const std::string& locale = "C.UTF-8") {
        LaunchOptions o;
        o.program = exe;
        o.args = std::move(args);
        o.term = term;
        o.locale = locale;
        o.env = std::move(env);
        o.cwd = cwd;
        t.Start(o);
    }

    // The header's "[n/count]" on row 4; {0, 0} when absent.
    std::pair<long, long> Header() const {
        static const std::regex re(R"(\[(\d+)/(\d+)\])");
        std::smatch m;
        std::string row = t.Row(4);
        if (!std::regex_search(row, m, re)) return {0, 0};
        return {std::stol(m[1]), std::stol(m[2])};
    }

    // The record screen shows entry n of count and waits at its prompt.
    bool WaitEntry(long n, long count) {
        return t.WaitFor(
            [&] {
                return Header() == std::pair{n, count} && t.Row(23).find("Your Choice:") != std::string::npos &&
                       t.CursorColumn() == 17 && t.CursorRow() == 23;
            },
            kWait);
    }

    std::string Key(const char* cap) const { return Terminfo(term, cap); }

    void Quit() {
        t.Send("q");
        auto st = t.WaitExit(kWait);
        ASSERT_TRUE(st.has_value()) << t.Screen();
        EXPECT_TRUE(st->exited);
        EXPECT_EQ(st->code, 0);
    }
};

// ---- the command line -----------------------------------------------------

TEST(CommandLine, ADirectoryWithABlankOrACommaOpensInBothBuilds) {
    for (const char* name : {"My Board", "Board,2"}) {
        for (const std::string& exe : {kDos, kOs2}) {
            TempDir root;
            std::string dir = root.File(name);
            fs::create_directory(dir);
            WriteBytes(dir + "/CONFIG.MV", ConfigBytes(dir, "Merovale BBS", "Sysop Test"));
            WriteBytes(dir + "/HISTORY.DAT", HistoryBytes(Records(3)));
            Program r;
            r.Start(exe, {dir});
            EXPECT_TRUE(r.WaitEntry(1, 3)) << exe << " \"" << dir << "\"\n" << r.t.Screen();
            if (r.t.Running()) r.Quit();
        }
    }
}

// ---- the header at any count ----------------------------------------------

TEST(Header, RightForEveryCountAfterEndAndHome) {
    for (long count : {1000000L, 1000000000L}) {
        Board board(Records(1));
        // The days past the first are blank records, and take no disk space.
        fs::resize_file(board.history(), static_cast<uintmax_t>(count) * kHistoryRecordSize);
        Program r;
        r.Start(kDos, {board.dir.path()});
        ASSERT_TRUE(r.WaitEntry(1, count)) << r.t.Screen();
        r.t.Send(r.Key("kend"));
        ASSERT_TRUE(r.WaitEntry(count, count)) << r.t.Screen();
        r.t.Send(r.Key("khome"));
        ASSERT_TRUE(r.WaitEntry(1, count)) << r.t.Screen();
        std::string middle = "[1/" + std::to_string(count) + "]";
        int before = 36, after = 78 - before - static_cast<int>(middle.size());
        EXPECT_EQ(r.t.Row(4), "┌" + Repeat("─", before) + middle + Repeat("─", after) + "┐") << count;
        r.Quit();
    }
}

// ---- numbers --------------------------------------------------------------

TEST(Numbers, TheSmallest32BitValueByBuild) {
    struct Case {
        std::string exe;
        const char* typed;
        bool taken;
    };
    const Case cases[] = {
        {kDos, "-2147483648", false},
        {kDos, "$80000000", true},
        {kDos, "-2147483647", true},
        {kOs2, "-2147483648", true},
    };
    for (const Case& c : cases) {
        Board board(Records(2));
        auto before = board.historyBytes();
        Program r;
        r.Start(c.exe, {board.dir.path()});
        ASSERT_TRUE(r.WaitEntry(1, 2)) << r.t.Screen();
        int bells = r.t.Bells();
        r.t.Send("0");
        r.t.Send(std::string(c.typed) + "\r");
        ASSERT_TRUE(r.t.WaitFor([&] { return r.t.Bells() > bells || r.t.Row(16).find(": -21474836") != std::string::npos; },
                                kWait))
            << c.exe << " " << c.typed << "\n" << r.t.Screen();
        ASSERT_TRUE(r.WaitEntry(1, 2));
        auto after = board.historyBytes();
        if (c.taken) {
            EXPECT_EQ(r.t.Bells(), bells) << c.exe << " " << c.typed;
            int32_t uk;
            std::memcpy(&uk, after.data() + offsetof(HistoryRecord, Uk), 4);
            EXPECT_EQ(uk, std::stol(c.typed[0] == '$' ? "-2147483648" : c.typed)) << c.exe << " " << c.typed;
        } else {
            EXPECT_GT(r.t.Bells(), bells) << c.exe << " " << c.typed;
            EXPECT_EQ(after, before) << c.exe << " " << c.typed;
        }
        r.Quit();
    }
}

// ---- the demo board's help ------------------------------------------------

TEST(DemoHelp, TheTableOfMovesLinesUpOnScreen) {
    TempDir tmp;
    std::string error;
    ASSERT_TRUE(demo::WriteDemoBoard(tmp.path(), &error)) << error;
    Program r;
    r.Start(kDos, {"BOARD"}, {}, tmp.path());
    ASSERT_TRUE(r.WaitEntry(1, demo::kDemoDays)) << r.t.Screen();
    r.t.Send(r.Key("kf1"));
    ASSERT_TRUE(r.t.WaitForText("the first day", kWait)) << r.t.Screen();
    std::vector<size_t> columns;
    for (const char* a : {"the next day", "ten days on", "the first day"})
        for (int row = 1; row <= 25; ++row)
            if (size_t at = r.t.Row(row).find(a); at != std::string::npos) columns.push_back(at);
    ASSERT_EQ(columns.size(), 3u) << r.t.Screen();
    EXPECT_EQ(columns[0], columns[1]) << r.t.Screen();
    EXPECT_EQ(columns[1], columns[2]) << r.t.Screen();
}

}  // namespace
}  // namespace ds::e2e
