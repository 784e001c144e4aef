// The harness against a small ncurses program of its own: what it reads off
// the emulated screen, the keys it takes from terminfo, exit and hang-up.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/pty_terminal.h"

namespace ds::e2e {
namespace {

// Runs a small ncurses probe on a pseudo-terminal and checks that PtyTerminal shows, sends and
// reports what a terminal should. A test launches the probe, waits in Ready until its box is
// whole, then sends keys and reads the result off the emulated screen by column and row. Output
// arrives some time after a key, so the checks wait first for a row, a quiet spell or the exit.
// Other tests need no probe: they run /bin/sh for exit states and replies, or feed bytes straight
// to the emulator.
constexpr Millis kWait{3000};

LaunchOptions Probe(const std::string& term) {
    LaunchOptions o;
    o.program = DS_PTY_PROBE;
    o.term = term;
    return o;
}

// One refresh may come in several reads: wait for its last cell too.
bool Ready(PtyTerminal& t) {
    // The probe's box reaches the edges of an 80 by 25 screen, so its bottom right corner shows
    // that the drawing is complete. On another size this would time out.
    return t.WaitFor([&] { return t.Contains("probe ready") && t.At(80, 25).ch == U'\u2518'; }, kWait);
}

struct KeyCase {
    const char* cap;
    const char* name;  // as ncurses decodes it
};
const KeyCase kKeys[] = {
    {"kcuu1", "KEY_UP"},   {"kcud1", "KEY_DOWN"}, {"kcub1", "KEY_LEFT"}, {"kcuf1", "KEY_RIGHT"},
    {"kpp", "KEY_PPAGE"},  {"knp", "KEY_NPAGE"},  {"khome", "KEY_HOME"}, {"kend", "KEY_END"},
    {"kf1", "KEY_F(1)"},
};

class ProbeOnTerm : public ::testing::TestWithParam<const char*> {};

TEST_P(ProbeOnTerm, ScreenKeysAndExit) {
    const std::string term = GetParam();
    if (!HaveTerminfo(term)) GTEST_SKIP() << "no terminfo entry for " << term;
    PtyTerminal t;
    t.Feed("$ earlier output\r\n");
    t.Start(Probe(term));
    ASSERT_TRUE(Ready(t)) << t.Screen();

    // The box, as Unicode whatever way the terminal was told to draw it.
    EXPECT_EQ(t.At(1, 1).ch, U'\u250C');
    EXPECT_EQ(t.At(80, 1).ch, U'\u2510');
    EXPECT_EQ(t.At(1, 25).ch, U'\u2514');
    EXPECT_EQ(t.At(80, 25).ch, U'\u2518');
    EXPECT_EQ(t.At(40, 1).ch, U'\u2500');
    EXPECT_EQ(t.At(1, 12).ch, U'\u2502');
    // Row returns UTF-8 and substr counts bytes: 3 for the box character and 12 for the space and
    // "probe ready", 15 in all.
    EXPECT_EQ(t.Row(2).substr(0, 15), "\u2502 probe ready");

    if (TerminfoNumber(term, "colors") >= 8) {
        Cell title = t.At(3, 2);
        EXPECT_EQ(title.ch, U'p');
        EXPECT_TRUE(title.fg.indexed);
        EXPECT_EQ(title.fg.index, 2);  // COLOR_GREEN
        EXPECT_EQ(title.bg.index, 1);  // COLOR_RED
        EXPECT_TRUE(title.bold);
        Cell plain = t.At(30, 10);
        EXPECT_EQ(plain.bg.index, 4);  // COLOR_BLUE
        EXPECT_FALSE(plain.bold);
        EXPECT_GT(plain.bg.rgb.b, plain.bg.rgb.r);
    }
    EXPECT_EQ(t.AltScreen(), !Terminfo(term, "smcup").empty());

    // The probe numbers the keys it gets, so a key the terminal lacks must not count. With kcuu1
    // present and kcud1 absent, kcub1 is expected as "key 2: KEY_LEFT".
    int sent = 0;
    for (const KeyCase& k : kKeys) {
        std::string seq = Terminfo(term, k.cap);
        if (seq.empty()) continue;
        t.Send(seq);
        ++sent;
        std::string want = "key " + std::to_string(sent) + ": " + k.name;
        EXPECT_TRUE(t.WaitForRow(7, want, kWait)) << term << " " << k.cap << ": " << t.Row(7);
    }
    EXPECT_GE(sent, 4);

    t.Send("q");
    auto st = t.WaitExit(kWait);
    ASSERT_TRUE(st.has_value());
    EXPECT_TRUE(st->exited);
    EXPECT_EQ(st->code, 7);
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.Contains("probe done after " + std::to_string(sent) + " keys")) << t.Screen();
    if (!Terminfo(term, "rmcup").empty()) {
        EXPECT_EQ(t.Row(1), "$ earlier output");
    }
}

INSTANTIATE_TEST_SUITE_P(Terms, ProbeOnTerm,
                         ::testing::Values("xterm-256color", "xterm", "screen-256color", "tmux-256color", "linux",
                                           "vt100"),
                         [](const auto& param) {
                             // googletest takes only letters, digits and underscores here:
                             // xterm-256color becomes xterm_256color.
                             std::string n = param.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

TEST(PtyTerminal, ResizeReachesTheProgram) {
    PtyTerminal t;
    t.Start(Probe("xterm-256color"));
    ASSERT_TRUE(Ready(t));
    t.Resize(20, 60);
    EXPECT_EQ(t.rows(), 20);
    EXPECT_EQ(t.cols(), 60);
    // Resize takes rows first, At takes the column first: the new corner is column 60, row 20.
    // Both conditions are needed, since the key may be reported before the box has been redrawn.
    ASSERT_TRUE(t.WaitFor([&] { return t.Row(7).find("KEY_RESIZE") != std::string::npos && t.At(60, 20).ch == U'\u2518'; },
                          kWait))
        << t.Screen();
    EXPECT_EQ(t.At(1, 20).ch, U'\u2514');
}

TEST(PtyTerminal, PassesArgumentsEnvironmentAndDirectory) {
    std::string dir = std::filesystem::temp_directory_path().string();
    PtyTerminal t;
    LaunchOptions o = Probe("xterm-256color");
    o.args = {"first", "second"};
    o.env["PROBE_MARK"] = "mark-from-env";
    o.cwd = dir;
    t.Start(o);
    ASSERT_TRUE(Ready(t));
    // Both arguments are counted but only the first is printed. With the left border the text
    // fills 15 columns, 64 blanks follow, and the right border lands in column 80.
    EXPECT_EQ(t.Row(3), "\u2502 args 2  first" + std::string(64, ' ') + "\u2502");
    EXPECT_NE(t.Row(4).find("mark-from-env"), std::string::npos) << t.Row(4);
    EXPECT_NE(t.Row(5).find(dir), std::string::npos) << t.Row(5);
}

TEST(PtyTerminal, EmptyValueRemovesVariable) {
    // Set in the test's own process, from which the probe would inherit it; the empty value in env
    // must take it out.
    setenv("PROBE_MARK", "inherited", 1);
    PtyTerminal t;
    LaunchOptions o = Probe("xterm-256color");
    o.env["PROBE_MARK"] = "";
    t.Start(o);
    ASSERT_TRUE(Ready(t));
    EXPECT_FALSE(t.Contains("inherited"));
    unsetenv("PROBE_MARK");
}

TEST(PtyTerminal, CountsBytesPerKeyAndBells) {
    PtyTerminal t;
    t.Start(Probe("xterm-256color"));
    ASSERT_TRUE(Ready(t));
    ASSERT_TRUE(t.WaitQuiet(Millis(50), kWait));

    auto idle = t.Mark();
    ASSERT_TRUE(t.WaitQuiet(Millis(50), kWait));
    EXPECT_EQ(t.BytesSince(idle), 0u);

    auto mark = t.Mark();
    t.Send("x");
    ASSERT_TRUE(t.WaitForRow(7, "key 1: x", kWait));
    ASSERT_TRUE(t.WaitQuiet(Millis(50), kWait));
    // Mark gives the number of bytes received so far, which also serves as an offset into
    // Transcript. After a first screen of 2000 bytes, one key may cost less than 500.
    uint64_t perKey = t.BytesSince(mark);
    EXPECT_GT(perKey, 0u);
    // Only the changed line goes out, far less than the first screen.
    EXPECT_LT(perKey, mark / 4) << perKey << " of " << mark;
    EXPECT_NE(t.Transcript().substr(mark).find("key 1: x"), std::string::npos);

    EXPECT_EQ(t.Bells(), 0);
    t.Send("b");
    ASSERT_TRUE(t.WaitForRow(7, "key 2: b", kWait));
    EXPECT_EQ(t.Bells(), 1);
}

TEST(PtyTerminal, SeesTerminalModesSetAndRestored) {
    PtyTerminal t;
    t.Start(Probe("xterm-256color"));
    ASSERT_TRUE(Ready(t));
    struct termios tio;
    ASSERT_TRUE(t.Termios(tio));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    t.Send("q");
    ASSERT_TRUE(t.WaitExit(kWait).has_value());
    ASSERT_TRUE(t.Termios(tio));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

TEST(PtyTerminal, HangUpEndsTheProgram) {
    PtyTerminal t;
    t.Start(Probe("xterm-256color"));
    ASSERT_TRUE(Ready(t));
    t.CloseMaster();
    auto st = t.WaitExit(kWait);
    ASSERT_TRUE(st.has_value()) << "still running after the hang-up";
    // Either the kernel's SIGHUP or the probe's own exit on a failed read.
    EXPECT_TRUE((!st->exited && st->signal == SIGHUP) || (st->exited && st->code == 9))
        << st->exited << " " << st->code << " " << st->signal;
    EXPECT_FALSE(t.Running());
}

TEST(PtyTerminal, AnswersCursorPositionQuery) {
    PtyTerminal t;
    LaunchOptions o;
    o.program = "/bin/sh";
    // The cursor goes to row 3, column 5 and is then asked for, so the reply is the 6 bytes ESC [
    // 3 ; 5 R. They carry no newline, so line mode has to be off for head to get them; min 6 makes
    // a read wait for all of them, and time 20 ends it after 2 seconds without a further byte.
    o.args = {"-c", "stty -icanon -echo min 6 time 20; printf '\\033[3;5H\\033[6n'; head -c 6 | od -An -c"};
    t.Start(o);
    auto st = t.WaitExit(kWait);
    ASSERT_TRUE(st.has_value());
    EXPECT_EQ(st->code, 0);
    EXPECT_TRUE(t.Contains("033   [   3   ;   5   R")) << t.Screen();
}

TEST(PtyTerminal, ReportsExitStatusAndSignal) {
    struct Case {
        const char* script;
        bool exited;
        int code, signal;
    };
    const Case cases[] = {
        {"exit 0", true, 0, 0},
        {"exit 103", true, 103, 0},
        {"kill -TERM $$", false, -1, SIGTERM},
    };
    for (const Case& c : cases) {
        PtyTerminal t;
        LaunchOptions o;
        o.program = "/bin/sh";
        o.args = {"-c", c.script};
        t.Start(o);
        auto st = t.WaitExit(kWait);
        ASSERT_TRUE(st.has_value()) << c.script;
        EXPECT_EQ(st->exited, c.exited) << c.script;
        EXPECT_EQ(st->code, c.code) << c.script;
        EXPECT_EQ(st->signal, c.signal) << c.script;
    }
}

TEST(PtyTerminal, WaitGivesUpAtTimeoutAndAtEndOfOutput) {
    PtyTerminal t;
    t.Start(Probe("xterm-256color"));
    ASSERT_TRUE(Ready(t));
    EXPECT_FALSE(t.WaitForText("never shown", Millis(100)));
    t.Send("q");
    ASSERT_TRUE(t.WaitExit(kWait).has_value());
    // With the program gone no more output can come, so the wait has to end long before its 2
    // seconds are up.
    auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(t.WaitForText("never shown", Millis(2000)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, Millis(1000));
}

TEST(PtyTerminal, StartFailureThrows) {
    PtyTerminal t;
    LaunchOptions o;
    o.program = "/nonexistent/program";
    EXPECT_THROW(t.Start(o), std::runtime_error);
}

TEST(PtyTerminal, NonUtf8TerminalDecodesBytesSingly) {
    // A C-locale terminal takes each byte as a character of its own (libvterm
    // folds the upper half onto ASCII); read as UTF-8 the two bytes make one.
    for (bool utf8 : {true, false}) {
        PtyTerminal t(25, 80, utf8);
        t.Feed("\xC3\xA9!");
        if (utf8) {
            EXPECT_EQ(t.Row(1), "\u00E9!");
        } else {
            // With the top bit dropped, 0xC3 becomes 0x43, a C, and 0xA9 becomes 0x29, a closing
            // parenthesis.
            EXPECT_EQ(t.Row(1), "C)!");
        }
    }
}

TEST(PtyTerminal, RepeatedCharacterReachesTheLastColumn) {
    struct Case {
        bool utf8;
        const char* bytes;
        int col, row;
        char32_t ch;
    };
    // ESC [ n b repeats the character before it n times. In the first case q lands in column 70
    // and its 9 repeats fill 71 to 79, which leaves column 80 for Z. In the line-drawing case l
    // takes column 1, q column 2, the 77 repeats run from 3 to 79 and k closes the row in 80.
    const Case cases[] = {
        {true, "\x1b[1;70Hq\x1b[9bZ", 80, 1, U'Z'},
        {true, "\x1b[1;70Hq\x1b[9bZ", 79, 1, U'q'},
        {false, "\x1b(0lq\x1b[77bk\x1b(B", 80, 1, U'\u2510'},
        {false, "\x1b(0lq\x1b[77bk\x1b(B", 79, 1, U'\u2500'},
        {true, "\xe2\x94\x80\x1b[3bX", 5, 1, U'X'},
        {true, "\xe2\x94\x80\x1b[3bX", 4, 1, U'\u2500'},
        {true, "ab\x1b[bc", 3, 1, U'b'},            // no count: once
        {true, "ab\x1b[bc", 4, 1, U'c'},
        {true, "a\x1b[3;5Hb\x1b[2b", 7, 3, U'b'},  // other sequences untouched
        {true, "a\x1b]0;title\x07" "b\x1b[1b", 3, 1, U'b'},
        {true, "\x1b[2J\x1b[?25l\x1b[1;1Hx", 1, 1, U'x'},
    };
    for (const Case& c : cases) {
        PtyTerminal t(25, 80, c.utf8);
        // Split in two to cross a read boundary mid-sequence.
        std::string_view all(c.bytes);
        // The first case has 13 bytes, so the cut comes after 6, just before the H that ends the
        // cursor move.
        size_t half = all.size() / 2;
        t.Feed(all.substr(0, half));
        t.Feed(all.substr(half));
        EXPECT_EQ(t.At(c.col, c.row).ch, c.ch) << c.bytes << " at " << c.col << "," << c.row;
    }
    PtyTerminal t;
    // The literal is broken after \x07 because b is a hex digit and would be read as part of the
    // escape.
    t.Feed("\x1b]0;title\x07" "b\x1b[?25l");
    EXPECT_FALSE(t.CursorVisible());
}

}  // namespace
}  // namespace ds::e2e
