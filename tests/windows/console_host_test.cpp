// The console host on a real console: run in a pseudo-terminal under wine,
// where wine gives the process a console of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "hosts/windows/console_host.h"
#include "runtime/console.h"
#include "os/dos.h"
#include "runtime/host.h"
#include "runtime/screen_model.h"

namespace ds {
namespace {

// The three input mode bits that these tests follow. Masking with them leaves out whatever other
// bits the console has set.
constexpr DWORD kRawBits = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;

// Opens the console itself, so the tests work even when standard input or output is redirected.
// CONOUT$ gives the screen buffer that is active at the moment of opening. The caller closes the
// handle.
HANDLE Con(const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// The first characters of row 1 of the buffer shown now.
std::string ActiveText(int n) {
    // Opened anew on each call: a handle kept from earlier would go on reading the old buffer
    // after the host switches to another.
    HANDLE h = Con("CONOUT$");
    // n may be at most 16, the size of this buffer.
    char buf[16] = {};
    DWORD got = 0;
    ReadConsoleOutputCharacterA(h, buf, static_cast<DWORD>(n), COORD{0, 0}, &got);
    CloseHandle(h);
    return std::string(buf, got);
}

// Queues a key press and its release, as a keyboard would. The tests thereby also show that the
// release adds no second key. A repeat above 1 stands for a key held down, reported in one record.
void Type(HANDLE in, WORD vk, WORD scan, char ch, DWORD state = 0, WORD repeat = 1) {
    INPUT_RECORD r[2] = {};
    for (int i = 0; i < 2; ++i) {
        r[i].EventType = KEY_EVENT;
        r[i].Event.KeyEvent.bKeyDown = i == 0;
        r[i].Event.KeyEvent.wRepeatCount = repeat;
        r[i].Event.KeyEvent.wVirtualKeyCode = vk;
        r[i].Event.KeyEvent.wVirtualScanCode = scan;
        r[i].Event.KeyEvent.uChar.AsciiChar = ch;
        r[i].Event.KeyEvent.dwControlKeyState = state;
    }
    DWORD n = 0;
    ASSERT_TRUE(WriteConsoleInputA(in, r, 2, &n));
}

// Puts the console in a state unlike the one the host sets up, so that both taking it over and
// giving it back can be seen: the three mode bits on, code page 850, and ORIGINAL in the top left
// corner.
class ConsoleHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        in_ = Con("CONIN$");
        out_ = Con("CONOUT$");
        // The tests are run in a pseudo-terminal so that there is a console.
        ASSERT_TRUE(GetConsoleMode(in_, &mode0_)) << "no console";
        // Keys left over from an earlier test would otherwise be read as this one's.
        FlushConsoleInputBuffer(in_);
        ASSERT_TRUE(SetConsoleMode(in_, ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
        cp0_ = GetConsoleCP();
        outCp0_ = GetConsoleOutputCP();
        ASSERT_TRUE(SetConsoleCP(850));
        ASSERT_TRUE(SetConsoleOutputCP(850));
        DWORD n = 0;
        WriteConsoleOutputCharacterA(out_, "ORIGINAL", 8, COORD{0, 0}, &n);
    }
    void TearDown() override {
        // The host goes first, because it puts back what it found at Open, which is the fixture's
        // 850 and not the user's settings. Those follow from the saved values. Restore must bear
        // being called twice, since one test has already called it.
        host_.Restore();
        SetConsoleCP(cp0_);
        SetConsoleOutputCP(outCp0_);
        SetConsoleMode(in_, mode0_);
        CloseHandle(in_);
        CloseHandle(out_);
    }
    ConsoleHost host_;
    HANDLE in_ = INVALID_HANDLE_VALUE, out_ = INVALID_HANDLE_VALUE;
    DWORD mode0_ = 0;
    UINT cp0_ = 0, outCp0_ = 0;
};

TEST_F(ConsoleHostTest, OpenTakesTheConsoleAndRestoreGivesItBack) {
    // true asks for DOS behaviour, where Ctrl-C arrives as an ordinary key; false is the OS/2 way.
    ASSERT_TRUE(host_.Open(true));
    EXPECT_EQ(GetConsoleCP(), 437u);
    EXPECT_EQ(GetConsoleOutputCP(), 437u);
    DWORD mode = 0;
    GetConsoleMode(in_, &mode);
    EXPECT_EQ(mode & kRawBits, 0u) << "DOS: no line editing, no echo, Ctrl-C a key";
    EXPECT_NE(ActiveText(8), "ORIGINAL") << "the run draws on a buffer of its own";
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(host_.ScreenBuffer(), &info));
    EXPECT_EQ(info.dwSize.X, 80);
    EXPECT_EQ(info.dwSize.Y, 25);

    host_.Restore();
    EXPECT_EQ(GetConsoleCP(), 850u);
    EXPECT_EQ(GetConsoleOutputCP(), 850u);
    GetConsoleMode(in_, &mode);
    // All three bits must be back, not just some of them, hence the comparison with the whole
    // mask.
    EXPECT_EQ(mode & kRawBits, kRawBits);
    EXPECT_EQ(ActiveText(8), "ORIGINAL");
}

TEST_F(ConsoleHostTest, Os2KeepsCtrlCASignal) {
    ASSERT_TRUE(host_.Open(false));
    DWORD mode = 0;
    GetConsoleMode(in_, &mode);
    // Line editing and echo are off as under DOS. Processed input alone stays on, which is what
    // makes the system turn Ctrl-C into a signal.
    EXPECT_EQ(mode & kRawBits, static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
}

TEST_F(ConsoleHostTest, PresentWritesTheDamagedRowsWithTheirAttributes) {
    ASSERT_TRUE(host_.Open(true));
    // Through the runtime, which tells the host what changed.
    InstallHost(&host_);
    ScreenModel& s = Screen();
    ScreenReset(s, 0x07);
    s.cells[0][0] = Cell{'A', 0x1E};
    // The top attribute bit is blinking, which the console would show as a bright background. It
    // is dropped: 0x9F & 0x7F = 0x1F.
    s.cells[0][1] = Cell{0xC9, 0x9F};   // blinking: the console shows it without
    s.cells[24][79] = Cell{0x01, 0x4F};
    // The model counts the cursor from 1 and the console from 0, so column 10 of row 5 is expected
    // at X 9, Y 4.
    s.curX = 10;
    s.curY = 5;
    PresentScreen();
    // Presenting clears the damage marks, so the second part below starts with none set.
    EXPECT_EQ(s.damagedRows, 0u);

    CHAR_INFO got[25][80];
    SMALL_RECT r = {0, 0, 79, 24};
    ASSERT_TRUE(ReadConsoleOutputW(host_.ScreenBuffer(), &got[0][0], COORD{80, 25}, COORD{0, 0}, &r));
    EXPECT_EQ(got[0][0].Char.UnicodeChar, L'A');
    EXPECT_EQ(got[0][0].Attributes, 0x1E);
    EXPECT_EQ(got[0][1].Char.UnicodeChar, 0x2554);
    EXPECT_EQ(got[0][1].Attributes, 0x1F);
    EXPECT_EQ(got[24][79].Char.UnicodeChar, 0x263A);
    EXPECT_EQ(got[24][79].Attributes, 0x4F);
    EXPECT_EQ(got[12][40].Char.UnicodeChar, L' ');
    EXPECT_EQ(got[12][40].Attributes, 0x07);
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(host_.ScreenBuffer(), &info));
    EXPECT_EQ(info.dwCursorPosition.X, 9);
    EXPECT_EQ(info.dwCursorPosition.Y, 4);

    // Only what changed is sent: a row not marked damaged stays as it was.
    s.cells[0][0] = Cell{'B', 0x1E};
    s.cells[2][0] = Cell{'C', 0x2F};
    // Bit n stands for row n. Row 0 has changed as well but isn't marked, so the console must go
    // on showing its 'A'.
    s.damagedRows = 1u << 2;
    PresentScreen();
    ASSERT_TRUE(ReadConsoleOutputW(host_.ScreenBuffer(), &got[0][0], COORD{80, 25}, COORD{0, 0}, &r));
    EXPECT_EQ(got[0][0].Char.UnicodeChar, L'A');
    EXPECT_EQ(got[2][0].Char.UnicodeChar, L'C');
    EXPECT_EQ(got[2][0].Attributes, 0x2F);
}

// Shift by itself must give nothing, or all the later bytes would move along by some places.
TEST_F(ConsoleHostTest, KeysComeFromInputRecords) {
    ASSERT_TRUE(host_.Open(true));
    const WORD x = kLetterScan['x' - 'a'], c = kLetterScan['c' - 'a'];
    Type(in_, 'X', x, 'x');
    Type(in_, VK_F1, kScanF1, 0);
    Type(in_, VK_SHIFT, 42, 0, SHIFT_PRESSED);
    Type(in_, 'X', x, 'x', LEFT_ALT_PRESSED);
    Type(in_, 'C', c, 3, LEFT_CTRL_PRESSED);
    // One record with a repeat count of 2 has to come out as two Enters.
    Type(in_, VK_RETURN, kScanEnter, '\r', 0, 2);
    std::vector<int> got;
    // Eight reads for 1 + 2 + 0 + 2 + 1 + 2 bytes: x, F1, Shift, Alt-X, Ctrl-C and the doubled
    // Enter.
    for (int i = 0; i < 8; ++i) got.push_back(host_.ReadKeyByte());
    EXPECT_EQ(got, (std::vector<int>{'x', kKeyExtended, kScanF1, kKeyExtended, x, kKeyCtrlC, kKeyEnter, kKeyEnter}));
}

TEST_F(ConsoleHostTest, CtrlBreakAndCtrlCAreTakenAtTheNextKeyRead) {
    // The handler is called as the system calls it: wine cannot raise
    // Ctrl-Break on a console at all (the real Ctrl-C from a terminal is in
    // the wine end-to-end scenarios).
    ASSERT_TRUE(host_.Open(false));
    // Typed before either signal, yet read last: a signal overtakes waiting keys and doesn't
    // discard them.
    Type(in_, 'K', 37, 'k');
    ConsoleControlHandler(CTRL_C_EVENT);
    EXPECT_EQ(host_.ReadKeyByte(), 3) << "OS/2: the signal reads as Ctrl-C, which ends the run";
    ConsoleControlHandler(CTRL_BREAK_EVENT);
    EXPECT_EQ(host_.ReadKeyByte(), kKeyBreak) << "before keys typed ahead";
    EXPECT_EQ(host_.ReadKeyByte(), 'k');
}

// Suspending gives back the screen, the input mode and the code page, and resuming takes them
// again on the same host without a second Open.
TEST_F(ConsoleHostTest, SuspendGivesTheChildTheNormalConsole) {
    ASSERT_TRUE(host_.Open(true));
    host_.SuspendTerminal();
    EXPECT_EQ(ActiveText(8), "ORIGINAL");
    DWORD mode = 0;
    GetConsoleMode(in_, &mode);
    EXPECT_EQ(mode & kRawBits, kRawBits);
    EXPECT_EQ(GetConsoleCP(), 850u);
    // A Ctrl-Break while the child runs is the child's.
    ConsoleControlHandler(CTRL_BREAK_EVENT);
    host_.ResumeTerminal();
    EXPECT_NE(ActiveText(8), "ORIGINAL");
    GetConsoleMode(in_, &mode);
    EXPECT_EQ(mode & kRawBits, 0u);
    EXPECT_EQ(GetConsoleCP(), 437u);
    Type(in_, 'K', 37, 'k');
    // The first key read is k and not a break, so the Ctrl-Break from the suspended time was
    // dropped and not kept for later.
    EXPECT_EQ(host_.ReadKeyByte(), 'k');
}

}  // namespace
}  // namespace ds
