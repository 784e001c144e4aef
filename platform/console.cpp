/*
 * Keeps the text screen and the typed line of the program. Output changes only the screen model,
 * which the host shows when PresentScreen is called; ReadKey does so before it waits for a key.
 * Line input goes from ReadKey through TypeLine into one shared buffer, from which ReadNumber
 * takes a word at a time. A host must be installed before anything is read or shown.
 */
#include "platform/console.h"

#include <cstdio>

#include "platform/host.h"
#include "platform/io.h"
#include "platform/places.h"
#include "platform/profile.h"

namespace ds {

static ScreenModel g_screen;
static Host* g_host = nullptr;

void InstallHost(Host* h) { g_host = h; }
Host& CurrentHost() { return *g_host; }

ScreenModel& Screen() { return g_screen; }

// The typed line: its characters, then CR LF; what is not yet read stays for
// the next read of console input.
static uint8_t g_line[258];
// The bytes from g_linePos up to g_lineLen are the unread ones; when the two are equal, ReadNumber
// has a new line typed.
static int g_lineLen = 0;
static int g_linePos = 0;
// Set when ReadKey has just returned the 0 that begins a two-byte key, so that the next byte is
// taken as a scan code.
static bool g_scanCodeNext = false;

void ConsoleInit() {
    ScreenReset(g_screen, 0x07);
    g_lineLen = g_linePos = 0;
    g_scanCodeNext = false;
}

void TextColor(int c) { ScreenSetTextColor(g_screen, c); }
void TextBackground(int c) { ScreenSetBackground(g_screen, c); }
void ClrScr() { ScreenClearWindow(g_screen); }
void GotoXY(int x, int y) { ScreenGotoXY(g_screen, x, y); }
void Window(int x1, int y1, int x2, int y2) { ScreenSetWindow(g_screen, x1, y1, x2, y2); }
// The model keeps the cursor in screen coordinates; callers get it relative to the window, counted
// from 1.
int WhereX() { return g_screen.curX - g_screen.winX1 + 1; }
int WhereY() { return g_screen.curY - g_screen.winY1 + 1; }

void WriteChar(uint8_t c) { ScreenPutChar(g_screen, c); }
void WriteText(std::string_view s) {
    for (char c : s) ScreenPutChar(g_screen, static_cast<uint8_t>(c));
}
void WriteInt(int64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    WriteText(buf);
}
void WriteLn() { WriteText("\r\n"); }
void Beep() { WriteChar(7); }

void PresentScreen() { g_host->Present(g_screen); }

[[noreturn]] static void CtrlBreak() {
    if (ActiveProfile().report == ReportFormat::Dos) {
        WriteText("^C\r\n");
        LeaveMessage("^C\n");
        // Shown here, since the "^C" is so far only in the model and Halt comes next.
        PresentScreen();
        Halt(255);
    }
    IoFailureReport(307, 0, place::kKeyRead);
}

int ReadKey() {
    // With keys already waiting the screen is not shown again for each of them.
    if (!g_host->KeyByteWaiting()) PresentScreen();
    int k = g_host->ReadKeyByte();
    if (k == kKeyBreak || k == kKeyHangup) CtrlBreak();
    bool scanCode = g_scanCodeNext;
    // A scan code never starts another pair, even if it is 0. For the bytes 0 and 3 the flag is
    // set, then cleared, and the 3 is returned as a scan code instead of counting as Ctrl-C.
    g_scanCodeNext = !scanCode && k == 0;
    if (!scanCode && k == 3 && !ActiveProfile().ctrlCIsKey) IoFailureReport(306, 0, place::kKeyRead);
    return k;
}

// Reads one line from the keyboard with echo into g_line.
static void TypeLine() {
    // May be 256 at most: g_line has 258 bytes, and the line end takes two.
    const int max = ActiveProfile().lineMax;
    int n = 0;
    for (;;) {
        int k = ReadKey();
        if (k == 0) {
            ReadKey();  // the scan code of a function or cursor key: no editing role
            continue;
        }
        if (k == 13) break;
        if (k == 8 || k == 27) {
            // Backspace drops one character, Esc all of them. The loop stops at an empty line, so
            // text on the screen before the input is not rubbed out.
            int drop = k == 8 ? 1 : n;
            for (; drop > 0 && n > 0; --drop, --n) WriteText("\b \b");
            continue;
        }
        if (k < 32 || k == 127) continue;
        // At the limit further characters are dropped without echo; editing keys and Enter still
        // work.
        if (n < max) {
            g_line[n++] = static_cast<uint8_t>(k);
            WriteChar(static_cast<uint8_t>(k));
        }
    }
    WriteLn();
    g_line[n++] = '\r';
    g_line[n++] = '\n';
    g_lineLen = n;
    g_linePos = 0;
}

// A view into the shared buffer, good only until the next line is typed.
std::string_view PendingInput() {
    return {reinterpret_cast<const char*>(g_line) + g_linePos, static_cast<size_t>(g_lineLen - g_linePos)};
}

void DropPendingInput() { g_linePos = g_lineLen = 0; }

void WaitForEnter() {
    DropPendingInput();
    TypeLine();
    // What was typed before Enter is thrown away, or the next ReadNumber would take it as its
    // input.
    DropPendingInput();
}

static bool IsHexDigit(char c, uint32_t* d) {
    if (c >= '0' && c <= '9') *d = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') *d = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') *d = static_cast<uint32_t>(c - 'a' + 10);
    else return false;
    return true;
}

