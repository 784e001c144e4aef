// daystats and daystats-os2 on a pseudo-terminal, libvterm as the terminal:
// what a sysop sees and what the keys of a real terminal do.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>

#include "e2e/program.h"
#include "e2e/programs.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_reading.h"
#include "e2e/terminals.h"
#include "os/dos.h"
#include "support/fixtures.h"

namespace ds::e2e {
namespace {

using ds::testing::Board;
using ds::testing::ReadBytes;
using ds::testing::Records;
using ds::testing::TempDir;
using ds::testing::WriteBytes;

// One program run on one terminal of kTerms, in the colours it has.
struct Session : Program {
    // Both fields are filled from the TermCase after the Program base is built, so a test can
    // still ask which locale and colour count its terminal has.
    TermCase tc;
    // The number terminfo gives for the terminal, not what the emulator can draw. Tests skip their
    // colour checks below 8, and Fg reads bold differently below 16.
    int colors;

    explicit Session(const TermCase& c)
        : Program(TerminalSpec{.term = c.term, .locale = c.locale, .utf8 = Utf8(c)}),
          tc(c),
          colors(TerminfoNumber(c.term, "colors")) {}

    // Gives the foreground as a VGA number. The tests expect bright colours such as 9, 11 and 15
    // even from an eight-colour terminal, which has no index for them, so the bold flag is passed
    // on and the last argument says when the terminal has fewer than 16 colours.
    int Fg(int col, int row) {
        Cell c = t.At(col, row);
        return Vga(c.fg, c.bold, colors < 16);
    }
    // Bold plays no part here, as it changes only the foreground. The backgrounds the tests ask
    // for are 0 and 1, with -1 also let through on the shell's screen.
    int Bg(int col, int row) { return Vga(t.At(col, row).bg); }
};

// Terminal, locale and full screen for a failure message. Streamed into an assertion, it is worked
// out only when that assertion fails, so it costs nothing in a passing loop.
std::string Trace(Session& s) { return std::string(s.tc.term) + " " + s.tc.locale + "\n" + s.t.Screen(); }

// ---- the first screen -----------------------------------------------------

TEST_P(OnEveryTerminal, FirstScreenBannerFrameFooterAndColours) {
    Board board(Records(3));
    Session s(GetParam());
    s.Start(kDos, {board.dir.path()});
    // The cells are read only after entry 1 of 3 is up; reading earlier would race with a program
    // that is still drawing.
    ASSERT_TRUE(s.WaitEntry(1, 3)) << Trace(s);
    PtyTerminal& t = s.t;

    // Banner, rows 1 to 3.
    std::string line;
    // 78 line characters and the two corners make the 80 columns of a row.
    for (int i = 0; i < 78; ++i) line += "\u2500";
    EXPECT_EQ(t.Row(1), "\u250C" + line + "\u2510");
    EXPECT_EQ(t.Row(3), "\u2514" + line + "\u2518");
    // The title has 28 characters, and 25 + 28 + 25 fills the 78 columns between the side bars.
    EXPECT_EQ(t.Row(2), "\u2502" + std::string(25, ' ') + "Merovale History Editor v1.0" + std::string(25, ' ') + "\u2502");
    // Frame, rows 4 to 24, divided at column 40, with the header in its top line.
    EXPECT_EQ(t.At(1, 4).ch, U'\u250C');
    EXPECT_EQ(t.At(80, 4).ch, U'\u2510');
    // "[1/3]" with five lines either side, the "/" in column 40.
    EXPECT_EQ(t.At(32, 4).ch, U'\u2500');
    for (int col = 33; col <= 37; ++col) EXPECT_EQ(t.At(col, 4).ch, U'\u2500') << col;
    // The header text has five characters, so with the slash in column 40 it takes columns 38 to
    // 42. Other record counts would change its length and the columns checked around it.
    EXPECT_EQ(std::u32string({t.At(38, 4).ch, t.At(39, 4).ch, t.At(40, 4).ch, t.At(41, 4).ch, t.At(42, 4).ch}),
              U"[1/3]");
    for (int col = 43; col <= 47; ++col) EXPECT_EQ(t.At(col, 4).ch, U'\u2500') << col;
    // Rows 4 and 24 are left out because they hold the frame's top and bottom lines instead of the
    // three bars.
    for (int row = 5; row <= 23; ++row) {
        for (int col : {1, 40, 80}) EXPECT_EQ(t.At(col, row).ch, U'\u2502') << "column " << col << " row " << row;
    }
    // The bottom line is unbroken: the middle bar stops at row 23 and has no joint in column 40.
    EXPECT_EQ(t.Row(24), "\u2514" + line + "\u2518");
    // Footer: "Merovale BBS, Sysop Test" centred on columns 1 to 78.
    EXPECT_EQ(t.Row(25), std::string(27, ' ') + "Merovale BBS, Sysop Test");
    // The shown record.
    EXPECT_EQ(t.Row(5).substr(0, 3 + 12 + 8), "\u2502" + std::string(12, ' ') + "01/01/97");
    // Entry 1 on the screen is index 0 here. Calling Records again with the same count is expected
    // to give the records the board was made from.
    auto r = Records(3)[0];
    // Row gives UTF-8, where the bar is three bytes, so the text starts at byte 3. The label up to
    // the value is 21 characters, which puts the first digit in column 1 + 21 + 1 = 23, the cell
    // the colour table calls "value".
    EXPECT_EQ(t.Row(8).substr(3, 21 + std::to_string(r.Calls).size()),
              " [2] Calls         : " + std::to_string(r.Calls));
    EXPECT_NE(t.Row(23).find("Your Choice:"), std::string::npos);

    // The transcript holds the raw bytes the program sent, while the checks above read the screen
    // made from them. The loop takes each byte as unsigned char: as a signed char, a byte above
    // 127 would be negative and pass the comparison.
    if (!Utf8(s.tc)) {
        // Box characters came from the terminal's line-drawing set, not as UTF-8.
        for (unsigned char c : t.Transcript()) ASSERT_LT(c, 0x80) << "a byte above 127 in a C-locale session";
    }

    if (s.colors < 8) return;  // a terminal without colours shows the text alone
    // One cell to check: screen position counted from 1, the VGA foreground expected there, and a
    // name for the failure message.
    struct Expect {
        int col, row, fg;
        const char* what;
    };
    // Each position must hold a drawn character of the part it names. The date, for example,
    // starts in column 14, after the bar and 12 spaces. Moving a field on the screen means moving
    // its entry here.
    const Expect cells[] = {
        {1, 1, 9, "banner corner"},   {40, 2, 10, "title"},        {80, 2, 9, "banner side"},
        {1, 4, 9, "frame corner"},    {36, 4, 9, "header line"},   {39, 4, 9, "entry number"},
        {40, 12, 9, "middle bar"},    {28, 25, 7, "footer"},       {3, 8, 11, "label"},
        {23, 8, 15, "value"},         {14, 5, 15, "date"},         {43, 6, 11, "Call To The BBS"},
        {43, 8, 11, "slot label"},    {55, 8, 15, "slot value"},   {3, 19, 9, "help line"},
        {3, 23, 11, "prompt"},
    };
    // EXPECT lets the loop run on, so one run lists all the wrong colours, not just the first.
    for (const Expect& e : cells) EXPECT_EQ(s.Fg(e.col, e.row), e.fg) << e.what << " " << Trace(s);
    // All 2000 cells must be blue, empty ones included. ASSERT stops at the first bad cell, since
    // a wrong background would otherwise print the whole screen up to 2000 times.
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            ASSERT_EQ(s.Bg(col, row), 1) << "column " << col << " row " << row << " " << Trace(s);
}

// ---- ending on a message --------------------------------------------------

// The screen as it stood before the program restored the terminal: the
// transcript up to the last switch back to the normal screen, replayed.
std::string ScreenBeforeRestore(Session& s, PtyTerminal& replay) {
    // Call this after WaitExit, when the transcript is complete. The callers ignore the returned
    // text and look at the replay terminal, which must be a fresh one.
    std::string rmcup = s.Key("rmcup"), clear = s.Key("clear");
    const std::string& all = s.t.Transcript();
    // The last rmcup is the one sent on leaving. A terminal without that capability never switches
    // screens, so the search for the final clear then starts from the end of the transcript. If
    // rmcup exists but was not sent, the result is empty and the replay stays unfed.
    size_t end = rmcup.empty() ? all.size() : all.rfind(rmcup);
    if (end == std::string::npos) return "";
    // The screen is cleared just before it is left.
    if (size_t cleared = all.rfind(clear, end); !clear.empty() && cleared != std::string::npos) end = cleared;
    // Feeding only the part before the final clear leaves the replay showing the message with its
    // positions and colours, which the real terminal no longer has.
    replay.Feed(all.substr(0, end));
    return replay.Screen();
}

TEST(Messages, UsageWithoutArgumentLeftOnNormalScreen) {
    for (const std::string& exe : {kDos, kOs2}) {
        Session s({"xterm-256color", "C.UTF-8"});
        // Feed puts text straight on the emulated screen, as if a shell had printed it. It has to
        // come before Start, so that the text belongs to the normal screen the program must give
        // back.
        s.t.Feed("$ daystats\r\n");
        s.Start(exe, {});
        auto st = s.t.WaitExit(kWait);
        ASSERT_TRUE(st.has_value()) << exe;
        EXPECT_TRUE(st->exited);
        // No argument counts as a request for the usage text and ends with 0; a path that cannot
        // be opened ends with 1, as the next test checks.
        EXPECT_EQ(st->code, 0) << exe;
        EXPECT_FALSE(s.t.AltScreen());
        // Left for the user on the normal terminal, under what was there.
        EXPECT_EQ(s.t.Row(1), "$ daystats");
        std::string normal = s.t.Screen();
        EXPECT_NE(normal.find("DAYSTATS \"Path to CONFIG.MV\"\n\nEX: DAYSTATS D:\\MEROVALE"), std::string::npos)
            << normal;

        // The usage screen itself: banner, then the text on rows 6 and 8 in light grey on black.
        PtyTerminal replay;
        ScreenBeforeRestore(s, replay);
        EXPECT_NE(replay.Row(2).find("Merovale History Editor v1.0"), std::string::npos) << replay.Screen();
        EXPECT_EQ(replay.Row(6), "DAYSTATS \"Path to CONFIG.MV\"");
        EXPECT_EQ(replay.Row(8), "EX: DAYSTATS D:\\MEROVALE");
        // Column 1 of row 6 is the first letter of the usage text. It is grey on black while the
        // banner above keeps its blue, so the two colour areas are told apart.
        Cell c = replay.At(1, 6);
        EXPECT_EQ(Vga(c.fg, c.bold), 7);
        EXPECT_EQ(Vga(replay.At(1, 6).bg), 0);
        EXPECT_EQ(Vga(replay.At(1, 2).bg), 1);
    }
}

// The usage text stays as it is; the line after it, on standard error, says
// which file was tried and why.
TEST(Messages, AFailedStartNamesThePathAndTheReasonAfterTheUsageText) {
    ds::testing::TempDir empty;
    for (const std::string& exe : {kDos, kOs2}) {
        const std::string name = exe == kDos ? "daystats" : "daystats-os2";
        Session s({"xterm-256color", "C.UTF-8"});
        // The directory "gone" is never created, so no CONFIG.MV can be found in it. The message
        // must still give the full path that was tried, with the file name added to the argument.
        s.Start(exe, {empty.File("gone")});
        auto st = s.t.WaitExit(kWait);
        ASSERT_TRUE(st.has_value()) << exe;
        EXPECT_TRUE(st->exited);
        EXPECT_EQ(st->code, 1) << exe;
        EXPECT_FALSE(s.t.AltScreen());
        // One string covers usage text, line break and reason, so the order and the absence of
        // anything between them are checked too.
        EXPECT_NE(s.t.Screen().find("DAYSTATS \"Path to CONFIG.MV\"\n\nEX: DAYSTATS D:\\MEROVALE\n" + name + ": " +
                                    empty.File("gone/CONFIG.MV") + ": not found"),
                  std::string::npos)
            << s.t.Screen();
    }
}

TEST(Messages, HelpIsTheUsageWithStatus0AndVersionIsOneLine) {
    for (const std::string& exe : {kDos, kOs2}) {
        const std::string name = exe == kDos ? "daystats" : "daystats-os2";
        Session help({"xterm-256color", "C.UTF-8"});
        help.Start(exe, {"--help"});
        auto st = help.t.WaitExit(kWait);
        ASSERT_TRUE(st.has_value()) << exe;
        EXPECT_TRUE(st->exited && st->code == 0) << exe << " status " << st->code;
        EXPECT_NE(help.t.Screen().find("DAYSTATS \"Path to CONFIG.MV\""), std::string::npos) << help.t.Screen();

        // Like daystats-data's: no terminal needed, nothing taken.
        const std::string command = exe + " --version </dev/null 2>&1";
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        // The character is kept in an int so that the byte 0xFF cannot be taken for EOF.
        for (int c; (c = std::fgetc(p)) != EOF;) out += static_cast<char>(c);
        // pclose returns a wait status, not the exit code, which is why it is taken apart with
        // WIFEXITED and WEXITSTATUS.
        const int status = pclose(p);
        EXPECT_EQ(out, name + " " DS_VERSION "\n");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

TEST(Messages, MissingHistoryReportsError103) {
    struct Case {
        std::string exe;
        const char* report;
    };
    // The address in the report is not fixed, so only its form is matched: two groups of four hex
    // digits for DOS, eight digits in one for OS/2.
    const Case cases[] = {
        {kDos, R"(Runtime error 103 at [0-9A-F]{4}:[0-9A-F]{4}\.)"},
        {kOs2, R"(RunError #103 at [0-9A-F]{8})"},
    };
    for (const Case& c : cases) {
        Board board(Records(2));
        // The board is made whole and then loses only its history. CONFIG.MV is still there, so
        // this start gets further than the one in the test before.
        ASSERT_EQ(unlink(board.history().c_str()), 0);
        // Kept to show that the failed start leaves the configuration unchanged byte for byte.
        std::vector<uint8_t> configBefore = ReadBytes(board.config());
        Session s({"xterm-256color", "C.UTF-8"});
        s.Start(c.exe, {board.dir.path()});
        auto st = s.t.WaitExit(kWait);
        ASSERT_TRUE(st.has_value()) << c.exe;
        EXPECT_TRUE(st->exited);
        EXPECT_EQ(st->code, kErrFileNotOpen) << c.exe;
        EXPECT_FALSE(s.t.AltScreen());
        std::string normal = s.t.Screen();
        EXPECT_NE(normal.find("Impossible D'ouvrir..."), std::string::npos) << normal;
        EXPECT_TRUE(std::regex_search(normal, std::regex(c.report))) << normal;
        // An open that creates a missing file would hide the error and leave an empty history
        // behind.
        EXPECT_FALSE(std::filesystem::exists(board.history())) << "HISTORY.DAT was created";
        EXPECT_EQ(ReadBytes(board.config()), configBefore);

        // On the program's own screen: the error line on row 5, under the banner.
        PtyTerminal replay;
        ScreenBeforeRestore(s, replay);
        EXPECT_EQ(replay.Row(5), "Impossible D'ouvrir...") << replay.Screen();
        EXPECT_TRUE(std::regex_search(replay.Screen(), std::regex(c.report))) << replay.Screen();
        EXPECT_EQ(Vga(replay.At(1, 5).bg), 1);
    }
}

// ---- navigation with the terminal's own keys ------------------------------

enum class Move { By, First, Last };
// One of cap and literal is set and the other is null. delta counts only with Move::By; First and
// Last ignore it.
struct NavStep {
    const char* cap;  // terminfo capability, or nullptr for `literal`
    const char* literal;
    Move move;
    int delta;
};
// The steps run in this order in one session, each from where the last one ended. With 25 entries
// and all keys present the path is 1, 2, 12, 22, 21, 22, 21, 11, 1, 25, then two refusals, 1, two
// refusals, three keys that stay, and 2. A new step changes the start of all that follow.
const NavStep kNavSteps[] = {
    {"kcuf1", nullptr, Move::By, +1},   // Right
    {"kcuu1", nullptr, Move::By, +10},  // Up goes forward
    {"kpp", nullptr, Move::By, +10},    // PgUp
    {"kcub1", nullptr, Move::By, -1},   // Left
    {nullptr, "]", Move::By, +1},
    {nullptr, "[", Move::By, -1},
    {"kcud1", nullptr, Move::By, -10},  // Down goes back
    {"knp", nullptr, Move::By, -10},    // PgDn
    {"kend", nullptr, Move::Last, 0},
    {"kcuf1", nullptr, Move::By, +1},   // past the end: beeps
    {"kcuu1", nullptr, Move::By, +10},  // past the end: beeps
    {"khome", nullptr, Move::First, 0},
    {"kcub1", nullptr, Move::By, -1},   // before the start: beeps
    {"knp", nullptr, Move::By, -10},    // before the start: beeps
    {nullptr, "\r", Move::By, 0},       // Enter: a beep, same entry
    {"kent", nullptr, Move::By, 0},     // keypad Enter
    {nullptr, "x", Move::By, 0},        // not a key of the screen
    {"kcuf1", nullptr, Move::By, +1},
};

TEST_P(OnEveryTerminal, NavigationTakesEveryMoveKeyAsTheTerminalSendsIt) {
    // 25 entries leave room for two forward jumps of ten from entry 2, to 12 and 22, before any
    // move is refused.
    const int n = 25;
    auto records = Records(n);
    Board board(records);
    auto before = board.historyBytes();
    Session s(GetParam());
    s.Start(kDos, {board.dir.path()});
    ASSERT_TRUE(s.WaitEntry(1, n)) << Trace(s);

    // entry is the test's own idea of where the program stands, and sent counts the keys this
    // terminal really has.
    int entry = 1, sent = 0;
    for (const NavStep& step : kNavSteps) {
        std::string key = step.cap ? s.Key(step.cap) : step.literal;
        if (key.empty()) continue;  // this terminal has no such key
        ++sent;
        // Worked out before the range is applied: PgDn on entry 1 gives 1 - 10 = -9, and Up on
        // entry 25 gives 35.
        int want = step.move == Move::First ? 1 : step.move == Move::Last ? n : entry + step.delta;
        // This must be taken before the clamp, which would hide that the move left the range.
        bool refused = want < 1 || want > n;
        // With all keys present, the refused steps start on entry 1 or 25, where clamping is the
        // same as staying put. A refused jump from the middle, say 22 + 10, would expect 25 here.
        want = std::clamp(want, 1, n);
        // Keypad Enter usually sends a sequence of its own, not a carriage return, so it is known
        // by its capability name as well.
        bool enter = key == "\r" || (step.cap && std::strcmp(step.cap, "kent") == 0);
        // The bell count runs over the whole session, so the target is the present count plus the
        // one beep due, if any. It has to be read before the key is sent.
        int bells = s.t.Bells() + ((refused || enter) ? 1 : 0);

        s.t.Send(key);
        std::string what = std::string(step.cap ? step.cap : step.literal) + " from entry " + std::to_string(entry);
        // Wait for the effect, then check nothing else came with it.
        ASSERT_TRUE(s.t.WaitFor([&] { return s.Header().first == want && s.t.Bells() >= bells; }, kWait) &&
                    s.WaitEntry(want, n))
            << what << ": " << Trace(s);
        // This picks out "]", "[" and "x". Enter is below the space character, and the sequences
        // of special keys are longer than one byte.
        if (key.size() == 1 && key[0] > ' ') {
            // An ordinary key is echoed upper-cased after the prompt.
            char32_t echo = static_cast<char32_t>(std::toupper(static_cast<unsigned char>(key[0])));
            EXPECT_TRUE(s.t.WaitFor([&] { return s.t.At(17, 23).ch == echo; }, kWait)) << what;
        } else if (want == entry && !refused && !enter) {
            // Nothing visible changes: make sure the key was taken before the next.
            ASSERT_TRUE(s.t.WaitQuiet(Millis(30), kWait));
        }
        // The wait above accepts at least this many bells; the exact comparison here catches one
        // too many.
        EXPECT_EQ(s.t.Bells(), bells) << what;
        // Byte 15 is past the three-byte bar and 12 spaces. The length 8 is given for DateChars,
        // so no terminating zero is relied on.
        EXPECT_EQ(s.t.Row(5).substr(3 + 12, 8), std::string(records[want - 1].DateChars, 8)) << what;
        entry = want;
    }
    // Missing keys are skipped, so a terminal description with hardly any would pass almost
    // untested. Four of the steps are literals, so at least six must come from terminfo.
    EXPECT_GE(sent, 10);
    EXPECT_EQ(board.historyBytes(), before) << "moving wrote to HISTORY.DAT";
    s.Quit();
}

// ---- a field edit ---------------------------------------------------------

TEST_P(OnEveryTerminal, FieldEditWritesCallsToTheFile) {
    for (const std::string& exe : {kDos, kOs2}) {
        auto records = Records(3);
        Board board(records);
        auto before = board.historyBytes();
        Session s(GetParam());
        s.Start(exe, {board.dir.path()});
        ASSERT_TRUE(s.WaitEntry(1, 3)) << Trace(s);
        // Editing entry 2 rather than 1 shows that the write goes to the right record; a write
        // that forgot the record's offset would land in the first.
        s.t.Send(s.Key("kcuf1"));
        ASSERT_TRUE(s.WaitEntry(2, 3)) << Trace(s);
        // The first key picks field 2, Calls; the digits and Enter that follow are its new value.
        s.t.Send("2");
        s.t.Send("777\r");
        // The space after 777 rules out a longer number such as 7770.
        ASSERT_TRUE(s.t.WaitFor([&] { return s.t.Row(8).find(": 777 ") != std::string::npos; }, kWait) &&
                    s.WaitEntry(2, 3))
            << Trace(s);
        if (s.colors >= 8) {
            EXPECT_EQ(s.Fg(23, 8), 15);
        }

        // The file is read while the program still runs, so the edit has to be on disk as soon as
        // it shows, not only after quitting.
        auto after = board.historyBytes();
        ASSERT_EQ(after.size(), before.size());
        auto expected = before;
        // Entry 2 is index 1, so one whole record comes before it.
        const size_t calls = kHistoryRecordSize * 1 + offsetof(HistoryRecord, Calls);
        // The low byte comes first: 777 is 3 * 256 + 9, so the two bytes are 9 and 3. The rest of
        // the expected copy is untouched, so a stray change anywhere in the file fails the
        // comparison.
        expected[calls] = 777 & 0xFF;
        expected[calls + 1] = 777 >> 8;
        EXPECT_EQ(after, expected) << exe;

        s.Quit();
        // Quitting must not write the record again or alter anything else.
        EXPECT_EQ(board.historyBytes(), expected);
    }
}

// ---- quitting -------------------------------------------------------------

void ExpectQuitLeavesTheTerminalAsItWas(const TermCase& tc, const char* key) {
    SCOPED_TRACE(key);
    Board board(Records(2));
    auto before = board.historyBytes();
    Session s(tc);
    // Three lines of a made-up shell session, put there before Start so that their return can be
    // checked afterwards.
    s.t.Feed("$ ls\r\nBOARD  HELP.DAT\r\n$ daystats BOARD\r\n");
    s.Start(kDos, {board.dir.path()});
    ASSERT_TRUE(s.WaitEntry(1, 2)) << Trace(s);
    // A terminal without smcup has no second screen, so what must be seen after quitting depends
    // on this flag.
    bool altScreen = !s.Key("smcup").empty();
    EXPECT_EQ(s.t.AltScreen(), altScreen);
    termios running;
    ASSERT_TRUE(s.t.Termios(running));
    // While the program runs, keys have to arrive one at a time and unechoed, so both flags must
    // be off.
    EXPECT_EQ(running.c_lflag & (ICANON | ECHO), 0u);

    s.t.Send(key);
    auto st = s.t.WaitExit(kWait);
    ASSERT_TRUE(st.has_value());
    EXPECT_TRUE(st->exited);
    EXPECT_EQ(st->code, 0);
    EXPECT_FALSE(s.t.AltScreen());
    EXPECT_TRUE(s.t.CursorVisible());
    termios after;
    ASSERT_TRUE(s.t.Termios(after));
    // Both flags must be back; with only one of them, the user's shell would be left without echo
    // or line input.
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_EQ(board.historyBytes(), before);
    if (altScreen) {
        // The shell's screen comes back as it was, in its own colours.
        EXPECT_NE(s.t.Transcript().rfind(s.Key("rmcup")), std::string::npos);
        EXPECT_EQ(s.t.Row(1), "$ ls");
        EXPECT_EQ(s.t.Row(2), "BOARD  HELP.DAT");
        EXPECT_EQ(s.t.Row(3), "$ daystats BOARD");
        EXPECT_FALSE(s.t.Contains("Merovale History Editor")) << s.t.Screen();
        // Default means no colour set at all, which is not the same as the program's grey on
        // black.
        EXPECT_TRUE(s.t.At(1, 1).fg.isDefault);
        EXPECT_TRUE(s.t.At(1, 1).bg.isDefault);
    } else {
        // No second screen to go back to: the program's last screen is the
        // cleared light grey on black.
        EXPECT_FALSE(s.t.Contains("Your Choice")) << s.t.Screen();
    }
}

TEST_P(OnEveryTerminal, QuitWithLowerCaseQLeavesTheTerminalAsItWas) { ExpectQuitLeavesTheTerminalAsItWas(GetParam(), "q"); }
TEST_P(OnEveryTerminal, QuitWithCapitalQLeavesTheTerminalAsItWas) { ExpectQuitLeavesTheTerminalAsItWas(GetParam(), "Q"); }

// ---- help -----------------------------------------------------------------

TEST_P(OnEveryTerminal, HelpPauseWaitsForEnterThenSameEntry) {
    Board board(Records(5));
    // HELP.DAT goes in a directory apart from the board's and that directory is the program's
    // working one, so the help text can only come from there.
    TempDir cwd;
    // The third text line carries a colour code and a pause code. Its 1E must give foreground 14
    // on background 1, and the pause must stop the output before the line after it.
    WriteBytes(cwd.File("HELP.DAT"), [] {
        std::string text =
            "Keys page\r\n"
            "First help line\r\n"
            "`1EYellow on blue~SP\r\n"
            "After the pause\r\n"
            "@\r\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    Session s(GetParam());
    s.Start(kDos, {board.dir.path()}, {}, cwd.path());
    ASSERT_TRUE(s.WaitEntry(1, 5)) << Trace(s);
    // Two moves first, so that a return from help to entry 1 instead of entry 3 would be noticed.
    s.t.Send(s.Key("kcuf1"));
    s.t.Send(s.Key("kcuf1"));
    ASSERT_TRUE(s.WaitEntry(3, 5)) << Trace(s);

    s.t.Send(s.Key("kf1"));
    ASSERT_TRUE(s.t.WaitFor([&] { return s.t.Contains("[PAUSE]"); }, kWait)) << Trace(s);
    // The prompt may arrive before the rows below it are cleared.
    ASSERT_TRUE(s.t.WaitQuiet(Millis(30), kWait));
    EXPECT_NE(s.t.Row(2).find("Merovale History Editor v1.0"), std::string::npos);
    EXPECT_EQ(s.t.Row(5), "First help line");
    EXPECT_EQ(s.t.Row(6), "Yellow on blue[PAUSE]");
    EXPECT_FALSE(s.t.Contains("Keys page"));
    EXPECT_FALSE(s.t.Contains("After the pause"));
    EXPECT_FALSE(s.t.Contains("Your Choice"));
    if (s.colors >= 8) {
        EXPECT_EQ(s.Fg(1, 5), 7);
        EXPECT_EQ(s.Bg(1, 5), 0);
        EXPECT_EQ(s.Fg(1, 6), 14);
        EXPECT_EQ(s.Bg(1, 6), 1);
        // "Yellow on blue" fills columns 1 to 14, so the bracket is in column 15 and the word
        // starts in 16.
        EXPECT_EQ(s.Fg(15, 6), 1);  // "["
        EXPECT_EQ(s.Fg(16, 6), 9);  // "PAUSE"
        EXPECT_EQ(s.Bg(16, 6), 0);
    }

    // Still waiting: no key, no change.
    ASSERT_TRUE(s.t.WaitQuiet(Millis(100), kWait));
    EXPECT_TRUE(s.t.Contains("[PAUSE]"));
    EXPECT_FALSE(s.t.Contains("Your Choice"));

    s.t.Send("\r");
    ASSERT_TRUE(s.WaitEntry(3, 5)) << Trace(s);
    EXPECT_EQ(s.t.At(1, 4).ch, U'\u250C');
    EXPECT_FALSE(s.t.Contains("First help line"));
    EXPECT_FALSE(s.t.Contains("PAUSE"));
    if (s.colors >= 8) {
        // This area was outside the help text, so it shows that the whole blue background is drawn
        // again, not just the fields.
        EXPECT_EQ(s.Bg(30, 12), 1);
    }

    s.Quit();
}

// ---- the shell ------------------------------------------------------------

TEST_P(OnEveryTerminal, ShellZRunsComspecAndComesBackOnTheSameEntry) {
    auto records = Records(5);
    Board board(records);
    Session s(GetParam());
    // PS1 gives the shell a prompt the test can wait for, and COMSPEC names the shell to be run.
    s.Start(kDos, {board.dir.path()}, {{"COMSPEC", "/bin/sh"}, {"PS1", "e2e-shell$ "}}, board.dir.path());
    ASSERT_TRUE(s.WaitEntry(1, 5)) << Trace(s);
    s.t.Send(s.Key("kcuf1"));
    s.t.Send(s.Key("kcuf1"));
    ASSERT_TRUE(s.WaitEntry(3, 5)) << Trace(s);

    s.t.Send("z");
    ASSERT_TRUE(s.t.WaitForText("e2e-shell$", kWait)) << Trace(s);
    // The shell has the terminal in its normal mode, on a black screen.
    termios tio;
    ASSERT_TRUE(s.t.Termios(tio));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_FALSE(s.t.Contains("Your Choice"));
    EXPECT_FALSE(s.t.Contains("Merovale History Editor"));
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            // 0 and -1 both pass; what must not remain is 1, the blue of the record screen.
            int bg = s.Bg(col, row);
            ASSERT_TRUE(bg == 0 || bg == -1) << "column " << col << " row " << row << " " << Trace(s);
        }

    // The typed line is echoed, so the answer must not occur in it: 42 on the screen can only come
    // from a shell that did the sum.
    s.t.Send("echo $((6*7))\r");
    ASSERT_TRUE(s.t.WaitFor([&] { return s.t.Contains("42"); }, kWait)) << Trace(s);
    s.t.Send("exit\r");
    ASSERT_TRUE(s.WaitEntry(3, 5)) << Trace(s);
    EXPECT_NE(s.t.Row(2).find("Merovale History Editor v1.0"), std::string::npos);
    EXPECT_EQ(s.t.Row(25), std::string(27, ' ') + "Merovale BBS, Sysop Test");
    EXPECT_FALSE(s.t.Contains("e2e-shell$"));
    EXPECT_EQ(s.t.Row(5).substr(3 + 12, 8), std::string(records[2].DateChars, 8));
    termios back;
    ASSERT_TRUE(s.t.Termios(back));
    // The shell ran with line input and echo on, so the program has to set its own modes again
    // when it returns.
    EXPECT_EQ(back.c_lflag & (ICANON | ECHO), 0u);

    // The record screen takes keys again.
    s.t.Send(s.Key("kcuf1"));
    ASSERT_TRUE(s.WaitEntry(4, 5)) << Trace(s);
    s.Quit();
}

// ---- hang-up --------------------------------------------------------------

TEST(HangUp, ClosedTerminalEndsTheProgramWithFilesIntact) {
    // A hang-up is SIGHUP: Ctrl-Break's ending, 255 for DOS and the report
    // for 307 (51 to the shell) for OS/2.
    const std::pair<std::string, int> cases[] = {{kDos, 255}, {kOs2, kErrCtrlBreak % 256}};
    for (const auto& [exe, status] : cases) {
        Board board(Records(4));
        auto before = board.historyBytes();
        auto config = ReadBytes(board.config());
        Session s({"xterm-256color", "C.UTF-8"});
        s.Start(exe, {board.dir.path()});
        ASSERT_TRUE(s.WaitEntry(1, 4)) << Trace(s);
        // Closing the master side hangs up the terminal. Nothing can be read from the screen after
        // this, so only the exit status and the files are checked.
        s.t.CloseMaster();
        auto st = s.t.WaitExit(kWait);
        ASSERT_TRUE(st.has_value()) << exe << " still runs after the hang-up";
        // Left to its default action, SIGHUP would kill the process. An ordinary exit shows that
        // the program took the signal and ended by itself.
        EXPECT_TRUE(st->exited) << exe << " killed by signal " << st->signal;
        EXPECT_EQ(st->code, status) << exe;
        EXPECT_EQ(board.historyBytes(), before);
        EXPECT_EQ(ReadBytes(board.config()), config);
    }
}

// ---- signals and Ctrl-C ---------------------------------------------------

TEST(Signals, EndLikeCtrlBreakWithTheTerminalRestored) {
    struct Case {
        std::string exe;
        int signal;  // 0: the Ctrl-C key
        int status;
        const char* message;
    };
    // An exit status has eight bits, so 307 reaches the shell as 51 and 306 as 50, while the
    // message keeps the full number. The caret is escaped because it would otherwise anchor the
    // pattern.
    const Case cases[] = {
        {kDos, SIGINT, 255, R"(\^C)"},
        {kDos, SIGTERM, 255, R"(\^C)"},
        {kDos, SIGHUP, 255, R"(\^C)"},
        {kOs2, SIGINT, kErrCtrlBreak % 256, R"(RunError #307 at [0-9A-F]{8})"},
        {kOs2, SIGTERM, kErrCtrlBreak % 256, R"(RunError #307 at [0-9A-F]{8})"},
        {kOs2, 0, kErrCtrlC % 256, R"(RunError #306 at [0-9A-F]{8})"},
    };
    for (const Case& c : cases) {
        std::string what = c.exe + " signal " + std::to_string(c.signal);
        Board board(Records(3));
        auto before = board.historyBytes();
        Session s({"xterm-256color", "C.UTF-8"});
        s.t.Feed("$ daystats\r\n");
        s.Start(c.exe, {board.dir.path()});
        ASSERT_TRUE(s.WaitEntry(1, 3)) << Trace(s);
        // A signal goes straight to the process, while Ctrl-C is sent as byte 3 through the
        // terminal. For OS/2 the two must end differently, 307 and 306, so the key may not be
        // turned into SIGINT on the way.
        if (c.signal != 0)
            kill(s.t.pid(), c.signal);
        else
            s.t.Send("\x03");
        auto st = s.t.WaitExit(kWait);
        ASSERT_TRUE(st.has_value()) << what;
        EXPECT_TRUE(st->exited) << what << " killed by " << st->signal;
        EXPECT_EQ(st->code, c.status) << what;
        EXPECT_FALSE(s.t.AltScreen()) << what;
        EXPECT_EQ(s.t.Row(1), "$ daystats") << what;
        EXPECT_TRUE(std::regex_search(s.t.Screen(), std::regex(c.message))) << what << "\n" << s.t.Screen();
        termios tio;
        ASSERT_TRUE(s.t.Termios(tio));
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO)) << what;
        EXPECT_EQ(board.historyBytes(), before) << what;
    }
}

// The same byte that ends the OS/2 program must only be echoed here, and the next move key must
// still work.
TEST(Signals, CtrlCIsAnOrdinaryKeyForDos) {
    Board board(Records(3));
    Session s({"xterm-256color", "C.UTF-8"});
    s.Start(kDos, {board.dir.path()});
    ASSERT_TRUE(s.WaitEntry(1, 3)) << Trace(s);
    s.t.Send("\x03");
    // Echoed as code page 437 shows character 3, and the screen goes on.
    ASSERT_TRUE(s.t.WaitFor([&] { return s.t.At(17, 23).ch == U'\u2665'; }, kWait)) << Trace(s);
    EXPECT_TRUE(s.t.Running());
    s.t.Send(s.Key("kcuf1"));
    ASSERT_TRUE(s.WaitEntry(2, 3)) << Trace(s);
    s.Quit();
}

// ---- window size ----------------------------------------------------------

TEST(WindowSize, SmallTerminalShowsWhatFitsAndResizeRedraws) {
    Board board(Records(3));
    Session s({"xterm-256color", "C.UTF-8"});
    // The arguments are rows, then columns. The size is set before Start, so the program meets the
    // small window on its first drawing.
    s.t.Resize(20, 60);
    s.Start(kDos, {board.dir.path()});
    // The part of the screen around the cursor, cut at the window's edges,
    // over a notice on the last row.
    ASSERT_TRUE(s.t.WaitFor(
        [&] {
            // Row 4 with the entry number is cut off, so WaitEntry cannot be used. The view starts
            // at screen row 5: the prompt on row 23 appears on window row 19, and Calls on row 8
            // appears on row 4.
            return s.t.Contains("[2] Calls") && s.t.Row(19).find("Your Choice:") != std::string::npos &&
                   s.t.Row(20).find("too small") != std::string::npos;
        },
        kWait))
        << Trace(s);
    EXPECT_EQ(s.t.At(1, 1).ch, U'\u2502');
    // The middle bar is still in column 40, so the view is moved down but not sideways.
    EXPECT_EQ(s.t.At(40, 1).ch, U'\u2502');
    EXPECT_NE(s.t.Row(4).find("[2] Calls"), std::string::npos) << Trace(s);
    EXPECT_TRUE(s.t.Running());

    s.t.Resize(25, 80);
    ASSERT_TRUE(s.WaitEntry(1, 3)) << Trace(s);
    // Column 80 was outside the old window, so this corner shows that the full width was drawn
    // after the resize.
    EXPECT_EQ(s.t.At(80, 1).ch, U'\u2510');
    EXPECT_EQ(s.t.Row(25), std::string(27, ' ') + "Merovale BBS, Sysop Test");
    s.t.Send(s.Key("kcuf1"));
    ASSERT_TRUE(s.WaitEntry(2, 3)) << Trace(s);
    s.Quit();
}

// Runs each OnEveryTerminal test once for each entry of kTerms. GoogleTest needs the names from
// TermName to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Terms, OnEveryTerminal, ::testing::ValuesIn(kTerms),
                         [](const auto& p) { return TermName(p.param); });

}  // namespace
}  // namespace ds::e2e
