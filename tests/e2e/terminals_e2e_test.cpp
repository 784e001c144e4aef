// The program on terminals as they are met: the command line a shell
// passes, large files, the demo board's help, the keypad and Alt as the
// terminal really sends them, stray bytes, and terminals that lack colour, an
// alternate screen or the room for 80 by 25.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <regex>
#include <thread>
#include <tuple>
#include <string>
#include <vector>

#include "e2e/program.h"
#include "e2e/programs.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_reading.h"
#include "os/dos.h"
#include "support/fixtures.h"
#include "data/demo_board.h"

namespace ds::e2e {
namespace {

namespace fs = std::filesystem;
using ds::testing::Board;
using ds::testing::ConfigBytes;
using ds::testing::HistoryBytes;
using ds::testing::Records;
using ds::testing::TempDir;
using ds::testing::WriteBytes;

// Builds the result by appending `s` n times; n of zero or less gives an empty string. It takes a
// string and not a char because the frame characters are several bytes long in UTF-8.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Back at the prompt of entry n of count, Calls showing `calls`.
bool WaitCalls(Program& p, int n, int count, int calls) {
    // The blank after the number ends it: waiting for 5 does not match a row that shows 55. Row()
    // drops trailing blanks, so the match also relies on something standing further right on row
    // 8.
    const std::string shown = "Calls         : " + std::to_string(calls) + " ";
    // The value is awaited first and the prompt second, so a true result means that the new figure
    // was drawn and the record screen is ready for the next key.
    return p.t.WaitFor([&] { return p.t.Row(8).find(shown) != std::string::npos; }, kWait) && p.WaitEntry(n, count);
}

// ---- the command line -----------------------------------------------------

TEST(CommandLine, ADirectoryWithABlankOrACommaOpensInBothBuilds) {
    // A blank and a comma could each be taken for a separator between arguments, which would cut
    // the directory's name in two.
    for (const char* name : {"My Board", "Board,2"}) {
        for (const std::string& exe : {kDos, kOs2}) {
            // Each build gets a root of its own, so neither can find files that the other has
            // changed.
            TempDir root;
            std::string dir = root.File(name);
            fs::create_directory(dir);
            WriteBytes(dir + "/CONFIG.MV", ConfigBytes(dir, "Merovale BBS", "Sysop Test"));
            WriteBytes(dir + "/HISTORY.DAT", HistoryBytes(Records(3)));
            Program r;
            // The path goes in as one element of the argument list with no shell in between, so
            // the blank needs no quoting here.
            r.Start(exe, {dir});
            EXPECT_TRUE(r.WaitEntry(1, 3)) << exe << " \"" << dir << "\"\n" << r.t.Screen();
            // EXPECT_TRUE lets the test go on after a failure, so the program may have ended by
            // now; Quit is for one that still runs.
            if (r.t.Running()) r.Quit();
        }
    }
}

// ---- the header at any count ----------------------------------------------

TEST(Header, RightForEveryCountAfterEndAndHome) {
    // A billion records take more bytes than 32 bits can count, which is why the count is widened
    // to uintmax_t before it is multiplied by the record size.
    for (int count : {1000000, 1000000000}) {
        Board board(Records(1));
        // The days past the first are blank records, and take no disk space.
        fs::resize_file(board.history(), static_cast<uintmax_t>(count) * kHistoryRecordSize);
        Program r;
        r.Start(kDos, {board.dir.path()});
        ASSERT_TRUE(r.WaitEntry(1, count)) << r.t.Screen();
        r.t.Send(r.Key("kend"));
        ASSERT_TRUE(r.WaitEntry(count, count)) << r.t.Screen();
        // Going home shortens the header: "[1000000/1000000]" is 17 characters, "[1/1000000]" 11.
        // Anything left over from the longer one would show in the exact comparison of row 4
        // below.
        r.t.Send(r.Key("khome"));
        ASSERT_TRUE(r.WaitEntry(1, count)) << r.t.Screen();
        std::string middle = "[1/" + std::to_string(count) + "]";
        // The frame has 78 columns between its two corners. For a million, `middle` is 11
        // characters, leaving 78 - 36 - 11 = 31 dashes on the right; for a billion it is 14,
        // leaving 28. The left part stays at 36 whatever the count.
        int before = 36, after = 78 - before - static_cast<int>(middle.size());
        EXPECT_EQ(r.t.Row(4), "┌" + Repeat("─", before) + middle + Repeat("─", after) + "┐") << count;
        r.Quit();
    }
}

// ---- numbers --------------------------------------------------------------

TEST(Numbers, TheSmallest32BitValueByBuild) {
    // `taken` says which outcome is expected: the value stored in the file, or a beep with the
    // file left as it was.
    struct Case {
        std::string exe;
        const char* typed;
        bool taken;
    };
    // $80000000 is the bit pattern of -2147483648, so the DOS build can store that value when it
    // is typed in hexadecimal though it refuses the decimal form. The third case is the smallest
    // decimal it takes.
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
        // Bells are counted from here, because the emulator's count runs on from the start of the
        // session.
        int bells = r.t.Bells();
        r.t.Send("0");
        r.t.Send(std::string(c.typed) + "\r");
        // Either outcome ends the wait, a beep or the new value on row 16. The text looked for is
        // the beginning that -2147483648 and -2147483647 have in common, so one pattern serves the
        // accepted cases, the hexadecimal one included.
        ASSERT_TRUE(r.t.WaitFor([&] { return r.t.Bells() > bells || r.t.Row(16).find(": -21474836") != std::string::npos; },
                                kWait))
            << c.exe << " " << c.typed << "\n" << r.t.Screen();
        ASSERT_TRUE(r.WaitEntry(1, 2));
        // The file is read after the prompt has come back, when the entry has been dealt with.
        auto after = board.historyBytes();
        if (c.taken) {
            EXPECT_EQ(r.t.Bells(), bells) << c.exe << " " << c.typed;
            // The edited entry is the first record, so the field's offset within the record is
            // also its offset in the file. It is copied out with memcpy because a packed record
            // gives no promise of alignment.
            int32_t uk;
            std::memcpy(&uk, after.data() + offsetof(HistoryRecord, Uk), 4);
            // std::stol does not read the $ notation, so for that case the expected decimal is
            // written out.
            EXPECT_EQ(uk, std::stol(c.typed[0] == '$' ? "-2147483648" : c.typed)) << c.exe << " " << c.typed;
        } else {
            EXPECT_GT(r.t.Bells(), bells) << c.exe << " " << c.typed;
            // The whole file is compared, so a refused number must not have touched a neighbouring
            // field or the other record either.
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
    // The board is named relative to the directory the program is started in, the fourth argument;
    // the empty third one adds nothing to the environment.
    r.Start(kDos, {"BOARD"}, {}, tmp.path());
    ASSERT_TRUE(r.WaitEntry(1, demo::kDemoDays)) << r.t.Screen();
    r.t.Send(r.Key("kf1"));
    ASSERT_TRUE(r.t.WaitForText("the first day", kWait)) << r.t.Screen();
    // Holds the offset of each phrase found, phrase by phrase and then row by row. A phrase that
    // is absent leaves fewer than three entries and one shown twice adds an extra, so the size is
    // asserted before the elements are compared. Offsets are in bytes, so they compare as columns
    // when the text to the left has the same mix of characters.
    std::vector<size_t> columns;
    for (const char* a : {"the next day", "ten days on", "the first day"})
        for (int row = 1; row <= 25; ++row)
            if (size_t at = r.t.Row(row).find(a); at != std::string::npos) columns.push_back(at);
    ASSERT_EQ(columns.size(), 3u) << r.t.Screen();
    EXPECT_EQ(columns[0], columns[1]) << r.t.Screen();
    EXPECT_EQ(columns[1], columns[2]) << r.t.Screen();
}

// ---- keys as the DOS keyboard gives them ----------------------------------

// Fields of the file's record (a packed struct: read a field by value).
HistoryRecord RecordInFile(const Board& board, int index) {
    // The file is read afresh on each call, so call this once the program is back at its prompt.
    // `index` counts from 0 and must lie within the file: entry 2 on the screen is index 1.
    std::vector<uint8_t> bytes = board.historyBytes();
    HistoryRecord r;
    std::memcpy(&r, bytes.data() + static_cast<size_t>(index) * kHistoryRecordSize, sizeof r);
    return r;
}

// The keypad of each terminal, in application mode (as the program sets it)
// and in numeric mode: every key types what it shows, in the record screen
// and in a number box alike.
struct KeypadCase {
    // With `application` true the test keeps the mode the program set; with false it switches the
    // emulated terminal back to numeric before typing.
    const char* term;
    bool application;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter of a
// failing case, in place of a dump of its bytes.
void PrintTo(const KeypadCase& c, std::ostream* os) {
    *os << "TERM=" << c.term << (c.application ? " application keypad" : " numeric keypad");
}

// Carries no set-up of its own, so the test has to check for the terminfo entry itself.
class Keypad : public ::testing::TestWithParam<KeypadCase> {};

// For each field the keypad does the whole job: one key opens the box, digit keys fill it, Enter
// closes it, and the record is then read back from the file. The test therefore depends on the
// keypad being understood both at the prompt and inside a box.
TEST_P(Keypad, EveryKeyTypesWhatItShows) {
    const KeypadCase c = GetParam();
    if (!HaveTerminfo(c.term)) GTEST_SKIP() << "no terminfo entry for " << c.term;
    // `read` is a plain function pointer, which a lambda without captures converts to. It returns
    // the value and not a reference, since a reference cannot be bound to a misaligned field of a
    // packed record.
    struct Field {
        VTermKey key;
        int value;
        int (*read)(const HistoryRecord&);
    };
    // The first three values already use all ten digits between them, so each digit key of the
    // keypad is tried. The seven values differ, so a number stored in the wrong field would not
    // pass for the right one.
    const Field fields[] = {
        {VTERM_KEY_KP_1, 1071, [](const HistoryRecord& r) { return int{r.Active}; }},
        {VTERM_KEY_KP_0, 293, [](const HistoryRecord& r) { return int{r.Uk}; }},
        {VTERM_KEY_KP_MULT, 4865, [](const HistoryRecord& r) { return int{r.SpeedCalls[8]}; }},
        {VTERM_KEY_KP_PLUS, 3948, [](const HistoryRecord& r) { return int{r.SpeedCalls[14]}; }},
        {VTERM_KEY_KP_MINUS, 5132, [](const HistoryRecord& r) { return int{r.SpeedCalls[11]}; }},
        {VTERM_KEY_KP_DIVIDE, 6051, [](const HistoryRecord& r) { return int{r.SpeedCalls[21]}; }},
        {VTERM_KEY_KP_PERIOD, 7602, [](const HistoryRecord& r) { return int{r.SpeedCalls[20]}; }},
    };
    Board board(Records(2));
    Program p(c.term);
    p.Start(kDos, {board.dir.path()});
    ASSERT_TRUE(p.WaitEntry(1, 2)) << p.t.Screen();
    // This has to follow WaitEntry, because the program sets application mode as it starts and
    // would undo an earlier change. Feed writes to the emulated screen alone, so the program is
    // not told.
    if (!c.application) p.t.Feed("\x1b>");  // the terminal's keypad back in numeric mode
    for (const Field& f : fields) {
        p.t.SendKey(f.key);
        // Column 17 of row 23 is where the cursor rests at the prompt. Once it has left, the box
        // is open and the digits cannot be taken as commands.
        ASSERT_TRUE(p.t.WaitFor([&] { return p.t.CursorRow() != 23 || p.t.CursorColumn() != 17; }, kWait))
            << "no box for keypad key " << f.key << "\n" << p.t.Screen();
        // libvterm numbers KP_0 to KP_9 consecutively, so the digit is added to the first: '7'
        // gives VTERM_KEY_KP_0 + 7.
        for (char d : std::to_string(f.value)) p.t.SendKey(static_cast<VTermKey>(VTERM_KEY_KP_0 + (d - '0')));
        p.t.SendKey(VTERM_KEY_KP_ENTER);
        ASSERT_TRUE(p.WaitEntry(1, 2)) << p.t.Screen();
        // Output that trails the prompt must have arrived before the echo cell is looked at, or a
        // late stray character would be missed.
        ASSERT_TRUE(p.t.WaitQuiet(Millis(50), kWait));
        EXPECT_EQ(f.read(RecordInFile(board, 0)), f.value) << "keypad key " << f.key << "\n" << p.t.Screen();
        // If only part of a key's sequence were recognised, the rest would be read as typed
        // characters and echoed in this cell.
        EXPECT_EQ(p.t.At(17, 23).ch, U' ') << "a stray character after keypad key " << f.key;
        ASSERT_TRUE(p.t.Running());
    }
    // Keypad Enter on the record screen is Enter: a beep, nothing else.
    int bells = p.t.Bells();
    p.t.SendKey(VTERM_KEY_KP_ENTER);
    ASSERT_TRUE(p.t.WaitFor([&] { return p.t.Bells() > bells; }, kWait)) << p.t.Screen();
    EXPECT_TRUE(p.WaitEntry(1, 2));
    p.Quit();
}

INSTANTIATE_TEST_SUITE_P(Terms, Keypad,
                         ::testing::Values(KeypadCase{"xterm-256color", true}, KeypadCase{"screen-256color", true},
                                           KeypadCase{"tmux-256color", true},
                                           KeypadCase{"rxvt-unicode-256color", true}, KeypadCase{"vt100", true},
                                           KeypadCase{"linux", true}, KeypadCase{"xterm-256color", false}),
                         [](const auto& p) {
                             // GoogleTest allows letters, digits and underscores in these names,
                             // hence the replaced dashes. The suffix keeps the two xterm-256color
                             // cases apart, as names must be unique: "xterm_256color" and
                             // "xterm_256color_numeric".
                             std::string n = std::string(p.param.term) + (p.param.application ? "" : "_numeric");
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

// Bytes that must change nothing on the record screen, entry 2 of 3: the
// same screen after them, cursor at the prompt.
void ExpectNothingHappens(Program& p, const std::string& bytes, const std::string& what) {
    // Right then Left leave the prompt's echo blank, as an extended key does.
    p.t.Send(p.Key("kcuf1") + p.Key("kcub1"));
    // An ASSERT leaves this helper and not the calling test, so the caller's loop goes on to its
    // next sequence.
    ASSERT_TRUE(p.WaitEntry(2, 3)) << p.t.Screen();
    // The entry was 2 before the two keys as well, so the wait above can succeed before they are
    // read. The quiet spell gives their redrawing time to finish before the snapshot.
    ASSERT_TRUE(p.t.WaitQuiet(Millis(50), kWait));
    const std::string before = p.t.Screen();
    p.t.Send(bytes);
    // Bytes that are ignored produce nothing to wait for, so 150 ms without output is taken as the
    // sign that they have been dealt with.
    ASSERT_TRUE(p.t.WaitQuiet(Millis(150), kWait));
    EXPECT_EQ(p.t.Screen(), before) << what;
    EXPECT_TRUE(p.WaitEntry(2, 3)) << what << "\n" << p.t.Screen();
}

// The terminal sends Alt+] as ESC followed by ]. Read as two keys, the second would move on to
// entry 3, so the pair has to be taken as one unknown key.
TEST(AltKeys, AltWithPunctuationIsNotThePlainKey) {
    Board board(Records(3));
    auto before = board.historyBytes();
    Program p("rxvt-unicode-256color");
    if (!HaveTerminfo(p.term)) GTEST_SKIP();
    p.Start(kDos, {board.dir.path()});
    ASSERT_TRUE(p.WaitEntry(1, 3));
    // Starting from the middle of three entries leaves room on both sides, so a step in either
    // direction would change the header.
    p.t.Send("]");
    ASSERT_TRUE(p.WaitEntry(2, 3));
    // Alt+[ is the awkward one: ESC [ is also how a longer control sequence begins, so the program
    // has to decide that nothing more is coming.
    for (uint32_t c : {U'`', U'[', U']', U'-', U'=', U';', U'/', U'~', U'+', U'*', U'1', U'j', U'q'}) {
        ExpectNothingHappens(p, p.t.CharBytes(c, VTERM_MOD_ALT), std::string("Alt+") + static_cast<char>(c));
    }
    EXPECT_EQ(board.historyBytes(), before);
    // A plain ] still has to work, which shows that none of the Alt keys left a half-read sequence
    // waiting to swallow it.
    p.t.Send("]");
    EXPECT_TRUE(p.WaitEntry(3, 3)) << p.t.Screen();
    p.Quit();
}

// A sequence given up halfway would leave its tail to be read as keys. From F13, ESC [ 2 5 ~, a
// leftover 2 would open the Calls box.
TEST(UnknownSequences, AreTakenWholeAndDoNothing) {
    Board board(Records(3));
    auto before = board.historyBytes();
    Program p;
    p.Start(kDos, {board.dir.path()});
    ASSERT_TRUE(p.WaitEntry(1, 3));
    p.t.Send("]");
    ASSERT_TRUE(p.WaitEntry(2, 3));
    // The X10 report does not end at its M: three more bytes belong to it, the button and the
    // position, each with 32 added. Here the blank is button 0 and each ! is 33 - 32 = 1. The SGR
    // entry is a press and its release, ending in M and m.
    const std::pair<const char*, const char*> sequences[] = {
        {"F13", "\x1b[25~"},
        {"focus in", "\x1b[I"},
        {"focus out", "\x1b[O"},
        {"X10 mouse click", "\x1b[M !!"},
        {"SGR mouse click", "\x1b[<0;5;5M\x1b[<0;5;5m"},
        {"paste brackets", "\x1b[200~\x1b[201~"},
        {"Ctrl+Up", "\x1b[1;5A"},
        {"an SS3 key with a modifier", "\x1bO5P"},
        {"a private sequence", "\x1b[?1;2$y"},
    };
    for (const auto& [what, bytes] : sequences) ExpectNothingHappens(p, bytes, what);
    EXPECT_EQ(board.historyBytes(), before);

    // In a number box, a bracketed paste gives just what was pasted.
    p.t.Send("2");
    // The 2 opens the Calls box on row 8; the paste waits for the cursor to get there, since on
    // the record screen it would be refused.
    ASSERT_TRUE(p.t.WaitFor([&] { return p.t.CursorRow() == 8; }, kWait)) << p.t.Screen();
    p.t.Send("\x1b[200~4321\x1b[201~\r");
    ASSERT_TRUE(WaitCalls(p, 2, 3, 4321)) << p.t.Bells() << " bells\n" << p.t.Screen();
    EXPECT_EQ(int{RecordInFile(board, 1).Calls}, 4321);
    p.Quit();
}

// Page Up is sent in two pieces with a pause between them. The program has to hold the unfinished
// sequence until the rest arrives, and not settle for an ESC key and some characters.
TEST(SlowLink, ASequenceSplitWithinTheEscapeDelayIsStillOneKey) {
    struct Case {
        const char* escdelay;  // nullptr: unset
        int gapMs;
    };
    // The second gap, 400 ms, is far longer than the first but well within the 1500 ms asked for,
    // so it passes if the program honours ESCDELAY.
    const Case cases[] = {{nullptr, 50}, {"1500", 400}};
    for (const Case& c : cases) {
        Board board(Records(30));
        Program p;
        std::map<std::string, std::string> env;
        if (c.escdelay) env["ESCDELAY"] = c.escdelay;
        p.Start(kDos, {board.dir.path()}, env);
        ASSERT_TRUE(p.WaitEntry(1, 30));
        std::string pgup = p.Key("kpp");
        // The cut below depends on this exact form: the first three bytes are ESC [ 5 and what
        // remains is the ~ that completes the key.
        ASSERT_EQ(pgup, "\x1b[5~");
        p.t.Send(pgup.substr(0, 3));
        std::this_thread::sleep_for(Millis(c.gapMs));
        p.t.Send(pgup.substr(3));
        // Page Up goes ten entries on, from 1 to 11; thirty records leave room for the full step.
        EXPECT_TRUE(p.WaitEntry(11, 30)) << "ESCDELAY " << (c.escdelay ? c.escdelay : "unset") << ", a gap of "
                                         << c.gapMs << " ms\n" << p.t.Screen();
        p.Quit();
    }
}

TEST(TypedLine, EscThenADigitClearsTheLineAndTypesTheDigit) {
    for (const std::string& exe : {kDos, kOs2}) {
        Board board(Records(2));
        Program p;
        p.Start(exe, {board.dir.path()});
        ASSERT_TRUE(p.WaitEntry(1, 2));
        p.t.Send("2");
        ASSERT_TRUE(p.t.WaitFor([&] { return p.t.CursorRow() == 8; }, kWait)) << p.t.Screen();
        p.t.Send("12");
        // The 12 must be on the line before ESC is sent, or there would be nothing to clear and
        // the test would prove nothing.
        ASSERT_TRUE(p.t.WaitForRow(8, "12", kWait));
        // These two bytes are just what Alt+5 would send, yet in a typed line they have to count
        // as ESC and then 5. The literal is in two parts because 5 is a hexadecimal digit and
        // would otherwise be read into the \x escape.
        p.t.Send("\x1b" "5");  // quicker than the escape delay, as a fast typist may
        p.t.Send("\r");
        // The result has to be 5: with the ESC ignored it would be 125, and with the pair taken as
        // one unknown key it would stay 12.
        ASSERT_TRUE(WaitCalls(p, 1, 2, 5)) << exe << ", " << p.t.Bells() << " bells\n" << p.t.Screen();
        EXPECT_EQ(int{RecordInFile(board, 0).Calls}, 5) << exe;
        p.Quit();
    }
}

TEST(StrayBytes, AByteThatDoesNotDecodeIsDroppedAlone) {
    // `locale` is what the program is told and `utf8Terminal` how the emulator decodes; each case
    // sets the two to agree.
    struct Case {
        const char* locale;
        bool utf8Terminal;
        const char* typed;
        const char* what;
    };
    // Each string ends in a good digit, the 2, which has to survive the bytes before it. It is a
    // separate literal because it would otherwise be taken as part of the hexadecimal escape.
    const Case cases[] = {
        {"C", false, "\xC3\xA9\xC3\xA9" "2", "two UTF-8 e-acute under LANG=C"},
        {"C", false, "\xE9\xE9" "2", "two Latin-1 bytes under LANG=C"},
        {"C.UTF-8", true, "\xE9\xE9" "2", "two Latin-1 bytes under UTF-8"},
        {"C.UTF-8", true, "\xC3" "2", "a UTF-8 character broken off"},
        {"C.UTF-8", true, "\xFF\x80" "2", "bytes that start no UTF-8 character"},
    };
    for (const Case& c : cases) {
        for (const std::string& exe : {kDos, kOs2}) {
            Board board(Records(2));
            Program p(TerminalSpec{.locale = c.locale, .utf8 = c.utf8Terminal});
            p.Start(exe, {board.dir.path()});
            ASSERT_TRUE(p.WaitEntry(1, 2)) << c.what;
            p.t.Send("2");
            ASSERT_TRUE(p.t.WaitFor([&] { return p.t.CursorRow() == 8; }, kWait)) << p.t.Screen();
            // This digit is already on the line when the stray bytes come, so 1 and the closing 2
            // make 12. A result of 1 would mean that the good digit was dropped along with them.
            p.t.Send("1");
            p.t.Send(c.typed);  // one read: the digit after the bytes comes with them
            p.t.Send("\r");
            ASSERT_TRUE(WaitCalls(p, 1, 2, 12))
                << exe << ": " << c.what << ", " << p.t.Bells() << " bells\n" << p.t.Screen();
            EXPECT_EQ(int{RecordInFile(board, 0).Calls}, 12)
                << exe << ": " << c.what << ", " << p.t.Bells() << " bells\n" << p.t.Screen();
            p.Quit();
        }
    }
}

// ---- terminals -------------------------------------------------------------

TEST(BlindTerminal, IsRefusedAndTheFileIsLeftAlone) {
    // Both builds must give up by themselves on a terminal type that has no cursor addressing,
    // with a message and exit code 1.
    for (const std::string& exe : {kDos, kOs2}) {
        Board board(Records(2));
        auto before = board.historyBytes();
        Program p("dumb");
        p.Start(exe, {board.dir.path()});
        // WaitExit keeps reading the output while it waits, so the message is on the emulated
        // screen when it returns.
        auto st = p.t.WaitExit(kWait);
        ASSERT_TRUE(st.has_value()) << exe << " runs on a terminal it cannot drive\n" << p.t.Screen();
        EXPECT_TRUE(st->exited);
        EXPECT_EQ(st->code, 1) << exe;
        EXPECT_TRUE(p.t.Contains("cannot drive terminal type \"dumb\"")) << p.t.Screen();
        p.t.Send("2");  // nothing reads it
        EXPECT_EQ(board.historyBytes(), before);
    }
}

// Every cell blank in the terminal's own colours, but for `text` on row 1.
std::string ClearedBut(const PtyTerminal& t, const std::string& text) {
    // Returns an empty string when the screen is as wanted, else a description of the first
    // difference. Comparing the result with "" thus prints the place that is wrong.
    for (int row = 1; row <= t.rows(); ++row) {
        std::string want = row == 1 ? text : "";
        if (t.Row(row) != want) return "row " + std::to_string(row) + ": \"" + t.Row(row) + "\"";
        for (int col = 1; col <= t.cols(); ++col) {
            Cell c = t.At(col, row);
            // A background colour counts on blank cells too, because it would be visible there. A
            // foreground colour counts only where there is a character to show it.
            if (!c.bg.isDefault || (c.ch != U' ' && !c.fg.isDefault))
                return "column " + std::to_string(col) + " row " + std::to_string(row) + " is coloured";
        }
    }
    return "";
}

TEST(NoAlternateScreen, EveryEndLeavesTheScreenClearedWithTheCursorAtTheTop) {
    rlimit noCore = {0, 0};  // SIGQUIT below leaves no core file
    setrlimit(RLIMIT_CORE, &noCore);
    struct Case {
        const char* term;
        bool ignoresAltScreen;  // GNU screen as it comes: terminfo names one, the terminal has none
    };
    // `message` is what may remain on row 1 after this kind of end; empty means a wholly blank
    // screen.
    struct End {
        const char* what;
        int signal;  // 0: the Q key
        std::string message;
    };
    for (Case c : {Case{"screen-256color", true}, Case{"linux", false}}) {
        for (const End& e : {End{"Q", 0, ""}, End{"SIGTERM", SIGTERM, "^C"}, End{"SIGQUIT", SIGQUIT, ""}}) {
            Board board(Records(2));
            Program p(c.term);
            // The switch has to be made before Start, so that the program's first request for the
            // alternate screen is already ignored.
            if (c.ignoresAltScreen) p.t.WithoutAltScreen();
            // Stands for earlier shell output. With no alternate screen to return to, the program
            // is expected to leave this line cleared and not restored.
            p.t.Feed("$ daystats BOARD\r\n");
            p.Start(kDos, {board.dir.path()});
            ASSERT_TRUE(p.WaitEntry(1, 2)) << p.t.Screen();
            if (e.signal == 0)
                p.t.Send("q");
            else
                kill(p.t.pid(), e.signal);
            // The checks wait for the exit because the clearing is among the last things the
            // program writes.
            auto st = p.t.WaitExit(kWait);
            ASSERT_TRUE(st.has_value());
            std::string what = std::string(c.term) + ", " + e.what;
            EXPECT_EQ(ClearedBut(p.t, e.message), "") << what << "\n" << p.t.Screen();
            // A message takes row 1 and ends its line, which leaves the cursor on row 2; without
            // one it stays on row 1.
            EXPECT_EQ(p.t.CursorRow(), e.message.empty() ? 1 : 2) << what;
            EXPECT_EQ(p.t.CursorColumn(), 1) << what;
        }
    }
}

// Pasting "hello world 12" onto the record screen would delete a day (the d
// of "world") and open an input box; marked as a paste, it is refused whole.
TEST(BracketedPaste, IsOnWhileTheProgramHasTheTerminalAndAPasteOnTheRecordScreenOnlyBeeps) {
    for (const char* term : {"xterm-256color", "screen-256color"}) {
        Board board(Records(3));
        const auto before = board.historyBytes();
        Program p(term);
        // COMSPEC names the shell that z starts, and PS1 gives it a prompt that can be recognised
        // on the screen.
        p.Start(kDos, {board.dir.path()}, {{"COMSPEC", "/bin/sh"}, {"PS1", "child$ "}}, board.dir.path());
        ASSERT_TRUE(p.WaitEntry(1, 3)) << term;
        ASSERT_TRUE(p.t.WaitQuiet(Millis(50), kWait));
        // The bytes come from the emulated terminal, which returns them only while bracketed paste
        // is on. The same call thus serves below as a test of the mode.
        const std::string start = p.t.PasteStartBytes();
        EXPECT_EQ(start, "\x1b[200~") << term;
        const std::string shown = p.t.Screen();
        const int bells = p.t.Bells();
        p.t.Send(start + "hello world 12\x1b[201~");
        // The wait ends at the first beep; the quiet spell and the second count after it catch
        // further beeps, as would come if the pasted characters were refused one by one.
        ASSERT_TRUE(p.t.WaitFor([&] { return p.t.Bells() == bells + 1; }, kWait)) << term << "\n" << p.t.Screen();
        ASSERT_TRUE(p.t.WaitQuiet(Millis(150), kWait));
        EXPECT_EQ(p.t.Bells(), bells + 1) << term;
        EXPECT_EQ(p.t.Screen(), shown) << term;
        EXPECT_EQ(board.historyBytes(), before) << term;
        // The program must have seen the end of the paste, or this key would still be counted as
        // pasted text.
        p.t.Send("]");
        ASSERT_TRUE(p.WaitEntry(2, 3)) << term << "\n" << p.t.Screen();

        p.t.Send("z");
        ASSERT_TRUE(p.t.WaitForText("child$", kWait)) << p.t.Screen();
        EXPECT_EQ(p.t.PasteStartBytes(), "") << term << ": off for the child";
        // Leaving the shell has to bring back both the entry shown before, 2 of 3, and the paste
        // mode.
        p.t.Send("exit\r");
        ASSERT_TRUE(p.WaitEntry(2, 3)) << p.t.Screen();
        ASSERT_TRUE(p.t.WaitQuiet(Millis(50), kWait));
        EXPECT_EQ(p.t.PasteStartBytes(), start) << term << ": on again";
        p.Quit();
        EXPECT_EQ(p.t.PasteStartBytes(), "") << term << ": off at the end";
    }
}

class ChildModes : public ::testing::TestWithParam<const char*> {};

// The child leaves modes switched on twice: the first time the program's return to its own screen
// is checked, the second time what remains after it quits.
TEST_P(ChildModes, WhatAChildTurnsOnIsTurnedOffOnReturnAndAtTheEnd) {
    Board board(Records(3));
    Program p(GetParam());
    p.Start(kDos, {board.dir.path()}, {{"COMSPEC", "/bin/sh"}, {"PS1", "child$ "}}, board.dir.path());
    ASSERT_TRUE(p.WaitEntry(1, 3));
    // Kept as the reference for later: ESC O q is what keypad 1 sends in application mode, and the
    // child is about to change that.
    const std::string keypad1 = p.t.KeyBytes(VTERM_KEY_KP_1);
    ASSERT_EQ(keypad1, "\x1bOq") << "the program set the keypad to application mode";
    p.t.Send("z");
    ASSERT_TRUE(p.t.WaitForText("child$", kWait)) << p.t.Screen();
    // Mouse reporting, bracketed paste, focus reports on; autowrap off; the
    // keypad numeric.
    p.t.Send("printf '\\033[?1000h\\033[?1006h\\033[?2004h\\033[?1004h\\033[?7l\\033>'; exit\r");
    ASSERT_TRUE(p.WaitEntry(1, 3)) << p.t.Screen();
    ASSERT_TRUE(p.t.WaitQuiet(Millis(50), kWait));
    EXPECT_EQ(p.t.MouseMode(), 0);
    // The child asked for bracketed paste too, but this mode is the program's own and has to be on
    // after the return, unlike the mouse and focus reports.
    EXPECT_EQ(p.t.PasteStartBytes(), "\x1b[200~") << "the program's own bracketed paste";
    EXPECT_EQ(p.t.FocusInBytes(), "");
    EXPECT_EQ(p.t.KeyBytes(VTERM_KEY_KP_1), keypad1);
    // Goes beyond the bytes compared above: the program must also act on a keypad key after the
    // return, here by opening the Calls box.
    p.t.SendKey(VTERM_KEY_KP_2);
    ASSERT_TRUE(p.t.WaitFor([&] { return p.t.CursorRow() == 8; }, kWait)) << p.t.Screen();
    p.t.Send("55\r");
    ASSERT_TRUE(WaitCalls(p, 1, 3, 55)) << p.t.Screen();
    EXPECT_EQ(int{RecordInFile(board, 0).Calls}, 55);

    p.t.Send("z");
    ASSERT_TRUE(p.t.WaitForText("child$", kWait)) << p.t.Screen();
    // The doubled backslash reaches the shell as \033, which printf turns into ESC, so the modes
    // are set by the child's output and not by the echo of the command.
    p.t.Send("printf '\\033[?1000h\\033[?2004h\\033[?1004h\\033[?7l'; exit\r");
    ASSERT_TRUE(p.WaitEntry(1, 3)) << p.t.Screen();
    p.Quit();
    EXPECT_EQ(p.t.MouseMode(), 0) << "in the shell after Q";
    EXPECT_EQ(p.t.PasteStartBytes(), "");
    EXPECT_EQ(p.t.FocusInBytes(), "");
    EXPECT_EQ(p.t.KeyBytes(VTERM_KEY_KP_1), "1") << "the keypad back in numeric mode";
    // What the shell prints next wraps at the margin.
    p.t.Feed("\r\n" + std::string(100, 'x'));
    // Of the 100 characters, 80 fill one row and 20 go on to the next, where the cursor now is.
    // With autowrap still off they would have piled up in the last column and no second row would
    // exist.
    int row = p.t.CursorRow();
    EXPECT_EQ(p.t.Row(row), std::string(20, 'x')) << p.t.Screen();
    EXPECT_EQ(p.t.Row(row - 1), std::string(80, 'x')) << p.t.Screen();
}

// With and without terminfo strings for the modes.
INSTANTIATE_TEST_SUITE_P(Terms, ChildModes, ::testing::Values("xterm-256color", "screen-256color"),
                         [](const auto& p) { return std::string(p.param) == "xterm-256color" ? "xterm" : "screen"; });

class DirectColour : public ::testing::TestWithParam<const char*> {};

TEST_P(DirectColour, TheTextModeColoursAsRgb) {
    if (!HaveTerminfo(GetParam())) GTEST_SKIP() << "no terminfo entry for " << GetParam();
    Board board(Records(2));
    Program p(GetParam());
    p.Start(kDos, {board.dir.path()});
    ASSERT_TRUE(p.WaitEntry(1, 2)) << p.t.Screen();
    struct Expect {
        int col, row;
        Rgb fg, bg;
        const char* what;
    };
    // The expected colours come from the same table that VgaRgb reads for the other colour checks,
    // so no RGB figures are repeated here.
    const Rgb blue = VgaRgb(kBlue), lightBlue = VgaRgb(kLightBlue), lightGreen = VgaRgb(kLightGreen),
              lightCyan = VgaRgb(kLightCyan), white = VgaRgb(kWhite), grey = VgaRgb(kLightGray);
    const Expect cells[] = {
        {1, 1, lightBlue, blue, "banner corner"}, {40, 2, lightGreen, blue, "title"},
        {3, 8, lightCyan, blue, "label"},         {23, 8, white, blue, "value"},
        {28, 25, grey, blue, "footer"},
    };
    // Builds the colon-separated form of a direct colour: `kind` is 38 for the foreground or 48
    // for the background, and the empty field after the 2 is the colour space. sgr(38, {1, 2, 3})
    // gives "38:2::1:2:3".
    auto sgr = [](int kind, Rgb c) {
        return std::to_string(kind) + ":2::" + std::to_string(c.r) + ":" + std::to_string(c.g) + ":" +
               std::to_string(c.b);
    };
    for (const Expect& e : cells) {
        // Here the transcript shows that the colour was sent at some point, not which cell
        // received it; the other terminals are checked cell by cell.
        if (std::string(GetParam()) == "xterm-direct") {
            // Its form with an empty colour-space field is beyond libvterm: read the bytes.
            EXPECT_NE(p.t.Transcript().find(sgr(38, e.fg)), std::string::npos) << e.what;
            EXPECT_NE(p.t.Transcript().find(sgr(48, e.bg)), std::string::npos) << e.what;
            continue;
        }
        Cell c = p.t.At(e.col, e.row);
        // A palette entry also resolves to an RGB value, so comparing `rgb` alone could not tell
        // it from a colour sent directly.
        EXPECT_FALSE(c.fg.indexed) << e.what;
        // The casts are for the failure message: a uint8_t would be streamed as a character and
        // not as a number.
        EXPECT_EQ(c.fg.rgb, e.fg) << e.what << ": " << int(c.fg.rgb.r) << "," << int(c.fg.rgb.g) << "," << int(c.fg.rgb.b);
        EXPECT_EQ(c.bg.rgb, e.bg) << e.what << ": " << int(c.bg.rgb.r) << "," << int(c.bg.rgb.g) << "," << int(c.bg.rgb.b);
    }
    p.Quit();
}

INSTANTIATE_TEST_SUITE_P(Terms, DirectColour, ::testing::Values("xterm-direct", "xterm-direct2", "konsole-direct"),
                         [](const auto& p) {
                             std::string n = p.param;
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

// Without colours the input box is still told apart from the screen around it.
struct MonoCase {
    // `noColor` starts the program with NO_COLOR=1, which has to silence colour even on a terminal
    // that has it.
    const char* term;
    bool noColor;
};

void PrintTo(const MonoCase& c, std::ostream* os) { *os << "TERM=" << c.term << (c.noColor ? " NO_COLOR=1" : ""); }

class Monochrome : public ::testing::TestWithParam<MonoCase> {};

// With no colours to go by, the box must differ from its surroundings in at least one attribute,
// and the number typed into it must still be stored.
TEST_P(Monochrome, TheInputBoxStandsOut) {
    const MonoCase c = GetParam();
    if (!HaveTerminfo(c.term)) GTEST_SKIP() << "no terminfo entry for " << c.term;
    Board board(Records(2));
    Program p(c.term);
    std::map<std::string, std::string> env;
    if (c.noColor) env["NO_COLOR"] = "1";
    p.Start(kDos, {board.dir.path()}, env);
    ASSERT_TRUE(p.WaitEntry(1, 2)) << p.t.Screen();
    p.t.Send("2");
    ASSERT_TRUE(p.t.WaitFor([&] { return p.t.CursorRow() == 8; }, kWait)) << p.t.Screen();
    ASSERT_TRUE(p.t.WaitQuiet(Millis(50), kWait));
    const int boxColumn = p.t.CursorColumn();
    // Three samples from row 8, taken while the box is open: one just right of the cursor inside
    // it, one from the field area beyond it, and one from the label on the left.
    Cell box = p.t.At(boxColumn + 1, 8), field = p.t.At(30, 8), label = p.t.At(4, 8);
    EXPECT_TRUE(field.reverse && label.reverse) << "the screen's blue in reverse video";
    // Gathers the four attributes a cell can still differ in once colour is gone, so that a single
    // comparison covers them.
    auto look = [](const Cell& k) { return std::tuple(k.reverse, k.underline, k.bold, k.blink); };
    EXPECT_NE(look(box), look(field)) << "the box looks like the screen around it\n" << p.t.Screen();
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            Cell k = p.t.At(col, row);
            // An ASSERT stops at the first coloured cell; an EXPECT could report as many as 80 x
            // 25 = 2000 failures for one cause.
            ASSERT_TRUE(k.fg.isDefault && k.bg.isDefault) << "a colour at column " << col << " row " << row;
        }
    p.t.Send("42\r");
    ASSERT_TRUE(WaitCalls(p, 1, 2, 42)) << p.t.Screen();
    EXPECT_EQ(int{RecordInFile(board, 0).Calls}, 42);
    p.Quit();
}

INSTANTIATE_TEST_SUITE_P(Terms, Monochrome,
                         ::testing::Values(MonoCase{"vt100", false}, MonoCase{"xterm-mono", false},
                                           MonoCase{"xterm-256color", true}, MonoCase{"linux", true}),
                         [](const auto& p) {
                             std::string n = std::string(p.param.term) + (p.param.noColor ? "_NO_COLOR" : "");
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

// ---- a window smaller than 80 by 25 ----------------------------------------

TEST(SmallWindow, TheViewFollowsTheCursorUnderANoticeUntilTheWindowIsLargeEnough) {
    // One session goes through four window sizes, so each step also checks that the view recovers
    // from the one before. Fields are edited on the way to show that a scrolled screen still takes
    // input.
    Board board(Records(3));
    Program p(TerminalSpec{.rows = 24});
    p.Start(kDos, {board.dir.path()});
    // The notice gives columns before rows, the reverse of the order in which Resize takes them.
    const std::string notice = "Window 80x24 too small: 80x25 needed";
    // 80x24: rows 1 to 23 as they are, the prompt among them.
    ASSERT_TRUE(p.t.WaitFor(
        [&] {
            // AtEntry cannot serve here, since it looks for the frame's corner at column 80 of row
            // 24, where the notice now stands. The parts that remain visible are therefore checked
            // one by one.
            return p.t.Row(23).find("Your Choice:") != std::string::npos && p.t.Row(24) == notice &&
                   p.t.CursorRow() == 23 && p.t.CursorColumn() == 17;
        },
        kWait))
        << p.t.Screen();
    EXPECT_NE(p.t.Row(2).find("Merovale History Editor v1.0"), std::string::npos);
    EXPECT_EQ(p.t.Row(24), notice);
    EXPECT_TRUE(p.t.At(1, 24).reverse);
    EXPECT_EQ(p.t.CursorRow(), 23);
    EXPECT_EQ(p.t.CursorColumn(), 17);

    // 80x20: scrolled so that the prompt's row is the last one shown.
    p.t.Resize(20, 80);
    // The notice takes row 20 and leaves 19 for the view. The prompt's row 23 has to be the last
    // of them, so the screen is scrolled up by 23 - 19 = 4 rows.
    ASSERT_TRUE(p.t.WaitFor(
        [&] {
            return p.t.Row(19).find("Your Choice:") != std::string::npos &&
                   p.t.Row(20) == "Window 80x20 too small: 80x25 needed";
        },
        kWait))
        << p.t.Screen();
    // The same shift of 4 brings the Calls field from row 8 to row 4.
    EXPECT_NE(p.t.Row(4).find("[2] Calls"), std::string::npos) << p.t.Screen();
    EXPECT_EQ(p.t.CursorRow(), 19);
    p.t.Send("2");
    // The column is the box's usual one, because the window is still 80 wide and nothing is
    // scrolled sideways.
    ASSERT_TRUE(p.t.WaitFor([&] { return p.t.CursorRow() == 4 && p.t.CursorColumn() == 24; }, kWait))
        << p.t.Screen();
    p.t.Send("321\r");
    ASSERT_TRUE(p.t.WaitFor([&] { return p.t.CursorRow() == 19 && p.t.Row(4).find(": 321 ") != std::string::npos; },
                            kWait))
        << p.t.Screen();
    EXPECT_EQ(int{RecordInFile(board, 0).Calls}, 321);

    // 40x25: scrolled sideways to a box on the right-hand side.
    p.t.Resize(25, 40);
    ASSERT_TRUE(p.t.WaitForRow(25, "Window 40x25 too small", kWait)) << p.t.Screen();
    p.t.Send("/");
    // The view moves just far enough to put the cursor in the last of the 40 columns. The row is
    // taken from the cursor, so the check does not depend on how far the view is scrolled
    // vertically.
    ASSERT_TRUE(p.t.WaitFor(
        [&] { return p.t.CursorColumn() == 40 && p.t.Row(p.t.CursorRow()).find("[/] 115200:[") != std::string::npos; },
        kWait))
        << p.t.Screen();
    p.t.Send("7\r");
    // Column 17 is the prompt's place on the full screen, so finding the cursor there means that
    // the view is back at the left edge.
    ASSERT_TRUE(p.t.WaitFor(
        [&] { return p.t.CursorColumn() == 17 && p.t.Row(p.t.CursorRow()).find("Your Choice:") != std::string::npos; },
        kWait))
        << p.t.Screen();
    EXPECT_EQ(int{RecordInFile(board, 0).SpeedCalls[21]}, 7);

    // Large enough again: the whole screen, and no notice.
    p.t.Resize(25, 80);
    // The full check of the record screen works again from here, as the frame's bottom row is no
    // longer covered or cut off.
    ASSERT_TRUE(p.WaitEntry(1, 3)) << p.t.Screen();
    ASSERT_TRUE(p.t.WaitForRow(25, "Merovale BBS, Sysop Test", kWait)) << p.t.Screen();
    EXPECT_FALSE(p.t.Contains("too small")) << p.t.Screen();
    // In the 24-row window this cell held the start of the notice; the frame's corner has to be
    // drawn over it.
    EXPECT_EQ(p.t.At(1, 24).ch, U'└');
    p.Quit();
}

}  // namespace
}  // namespace ds::e2e
