// The terminal host's wire against a terminal emulator: screens of random
// cells, put one after another on every terminal of the end-to-end tests,
// must each arrive exactly as put (a blank may differ only in what cannot be
// seen of it), with the cursor where it was placed. Each screen keeps most
// of the one before, so the moves between changed cells, the writing over
// unchanged ones, the attribute changes and the bottom-right cell all come
// up in every combination.
#include <gtest/gtest.h>

#include <curses.h>
#include <term.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "e2e/pty_terminal.h"
#include "e2e/terminals.h"
#include "hosts/posix/wire.h"
#include "runtime/cp437.h"

namespace ds::e2e {
namespace {

using term::WireCell;

struct Expected {
    int fg, bg;  // -1: the terminal's own
};

Expected ColoursOf(const term::PairPlan* plan, short pair) {
    if (plan == nullptr || pair == term::kDefaultColors) return {-1, -1};
    return {plan->fg[pair], plan->bg[pair]};
}

bool SameColour(const CellColor& c, int want) {
    if (want < 0) return c.isDefault;
    return !c.isDefault && c.indexed && c.index == want;
}

// Why a cell on the emulated screen does not show what was put there, or
// empty when it does.
std::string Mismatch(const Cell& got, const WireCell& put, const term::PairPlan* plan) {
    const bool blank = put.ch == 0 || put.ch == ' ';
    const char32_t glyph = Cp437Glyph(put.ch);
    if (got.ch != glyph) return "character U+" + std::to_string(static_cast<unsigned>(got.ch));
    const Expected e = ColoursOf(plan, put.pair);
    const bool bold = put.attrs & term::kAttrBold, blink = put.attrs & term::kAttrBlink;
    const bool reverse = put.attrs & term::kAttrReverse, underline = put.attrs & term::kAttrUnderline;
    if (got.reverse != reverse || got.underline != underline || got.blink != blink) return "attributes";
    // A blank that is not in reverse video shows its background alone.
    if (blank && !reverse) return SameColour(got.bg, e.bg) ? "" : "background";
    if (got.bold != bold) return "bold";
    if (!SameColour(got.fg, e.fg)) return "foreground";
    if (!SameColour(got.bg, e.bg)) return "background";
    return "";
}

struct Mode {
    bool colours;
    bool newlineIsCrLf;  // the driver's ONLCR, which the test then plays
};

void PrintTo(const Mode& m, std::ostream* os) {
    *os << (m.colours ? "colours" : "no colours") << (m.newlineIsCrLf ? ", newline sent as CR LF" : "");
}

class WireOnTerminal : public ::testing::TestWithParam<std::tuple<TermCase, Mode>> {};

TEST_P(WireOnTerminal, EveryScreenArrivesAsPut) {
    const TermCase tc = std::get<0>(GetParam());
    const Mode mode = std::get<1>(GetParam());
    if (!HaveTerminfo(tc.term)) GTEST_SKIP() << "no terminfo entry for " << tc.term;
    int err = 0;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    ASSERT_EQ(setupterm(tc.term, null, &err), OK) << tc.term;
    term::PairPlan plan{};
    const bool colours = mode.colours && tigetnum("colors") >= 8 && term::Capability("setaf") != nullptr;
    if (colours) term::PlanPairs(tigetnum("colors"), tigetnum("pairs"), &plan);
    const term::PairPlan* p = colours ? &plan : nullptr;

    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    static term::Wire wire;  // large: not on the stack
    wire.SetOutput(fds[1]);
    wire.Start(true, p, false);
    wire.SetSize(kRows, kCols);
    wire.SetOutputModes(mode.newlineIsCrLf, false, false);
    PtyTerminal vt(kRows, kCols, true);
    // Stops moved away from where the entry says they start, as tabs(1) can.
    vt.Feed("\033[3g\033[1;5H\033H");
    auto deliver = [&] {
        wire.Flush();
        std::string bytes;
        char buf[65536];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
        if (mode.newlineIsCrLf)
            for (size_t i = 0; (i = bytes.find('\n', i)) != std::string::npos; i += 2) bytes.insert(i, 1, '\r');
        vt.Feed(bytes);
    };

    static const uint8_t kChars[] = {' ', 0, 'A', 'b', '1', '2', ':', 0xC4, 0xB3, 0xDA, 0xDB, 0x01, 0xB0};
    std::mt19937 rng(20261222);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto look = [&](WireCell& c) {
        // The attributes the host gives: bold and blink in colour; without,
        // also reverse video and underline.
        const uint8_t allowed = colours ? term::kAttrBold | term::kAttrBlink
                                        : term::kAttrBold | term::kAttrBlink | term::kAttrReverse | term::kAttrUnderline;
        c.attrs = static_cast<uint8_t>(pick(16) & allowed);
        c.pair = term::kDefaultColors;
        if (colours && pick(5) != 0) c.pair = static_cast<short>(1 + pick(plan.pairsUsed - 1));
    };
    WireCell want[kRows][kCols];
    for (auto& row : want)
        for (WireCell& c : row) c = {' ', 0, term::kDefaultColors};
    wire.SetTabStops();
    wire.Clear();
    for (int frame = 0; frame < 200; ++frame) {
        for (int r = pick(5); r >= 0; --r) {
            const int y0 = pick(kRows), y1 = y0 + pick(kRows - y0), x0 = pick(kCols), x1 = x0 + pick(kCols - x0);
            WireCell brush{kChars[pick(sizeof kChars)], 0, 0};
            look(brush);
            const bool mixed = pick(2) == 0;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    want[y][x] = brush;
                    if (mixed) want[y][x].ch = kChars[pick(sizeof kChars)];
                }
        }
        for (int n = pick(20); n > 0; --n) {
            WireCell& c = want[pick(kRows)][pick(kCols)];
            c.ch = kChars[pick(sizeof kChars)];
            look(c);
        }
        if (pick(40) == 0) wire.Clear();
        for (int y = 0; y < kRows; ++y) wire.PutRow(y, want[y], kCols);
        const int cy = pick(kRows), cx = pick(kCols);
        wire.PlaceCursor(cy, cx);
        deliver();
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kCols; ++x) {
                const std::string why = Mismatch(vt.At(x + 1, y + 1), want[y][x], p);
                ASSERT_EQ(why, "") << "screen " << frame << ", row " << y + 1 << ", column " << x + 1 << "\n"
                                   << vt.Screen();
            }
        ASSERT_EQ(vt.CursorRow(), cy + 1) << "screen " << frame;
        ASSERT_EQ(vt.CursorColumn(), cx + 1) << "screen " << frame;
    }
    close(fds[0]);
    close(fds[1]);
    close(null);
}

