// The console's input: key reads, the typed line and the numbers read from it.
#include "platform/runtime/console.h"
#include "platform/runtime/host.h"
#include "platform/runtime/io.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/stop.h"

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
        // The printable keys the host has at hand come in one read and go
        // out in one echo: no present falls between them. Not where the
        // next byte is the scan code of an extended key read before the line.
        if (!g_scanCodeNext) {
            const auto room = static_cast<size_t>(max - n);
            const size_t got = host.ReadTypedRun(g_line + n, room);
            const size_t kept = got < room ? got : room;
            // Printable: as glyphs they are what WriteChar makes of each.
            WriteGlyphs({reinterpret_cast<const char*>(g_line) + n, kept});
            n += static_cast<int>(kept);
        }
        int k = ReadKeyFrom(host);
        if (IsPrintableKey(k)) {  // most of a line where the host reads one by one: looked at first
            if (n < max) {
                g_line[n++] = static_cast<uint8_t>(k);
                WriteChar(static_cast<uint8_t>(k));
            }
            continue;
        }
        if (k == kKeyExtended) {
            ReadKeyFrom(host);  // the scan code of a function or cursor key: no editing role
            continue;
        }
        if (k == kKeyEnter) break;
        if (k == kKeyBackspace || k == kKeyEscape) {
            int drop = k == kKeyBackspace ? 1 : n;
            for (; drop > 0 && n > 0; --drop, --n) WriteText("\b \b");
        }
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
