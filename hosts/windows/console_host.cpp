/*
 * Keeps a Win32 console in the state the program needs and turns its input records into key bytes.
 * Open saves the modes, code pages and buffer layout before TakeConsole changes them; Restore puts
 * them back, and Exit calls it before writing its messages. SuspendTerminal and ResumeTerminal
 * lend the console to a child from the same saved state. The control handler and the key read meet
 * only in the atomic flags and the wake event below.
 */
#include "hosts/windows/console_host.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "hosts/windows/keys.h"
#include "runtime/cp437.h"
#include "runtime/profile.h"

namespace ds {

namespace {

// The control handler runs on a thread of its own; it only raises flags and
// wakes the key read, so a break acts at the next key wait and never in the
// middle of a file update.
std::atomic<bool> g_ctrlC{false};
std::atomic<bool> g_break{false};
std::atomic<bool> g_hangup{false};
// Up while a child has the console: a Ctrl-C or Ctrl-Break then raises no flag here, and the wake
// it still sends only makes a waiting key read look again.
std::atomic<bool> g_childRuns{false};
// Created in Open and closed in Restore; null outside that span, so the handler tests it before
// each use.
HANDLE g_wake = nullptr;

}  // namespace

// TRUE tells the system the event is dealt with; otherwise its default handler would end the
// process on a Ctrl-C.
BOOL WINAPI ConsoleControlHandler(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        if (!g_childRuns) g_ctrlC = true;
        break;
    case CTRL_BREAK_EVENT:
        if (!g_childRuns) g_break = true;
        break;
    default:
        // The console is closing: the system ends the process once this
        // returns, so give the key read the time to end the run properly.
        g_hangup = true;
        // The wake comes before the sleep: a key read in its endless wait would otherwise not see
        // the hangup until the time was used up.
        if (g_wake) SetEvent(g_wake);
        Sleep(4000);
        return TRUE;
    }
    if (g_wake) SetEvent(g_wake);
    return TRUE;
}