std::string Name(const ::testing::TestParamInfo<std::tuple<TermCase, Mode>>& info) {
    const Mode m = std::get<1>(info.param);
    return TermName(std::get<0>(info.param)) + (m.colours ? "_colours" : "_plain") + (m.newlineIsCrLf ? "_onlcr" : "");
}

// A terminal that takes its bytes slowly, on an output left non-blocking:
// the screen still arrives whole.
TEST(WireOutput, WaitsWhileTheTerminalTakesNoMore) {
    if (!HaveTerminfo("xterm-256color")) GTEST_SKIP() << "no terminfo entry for xterm-256color";
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int err = 0;
    ASSERT_EQ(setupterm("xterm-256color", null, &err), OK);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    static term::Wire wire;
    wire.SetOutput(fds[1]);
    wire.Start(true, nullptr, false);
    wire.SetSize(kRows, kCols);
    wire.SetOutputModes(false, false, false);
    std::string got;
    std::thread reader([&] {
        const int in = fds[0];
        fcntl(in, F_SETFL, 0);
        char buf[512];
        for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;) {
            got.append(buf, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    WireCell want[kRows][kCols];
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kCols; ++x)
            want[y][x] = {static_cast<uint8_t>(0xB0 + (x + y) % 3), static_cast<uint8_t>((x / 3) % 2 ? term::kAttrBold : 0),
                          term::kDefaultColors};
    wire.Clear();
    for (int y = 0; y < kRows; ++y) wire.PutRow(y, want[y], kCols);
    wire.PlaceCursor(3, 4);
    wire.Flush();
    close(fds[1]);
    reader.join();
    close(fds[0]);
    close(null);
    ASSERT_GT(got.size(), 4096u);
    PtyTerminal vt(kRows, kCols, true);
    vt.Feed(got);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kCols; ++x)
            ASSERT_EQ(Mismatch(vt.At(x + 1, y + 1), want[y][x], nullptr), "") << "row " << y + 1 << ", column " << x + 1;
    EXPECT_EQ(vt.CursorRow(), 4);
    EXPECT_EQ(vt.CursorColumn(), 5);
}

// The rendition an ECMA-48 terminal has set, followed through SGR
// sequences, at each erase (EL, ECH, ED) in `bytes`: what an erase fills with.
struct Pen {
    bool blink = false, reverse = false, underline = false;
    int bg = -1;  // 256-colour index; -1 the terminal's own
};
struct EraseAt {
    char kind;  // 'K', 'X' or 'J'
    Pen pen;
};
std::vector<EraseAt> Erases(const std::string& bytes) {
    std::vector<EraseAt> out;
    Pen pen;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\033' || bytes[i + 1] != '[') continue;
        size_t end = i + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        if (end >= bytes.size()) break;
        const std::string params = bytes.substr(i + 2, end - i - 2);
        const char final = bytes[end];
        if (final == 'm') {
            std::vector<int> v;
            for (size_t at = 0;;) {
                const size_t semi = params.find(';', at);
                const std::string one = params.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
                v.push_back(one.empty() ? 0 : std::stoi(one));
                if (semi == std::string::npos) break;
                at = semi + 1;
            }
            for (size_t k = 0; k < v.size(); ++k) {
                const int n = v[k];
                if (n == 0) pen = Pen{};
                else if (n == 5) pen.blink = true;
                else if (n == 25) pen.blink = false;
                else if (n == 7) pen.reverse = true;
                else if (n == 27) pen.reverse = false;
                else if (n == 4) pen.underline = true;
                else if (n == 24) pen.underline = false;
                else if (n == 49) pen.bg = -1;
                else if (n >= 40 && n <= 47) pen.bg = n - 40;
                else if ((n == 38 || n == 48) && k + 2 < v.size() && v[k + 1] == 5) {
                    if (n == 48) pen.bg = v[k + 2];
                    k += 2;
                }
            }
        } else if (final == 'K' || final == 'X' || final == 'J') {
            out.push_back({final, pen});
        }
        i = end;
    }
    return out;
}

// Runs of blanks go out as an erase where that is shorter, in their own
// background and no attribute an erase would not give them; where an erase
// would fill with the terminal's own colours (no bce), a coloured run is
// written as blanks.
TEST(WireErase, RunsOfBlanksAreErasedInTheirBackgroundWhereTheTerminalCan) {
    struct Case {
        const char* term;
        bool erasesColour;  // bce
    };
    for (const Case tc : {Case{"xterm-256color", true}, Case{"linux", true}, Case{"screen-256color", false}}) {
        SCOPED_TRACE(tc.term);
        if (!HaveTerminfo(tc.term)) continue;
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        int err = 0;
        ASSERT_EQ(setupterm(tc.term, null, &err), OK);
        term::PairPlan plan{};
        term::PlanPairs(tigetnum("colors"), tigetnum("pairs"), &plan);
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        static term::Wire wire;
        wire.SetOutput(fds[1]);
        wire.Start(true, &plan, false);
        wire.SetSize(kRows, kCols);
        wire.SetOutputModes(false, false, false);
        PtyTerminal vt(kRows, kCols, true);
        auto deliver = [&] {
            wire.Flush();
            std::string bytes;
            char buf[65536];
            for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
            vt.Feed(bytes);
            return bytes;
        };
        const short blue = plan.pair[kWhite][kBlue], blinking = plan.pair[kYellow][kBlue];
        const short grey = plan.pair[kLightGray][kBlack];
        // Blinking text, a long run of blue blanks, a word, blue blanks to the
        // end of the row; a row of grey on black; three blanks between words.
        WireCell rows[3][kCols];
        for (WireCell& c : rows[0]) c = {' ', 0, blue};
        for (int x = 0; x < 4; ++x) rows[0][x] = {static_cast<uint8_t>("WARN"[x]), term::kAttrBlink | term::kAttrBold, blinking};
        for (int x = 40; x < 44; ++x) rows[0][x] = {static_cast<uint8_t>("word"[x - 40]), term::kAttrBold, blue};
        for (WireCell& c : rows[1]) c = {' ', 0, grey};
        for (WireCell& c : rows[2]) c = {'x', 0, blue};
        for (int x = 10; x < 13; ++x) rows[2][x] = {' ', 0, blue};
        wire.Clear();
        deliver();
        for (int y = 0; y < 3; ++y) wire.PutRow(y, rows[y], kCols);
        wire.PlaceCursor(5, 0);
        const std::string bytes = deliver();

        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < kCols; ++x)
                ASSERT_EQ(Mismatch(vt.At(x + 1, y + 1), rows[y][x], &plan), "") << "row " << y + 1 << ", column " << x + 1;
        const std::vector<EraseAt> erases = Erases(bytes);
        if (tc.erasesColour) {
            // Row 1: two runs, row 2: one; the three blanks of row 3 are written.
            EXPECT_EQ(erases.size(), 3u) << bytes;
            EXPECT_LT(bytes.size(), size_t{3 * kCols}) << "fewer bytes than the cells";
        } else {
            EXPECT_EQ(erases.size(), 0u) << "erased in the terminal's own colours: " << bytes;
        }
        for (const EraseAt& e : erases) {
            EXPECT_FALSE(e.pen.blink || e.pen.reverse || e.pen.underline) << e.kind << " " << bytes;
            EXPECT_TRUE(e.pen.bg == plan.bg[blue] || e.pen.bg == plan.bg[grey]) << e.kind << " in " << e.pen.bg;
        }

        // A whole screen of blue with a word on it, just cleared: cleared
        // again in blue, where the terminal erases in the colour set.
        static WireCell screen[kRows][kCols];
        for (auto& row : screen)
            for (WireCell& c : row) c = {' ', 0, blue};
        for (int x = 0; x < 4; ++x) screen[12][30 + x] = {static_cast<uint8_t>("word"[x]), 0, blue};
        wire.Clear();
        deliver();
        wire.ClearFor(screen, kRows, kCols);
        for (int y = 0; y < kRows; ++y) wire.PutRow(y, screen[y], kCols);
        wire.PlaceCursor(0, 0);
        const std::string full = deliver();
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kCols; ++x)
                ASSERT_EQ(Mismatch(vt.At(x + 1, y + 1), screen[y][x], &plan), "") << "row " << y + 1 << ", column " << x + 1;
        const std::vector<EraseAt> cleared = Erases(full);
        if (tc.erasesColour) {
            ASSERT_EQ(cleared.size(), 1u) << full;
            EXPECT_EQ(cleared[0].kind, 'J');
            EXPECT_EQ(cleared[0].pen.bg, plan.bg[blue]);
            EXPECT_LT(full.size(), 60u) << full;
        } else {
            EXPECT_TRUE(cleared.empty()) << full;
        }
        close(fds[0]);
        close(fds[1]);
        close(null);
        del_curterm(cur_term);  // the next terminal's entry is set up afresh
    }
}

// In a single-byte locale the line-drawing set is curses' own, set up only
// by a whole curses start: the end-to-end suites cover those terminals.
std::vector<TermCase> Utf8Terms() {
    std::vector<TermCase> v;
    for (const TermCase& t : kTerms)
        if (Utf8(t)) v.push_back(t);
    return v;
}

INSTANTIATE_TEST_SUITE_P(Terms, WireOnTerminal,
                         ::testing::Combine(::testing::ValuesIn(Utf8Terms()),
                                            ::testing::Values(Mode{true, false}, Mode{false, false}, Mode{true, true})),
                         Name);

}  // namespace
}  // namespace ds::e2e
