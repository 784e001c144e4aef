// The console's input: key reads, the typed line and the numbers read from it.
#include "runtime/console.h"
#include "runtime/host.h"
#include "runtime/io.h"
#include "runtime/profile.h"
#include "runtime/stop.h"

namespace ds {

// The typed line: its characters, then CR LF; what is not yet read stays for
// the next read of console input.
static uint8_t g_line[258];
static int g_lineLen = 0;
static int g_linePos = 0;
static bool g_scanCodeNext = false;

void ResetConsoleInput() {
    g_lineLen = g_linePos = 0;
    g_scanCodeNext = false;
}

static int ReadKeyFrom(Host& host) {
    if (!host.KeyByteWaiting()) PresentScreen();
    int k = host.ReadKeyByte();
    if (k < 0) StopOnBreak();  // kKeyBreak or kKeyHangup, the only ones below 0
    bool scanCode = g_scanCodeNext;
    g_scanCodeNext = !scanCode && k == kKeyExtended;
    if (!scanCode && k == kKeyCtrlC && !ActiveProfile().ctrlCIsKey) IoFailureReport(kErrCtrlC, 0, place::kKeyRead);
    return k;
}

int ReadKey() { return ReadKeyFrom(CurrentHost()); }

// What a key does to the line being typed, n characters so far; true for
// Enter. An extended key's scan code is the caller's to take.
static bool LineKey(int k, int max, int& n) {
    if (IsPrintableKey(k)) {  // most of a line: looked at first
        if (n < max) {
            g_line[n++] = static_cast<uint8_t>(k);
            WriteChar(static_cast<uint8_t>(k));
        }
        return false;
    }
    if (k == kKeyEnter) return true;
    if (k == kKeyBackspace || k == kKeyEscape) {
        const int drop = k == kKeyEscape || n == 0 ? n : 1;
        EraseBack(drop);
        n -= drop;
    }
    return false;  // other control keys have no editing role
}

// Reads one line from the keyboard with echo into g_line.
static void TypeLine() {
    const int max = ActiveProfile().lineMax;
    int n = 0;
    // The host hears that keys go into a typed line until its Enter. Told
    // in so many words rather than by a guard's destructor: the line ends
    // only at Enter or with the run, and the terminal executables then need
    // no unwinding code, nor the C++ runtime that brings it.
    Host& host = CurrentHost();
    host.TypingLine(true);
    for (;;) {
        const int k = ReadKeyFrom(host);
        if (k == kKeyExtended) {
            ReadKeyFrom(host);  // the scan code of a function or cursor key: no editing role
            continue;
        }
        if (LineKey(k, max, n)) break;
    }
    host.TypingLine(false);
    WriteLn();
    g_line[n++] = '\r';
    g_line[n++] = '\n';
    g_lineLen = n;
    g_linePos = 0;
}

std::string_view PendingInput() {
    return {reinterpret_cast<const char*>(g_line) + g_linePos, static_cast<size_t>(g_lineLen - g_linePos)};
}

void DropPendingInput() { g_linePos = g_lineLen = 0; }

void WaitForEnter() {
    DropPendingInput();
    TypeLine();
    DropPendingInput();
}

int32_t ReadNumber(NumberWidth w) {
    const SeparatorTable& separator = NumberSeparators(ActiveProfile().numbers);
    for (;;) {
        if (g_linePos >= g_lineLen) {
            TypeLine();
            continue;
        }
        if (!separator[g_line[g_linePos]]) break;
        ++g_linePos;
    }
    int start = g_linePos;
    // The line ends in CR LF, separators in every reading: the token ends by then.
    while (!separator[g_line[g_linePos]]) ++g_linePos;
    std::string_view token(reinterpret_cast<const char*>(g_line) + start, static_cast<size_t>(g_linePos - start));
    int32_t v = 0;
    if (!ConvertNumber(token, w, &v)) {
        IoFail(kErrBadNumber, 0, kChecked);
        return 0;
    }
    return v;
}

}  // namespace ds
