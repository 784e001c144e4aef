// The console's input: key reads, the typed line and the numbers read from it.
#include <bit>
#include <cstring>
#include <span>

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

// The high bit of each byte of the eight that is below 32 or is 127, the
// bytes that are not printable keys: exact up to the first such byte (a
// borrow only runs upwards from one), which is all a scan needs.
static uint64_t RunEnds(uint64_t eight) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    const uint64_t del = eight ^ (127 * kOnes);
    return (((eight - 32 * kOnes) & ~eight) | ((del - kOnes) & ~del)) & (0x80 * kOnes);
}

// How many of the n keys from p are printable before the first that is not,
// eight at a time; the last few padded with a 0, which is not.
static size_t PrintableRun(const uint8_t* p, size_t n) {
    for (size_t i = 0;; i += 8) {
        uint64_t eight = 0;
        if (i + 8 <= n) {
            std::memcpy(&eight, p + i, 8);
        } else {
            if (i == n) return n;
            std::memcpy(&eight, p + i, n - i);
        }
        if (const uint64_t ends = RunEnds(eight); ends != 0) return i + static_cast<size_t>(std::countr_zero(ends)) / 8;
    }
}

// The keys the host has at hand, taken as the reads below would take them
// but without a read for each: a run of printable keys goes in and is
// echoed at once. Up to a key that needs a read of its own (Ctrl-C where it
// ends the run, an extended key whose scan code is not at hand yet); true
// once Enter is taken.
static bool TakeKeysAtHand(Host& host, int max, int& n) {
    const std::span<const uint8_t> keys = host.KeysAtHand();
    const uint8_t* p = keys.data();
    const uint8_t* const end = p + keys.size();
    const bool ctrlCEnds = !ActiveProfile().ctrlCIsKey;
    bool enter = false;
    while (p != end) {
        if (const size_t run = PrintableRun(p, static_cast<size_t>(end - p)); run != 0) {
            const size_t room = static_cast<size_t>(max - n);
            const size_t kept = run < room ? run : room;
            std::memcpy(g_line + n, p, kept);
            WriteGlyphs({reinterpret_cast<const char*>(p), kept});  // printable: what WriteChar makes of each
            n += static_cast<int>(kept);
            p += run;
            continue;
        }
        if (*p == kKeyExtended) {
            if (end - p < 2) break;
            p += 2;  // the scan code of a function or cursor key: no editing role
            continue;
        }
        if (*p == kKeyCtrlC && ctrlCEnds) break;
        if (LineKey(*p++, max, n)) {
            enter = true;
            break;
        }
    }
    if (p != keys.data()) host.UseKeysAtHand(static_cast<size_t>(p - keys.data()));
    return enter;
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
        // Not where the next byte is the scan code of an extended key read
        // before the line.
        if (!g_scanCodeNext && TakeKeysAtHand(host, max, n)) break;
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