namespace {

// CONIN$ and CONOUT$ name the console itself, so this works even when standard input or output is
// redirected.
HANDLE OpenConsoleFile(const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

}  // namespace

bool ConsoleHost::Open(bool ctrlCIsKey) {
    ctrlCIsKey_ = ctrlCIsKey;
    in_ = OpenConsoleFile("CONIN$");
    out_ = OpenConsoleFile("CONOUT$");
    // The condition also fills inMode0_ and info0_, which Restore needs. On failure open_ is still
    // false, so a later Restore does nothing.
    if (in_ == INVALID_HANDLE_VALUE || out_ == INVALID_HANDLE_VALUE || !GetConsoleMode(in_, &inMode0_) ||
        !GetConsoleScreenBufferInfo(out_, &info0_)) {
        if (in_ != INVALID_HANDLE_VALUE) CloseHandle(in_);
        if (out_ != INVALID_HANDLE_VALUE) CloseHandle(out_);
        in_ = out_ = INVALID_HANDLE_VALUE;
        return false;
    }
    GetConsoleMode(out_, &outMode0_);
    cp0_ = GetConsoleCP();
    outCp0_ = GetConsoleOutputCP();
    WORD attr = Attribute(kLightGray, kBlack);
    DWORD n = 0;
    // The mask keeps text colour and background and drops bit 7 and the high byte: 0x9F becomes
    // 0x1F. If the read fails, startAttr_ keeps its light gray on black.
    if (ReadConsoleOutputAttribute(out_, &attr, 1, info0_.dwCursorPosition, &n) && n == 1)
        startAttr_ = static_cast<uint8_t>(attr & 0x7F);

    screen_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
    // Without a buffer of its own the host draws on the original one. Restore compares the two
    // handles to know whether to close screen_ or to put the old size and window back.
    if (screen_ == INVALID_HANDLE_VALUE) screen_ = out_;
    // A window no larger than the buffer at every step: shrink, size, grow.
    SMALL_RECT one = {0, 0, 0, 0};
    SetConsoleWindowInfo(screen_, TRUE, &one);
    SetConsoleScreenBufferSize(screen_, COORD{80, 25});
    // The corners are inclusive, so 0 to 79 and 0 to 24 make 80 by 25.
    SMALL_RECT full = {0, 0, 79, 24};
    SetConsoleWindowInfo(screen_, TRUE, &full);
    // Processed output is what makes the "\a" in Present sound rather than be drawn as a
    // character.
    SetConsoleMode(screen_, ENABLE_PROCESSED_OUTPUT);

    // An auto-reset event: each wake releases one wait and clears itself. It exists before the
    // handler that signals it is installed.
    g_wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(ConsoleControlHandler, TRUE);
    open_ = true;
    TakeConsole();
    return true;
}

// Shared by Open and ResumeTerminal, so it must set again whatever SuspendTerminal gave back. The
// next Present then draws every row, whatever the frame marks as changed.
void ConsoleHost::TakeConsole() {
    SetConsoleCP(437);
    SetConsoleOutputCP(437);
    // No line editing, no echo; Ctrl-C a key of its own unless it is to signal.
    DWORD mode = ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT | (inMode0_ & ENABLE_INSERT_MODE);
    // With processed input the system turns Ctrl-C into a control event; without it Ctrl-C arrives
    // as a key record.
    if (!ctrlCIsKey_) mode |= ENABLE_PROCESSED_INPUT;
    SetConsoleMode(in_, mode);
    SetConsoleActiveScreenBuffer(screen_);
    redrawAll_ = true;
    g_childRuns = false;
}

void ConsoleHost::Restore() {
    if (!open_) return;
    open_ = false;
    SetConsoleActiveScreenBuffer(out_);
    if (screen_ != out_) {
        CloseHandle(screen_);
    } else {
        SetConsoleScreenBufferSize(out_, info0_.dwSize);
        SetConsoleWindowInfo(out_, TRUE, &info0_.srWindow);
    }
    screen_ = INVALID_HANDLE_VALUE;
    SetConsoleMode(in_, inMode0_);
    SetConsoleMode(out_, outMode0_);
    SetConsoleTextAttribute(out_, info0_.wAttributes);
    SetConsoleCP(cp0_);
    SetConsoleOutputCP(outCp0_);
    SetConsoleCtrlHandler(ConsoleControlHandler, FALSE);
    CloseHandle(in_);
    CloseHandle(out_);
    in_ = out_ = INVALID_HANDLE_VALUE;
    HANDLE wake = g_wake;
    g_wake = nullptr;
    if (wake) CloseHandle(wake);
    g_ctrlC = g_break = false;
    queue_.Clear();
}

bool ConsoleHost::Start(const char* /*programName*/) {
    if (Open(ActiveProfile().ctrlCIsKey)) return true;
    std::fputs("daystats: this program needs a console\n", stderr);
    return false;
}

void ConsoleHost::Present(const Frame& f) {
    const ScreenModel& s = f.screen;
    const uint32_t damaged = redrawAll_ ? kAllRows : f.rows;
    redrawAll_ = false;
    if (damaged != 0) {
        // Bit y stands for row y, from 0. The block runs from the lowest to the highest set bit,
        // rows between included: bits 2 and 5 give rows 2 to 5. The loops need at least one set
        // bit to stop, hence the test for 0 above.
        int first = 0, last = kRows - 1;
        while (!(damaged & (1u << first))) ++first;
        while (!(damaged & (1u << last))) --last;
        CHAR_INFO cells[kRows * kCols];
        for (int y = first; y <= last; ++y)
            for (int x = 0; x < kCols; ++x) {
                // The block is packed from index 0: with first = 2, row 5 starts at 3 * kCols.
                CHAR_INFO& c = cells[(y - first) * kCols + x];
                c.Char.UnicodeChar = static_cast<WCHAR>(Cp437Glyph(s.cells[y][x].ch));
                // Bit 7 means blink in text mode and a bright background
                // here; the console cannot blink, so it is dropped.
                c.Attributes = static_cast<WORD>(s.cells[y][x].attr & 0x7F);
            }
        SMALL_RECT rect = {0, static_cast<SHORT>(first), kCols - 1, static_cast<SHORT>(last)};
        WriteConsoleOutputW(screen_, cells, COORD{kCols, static_cast<SHORT>(last - first + 1)}, COORD{0, 0},
                            &rect);
    }
    for (uint32_t i = 0; i < f.beeps; ++i) {
        DWORD w = 0;
        WriteConsoleA(screen_, "\a", 1, &w, nullptr);
    }
    // The frame counts the cursor from 1, the console from 0.
    SetConsoleCursorPosition(screen_, COORD{static_cast<SHORT>(f.cursorX - 1), static_cast<SHORT>(f.cursorY - 1)});
}

int ConsoleHost::ReadKeyByte() {
    for (;;) {
        // Flags come before queued keys, so a break overtakes typed-ahead input. The hangup flag
        // is never cleared and ends every later read too; the others are used up by one read, so
        // two quick Ctrl-C signals may count as one.
        if (g_hangup) return kKeyHangup;
        if (g_break.exchange(false)) return kKeyBreak;
        if (g_ctrlC.exchange(false)) return kKeyCtrlC;
        if (!queue_.Empty()) return queue_.Pop();
        HANDLE waits[2] = {in_, g_wake};
        DWORD w = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (w == WAIT_OBJECT_0 + 1) continue;
        if (w != WAIT_OBJECT_0) return kKeyHangup;
        INPUT_RECORD recs[16];
        DWORD n = 0;
        if (!ReadConsoleInputA(in_, recs, 16, &n)) return kKeyHangup;
        for (DWORD i = 0; i < n; ++i) {
            if (recs[i].EventType == WINDOW_BUFFER_SIZE_EVENT) redrawAll_ = true;
            if (recs[i].EventType != KEY_EVENT) continue;
            uint8_t bytes[2];
            int len = DecodeKeyEvent(recs[i].Event.KeyEvent, bytes);
            // A count of 0 is taken as 1. The whole sequence is repeated, never its single bytes:
            // Up held for 3 gives 0 72 0 72 0 72.
            WORD repeat = recs[i].Event.KeyEvent.wRepeatCount ? recs[i].Event.KeyEvent.wRepeatCount : 1;
            for (WORD r = 0; r < repeat && len > 0; ++r)
                for (int j = 0; j < len; ++j) queue_.Push(bytes[j]);
        }
    }
}

void ConsoleHost::SuspendTerminal() {
    // The child gets the console as it was before the run.
    g_childRuns = true;
    SetConsoleActiveScreenBuffer(out_);
    SetConsoleMode(in_, inMode0_);
    SetConsoleCP(cp0_);
    SetConsoleOutputCP(outCp0_);
}

void ConsoleHost::ResumeTerminal() {
    TakeConsole();
    // Drops a Ctrl-C or Ctrl-Break still pending from around the child's run; a hangup stays.
    g_ctrlC = g_break = false;
}

void ConsoleHost::Exit(int status, const char* message, MessageStream stream, const char* note) {
    // Comes first so that the messages land on the original screen and not in the buffer being
    // closed.
    Restore();
    auto leave = [](const char* text, DWORD which) {
        if (text == nullptr || text[0] == 0) return;
        HANDLE h = GetStdHandle(which);
        DWORD w = 0;
        // The handle may be null when the process has no such stream. WriteFile also serves a
        // stream redirected to a file or pipe.
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            WriteFile(h, text, static_cast<DWORD>(std::strlen(text)), &w, nullptr);
    };
    leave(message, stream == MessageStream::Stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    leave(note, STD_ERROR_HANDLE);
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace ds