// An optional sign, then decimal digits, or hexadecimal ones after "$". Hexadecimal fills all 32
// bits, so $FFFFFFFF is -1. A decimal is limited before its sign is applied, so -2147483648 is
// refused while -$80000000 is accepted. *out is written only on success.
static bool ConvertDos(std::string_view t, int32_t* out) {
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    uint32_t value = 0;
    if (i < t.size() && t[i] == '$') {
        ++i;
        if (i == t.size()) return false;
        int significant = 0;
        for (; i < t.size(); ++i) {
            uint32_t d;
            if (!IsHexDigit(t[i], &d)) return false;
            // Leading zeros do not count towards the 8 digits: $00000000FF is 255.
            if (significant > 0 || d != 0) ++significant;
            if (significant > 8) return false;
            value = value * 16 + d;
        }
    } else {
        if (i == t.size()) return false;
        uint64_t mag = 0;
        for (; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            mag = mag * 10 + static_cast<uint64_t>(t[i] - '0');
            if (mag > 2147483647u) return false;
        }
        value = static_cast<uint32_t>(mag);
    }
    // Negated as unsigned, where wrapping is well defined even for 0x80000000.
    if (neg) value = 0u - value;
    *out = static_cast<int32_t>(value);
    return true;
}

// Decimal digits only. 16 bits means 0 to 65535 with no sign allowed, so "-5" fails; 32 bits takes
// a sign and the full range, -2147483648 included.
static bool ConvertOs2(std::string_view t, NumberWidth w, int32_t* out) {
    size_t i = 0;
    bool neg = false;
    if (w == NumberWidth::Bits32 && i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    if (i == t.size()) return false;
    const uint64_t limit = w == NumberWidth::Bits16 ? 65535u : (neg ? 2147483648u : 2147483647u);
    uint64_t mag = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        mag = mag * 10 + static_cast<uint64_t>(t[i] - '0');
        // Tested after each digit, so that no length of input can overflow `mag`.
        if (mag > limit) return false;
    }
    uint32_t value = static_cast<uint32_t>(mag);
    if (neg) value = 0u - value;
    *out = static_cast<int32_t>(value);
    return true;
}

bool ConvertNumber(std::string_view token, NumberWidth w, int32_t* out) {
    *out = 0;
    // This reading looks at the first 32 characters only and takes no account of the width: 32
    // zeros and a 7 read as 0.
    if (ActiveProfile().numbers == NumberReading::Dos) return ConvertDos(token.substr(0, 32), out);
    return ConvertOs2(token, w, out);
}

static bool IsSkipped(uint8_t c) {
    if (ActiveProfile().numbers == NumberReading::Dos) return c <= 32;
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Blank lines are passed over until a word turns up. The rest of the line stays for the next call:
// after "12 34" the first call returns 12, the second 34 without new typing.
int32_t ReadNumber(NumberWidth w) {
    for (;;) {
        if (g_linePos >= g_lineLen) {
            TypeLine();
            continue;
        }
        if (!IsSkipped(g_line[g_linePos])) break;
        ++g_linePos;
    }
    int start = g_linePos;
    while (g_linePos < g_lineLen && !IsSkipped(g_line[g_linePos])) ++g_linePos;
    std::string_view token(reinterpret_cast<const char*>(g_line) + start, static_cast<size_t>(g_linePos - start));
    int32_t v = 0;
    if (!ConvertNumber(token, w, &v)) {
        // The bad word is already used up, so the next call goes on after it. The 0 returned looks
        // like a typed 0; only the IoFail call tells them apart.
        IoFail(kErrBadNumber, 0, kChecked);
        return 0;
    }
    return v;
}

}  // namespace ds
