// The colour-code line renderer on arbitrary bytes. The first byte sets the
// colours in force before the line, the next ones (up to 255) are the line.
// The codes are worked out here from the code table; each pause gets one
// Enter, and at each wait the prompt must stand in front of the cursor.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "hosts/script/script_host.h"
#include "runtime/console.h"
#include "runtime/host.h"
#include "runtime/io.h"
#include "runtime/profile.h"
#include "runtime/short_string.h"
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

struct Outcome {
    Cell shown[255];  // what reaches the screen, in order, but for the bells
    size_t count = 0;
    uint32_t bells = 0;
    bool moves = false;       // a BS, LF or CR among it
    uint8_t attr;             // the colours at the end
    int pauses = 0;
    bool clears = false;
};

// Into `o`, whose buffers are kept from one input to the next.
void Expected(const std::string& line, uint8_t attr, Outcome& o) {
    o.count = 0;
    o.bells = 0;
    o.moves = false;
    o.pauses = 0;
    o.clears = false;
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
            if (c == 7)
                ++o.bells;
            else
                o.shown[o.count++] = {static_cast<uint8_t>(c), static_cast<uint8_t>(fg | bg << 4 | blink << 7)};
            o.moves = o.moves || c == 8 || c == 10 || c == 13;
            ++i;
        }
    }
    o.attr = static_cast<uint8_t>(fg | bg << 4 | blink << 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static std::string line;  // the buffers kept from one input to the next
    static Outcome want;
    line.assign(reinterpret_cast<const char*>(data) + 1, size - 1 > 255 ? 255 : size - 1);
    Expected(line, data[0], want);

    fuzz::PauseHost host;
    SelectProfile(data[0] & 1 ? kOs2Profile : kDosProfile);
    InstallHost(&host);
    fuzz::FreshConsole();
    IOResult();
    const Cell blank = Screen().cells[0][0];  // every cell, until the line writes
    TextColor((data[0] & 0x0F) | (data[0] & 0x80 ? 16 : 0));
    TextBackground((data[0] >> 4) & 7);
    FUZZ_CHECK(Screen().attr == data[0]);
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
    FUZZ_CHECK(s.beeps == want.bells);

    // Plain text laid out from the top-left corner: every cell can be checked.
    if (!want.moves && want.pauses == 0 && !want.clears) {
        const size_t cell = want.count;  // 255 at most: it never scrolls
        FUZZ_CHECK(cell == 0 || std::memcmp(&s.cells[0][0], want.shown, sizeof(Cell) * cell) == 0);
        FUZZ_CHECK(s.curX == static_cast<int>(cell % kCols) + 1 && s.curY == static_cast<int>(cell / kCols) + 1);
        FUZZ_CHECK(fuzz::EveryCellIs(s, blank, cell));
    }
    return 0;
}
