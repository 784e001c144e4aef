// The colour-code line renderer on arbitrary bytes. The first byte sets the
// colours in force before the line, the next ones (up to 255) are the line.
// The codes are worked out here from the code table; each pause gets one
// Enter, and at each wait the prompt must stand in front of the cursor.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/hosts/script/script_host.h"
#include "platform/runtime/console.h"
#include "platform/runtime/host.h"
#include "platform/runtime/io.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/short_string.h"
#include "screen/help.h"

namespace {

using namespace ds;

int Digit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

bool Is(int c, char upper) { return c == upper || c == upper + ('a' - 'A'); }

struct Written {
    uint8_t ch;
    uint8_t attr;
};

struct Outcome {
    std::vector<Written> text;  // what reaches the screen, in order
    uint8_t attr;               // the colours at the end
    int pauses = 0;
    bool clears = false;
};

Outcome Expected(const std::string& line, uint8_t attr) {
    Outcome o;
    const int n = static_cast<int>(line.size());
    auto at = [&](int i) { return i < n ? static_cast<uint8_t>(line[i]) : -1; };
    int fg = attr & 0x0F, bg = (attr >> 4) & 7, blink = attr >> 7;
    for (int i = 0; i < n;) {
        int c = at(i);
        if (c == '`') {
            fg = Digit(at(i + 2));
            blink = 0;
            bg = Digit(at(i + 1)) & 7;
            i += 3;
        } else if (c == '|') {
            int a = at(i + 1), b = at(i + 2);
            int v = a >= '0' && a <= '9' && b >= '0' && b <= '9' ? (a - '0') * 10 + (b - '0') : 99;
            if (v <= 15) {
                fg = v;
                blink = 0;
            } else if (v <= 31) {
                bg = (v - 16) & 7;
            }
            i += 3;
        } else if (c == '~') {
            if (Is(at(i + 1), 'S') && Is(at(i + 2), 'P')) {
                ++o.pauses;
                fg = 7;
                bg = 0;
                blink = 0;
            } else if (Is(at(i + 1), 'S') && Is(at(i + 2), 'C')) {
                o.clears = true;
            }
            i += 3;
        } else {
            o.text.push_back({static_cast<uint8_t>(c), static_cast<uint8_t>(fg | bg << 4 | blink << 7)});
            ++i;
        }
    }
    o.attr = static_cast<uint8_t>(fg | bg << 4 | blink << 7);
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string line(reinterpret_cast<const char*>(data) + 1, size - 1 > 255 ? 255 : size - 1);
    Outcome want = Expected(line, data[0]);

    fuzz::PauseHost host;
    SelectProfile(data[0] & 1 ? kOs2Profile : kDosProfile);
    InstallHost(&host);
    ConsoleInit();
    IOResult();
    TextColor((data[0] & 0x0F) | (data[0] & 0x80 ? 16 : 0));
    TextBackground((data[0] >> 4) & 7);
    ClrScr();
    const uint8_t startAttr = Screen().attr;
    FUZZ_CHECK(startAttr == data[0]);
    for (int i = 0; i < want.pauses; ++i) host.Push(13);

    try {
        ShowColorLine(ShortString(line));
    } catch (const KeysExhausted&) {
        FUZZ_FAIL("a pause the line does not hold");
    }
    const ScreenModel& s = Screen();
    fuzz::CheckScreenSane(s);
    FUZZ_CHECK(host.keysLeft() == 0);
    FUZZ_CHECK(s.attr == want.attr);

    uint32_t bells = 0;
    bool moves = false;
    for (const auto& w : want.text) {
        bells += w.ch == 7;
        moves = moves || w.ch == 8 || w.ch == 10 || w.ch == 13;
    }
    FUZZ_CHECK(s.beeps == bells);

    // Plain text laid out from the top-left corner: every cell can be checked.
    if (!moves && want.pauses == 0 && !want.clears) {
        size_t cell = 0;
        for (const auto& w : want.text) {
            if (w.ch == 7) continue;
            const Cell& c = s.cells[cell / kCols][cell % kCols];
            FUZZ_CHECK(c.ch == w.ch && c.attr == w.attr);
            ++cell;
        }
        FUZZ_CHECK(s.curX == static_cast<int>(cell % kCols) + 1 && s.curY == static_cast<int>(cell / kCols) + 1);
        FUZZ_CHECK(fuzz::EveryCellIs(s, Cell{' ', startAttr}, cell));
    }
    return 0;
}
