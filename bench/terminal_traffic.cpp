// Bytes the program sends its terminal per step, on a pseudo-terminal with
// libvterm, on a board whose consecutive days differ in every shown digit.
// Each step is measured in several runs of the program; the table gives the
// median and the spread of all the samples. A full repaint of the same screen
// is measured alongside. Exit status 2 when the program does not do what the
// keys ask; the limits on the figures are traffic_e2e_test's.
//
//   terminal_traffic [path/to/daystats] [--term=NAME [--locale=L]] [--runs=N] [--moves=N] [--dump]
//
// Without --term every terminal of the end-to-end tests is measured. --dump
// writes the bytes of the first screen, the first Right and ] and the field
// edit to stderr, escaped.
//
// Then, on the demo board, each screen a user meets (the first screen, a
// move, PgDn, an edit, every page of the help, the J and I prompts, the
// usage text) beside its anchor: what a bare ncursesw program (bare_screen)
// sends to paint the same visible screen, its blanks coloured like their
// neighbours, on the same terminal. Those are byte counts of one run: the
// same screens cost the same bytes every time.
//
//   terminal_traffic --screens [--term=NAME] [--dump]
#include <curses.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bare_cells.h"
#include "e2e/screen_reading.h"
#include "e2e/traffic.h"
#include "support/fixtures.h"
#include "data/demo_board.h"

using ds::e2e::TermCase;
using ds::e2e::TrafficRun;

namespace {

struct Step {
    const char* name;
    std::vector<uint64_t> samples;
};

uint64_t Median(std::vector<uint64_t> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Print(const Step& s) {
    auto [lo, hi] = std::minmax_element(s.samples.begin(), s.samples.end());
    std::printf("| %-30s | %7llu | %7llu | %7llu | %7zu |\n", s.name, static_cast<unsigned long long>(Median(s.samples)),
                static_cast<unsigned long long>(*lo), static_cast<unsigned long long>(*hi), s.samples.size());
}

// The bytes as C escapes, for seeing where they go.
void Dump(const char* what, const std::string& bytes) {
    std::fprintf(stderr, "--- %s, %zu bytes\n", what, bytes.size());
    for (unsigned char c : bytes) {
        if (c == 27) std::fputs("\n\\e", stderr);
        else if (c < 32 || c >= 127) std::fprintf(stderr, "\\x%02x", c);
        else std::fputc(c, stderr);
    }
    std::fputs("\n", stderr);
}

struct Options {
    std::string exe = DS_DAYSTATS;
    std::string bare = DS_BARE_SCREEN;
    int runs = 5, moves = 5;
    bool dump = false, screens = false;
};

// ---- the screens beside the anchor ----------------------------------------

using ds::e2e::LaunchOptions;
using ds::e2e::Millis;
using ds::e2e::PtyTerminal;

constexpr Millis kQuiet{150}, kWait{5000};

// The visible screen `t` shows, as the bare program's cells. A blank shows
// only its background: each run of blanks on one background takes the
// foreground of the character after it on that background (else before it,
// else light grey), or the other way round with `before`, so that it costs
// no change of colour, and the anchor does not depend on what cannot be seen.
bench::BareScreen Visible(const PtyTerminal& t, bool before) {
    bench::BareScreen s{};
    auto colour = [](const ds::e2e::CellColor& c) {
        return static_cast<int16_t>(c.isDefault || !c.indexed ? -1 : c.index);
    };
    for (int y = 0; y < bench::kBareRows; ++y) {
        for (int x = 0; x < bench::kBareCols; ++x) {
            const ds::e2e::Cell c = t.At(x + 1, y + 1);
            s.cells[y][x] = {static_cast<uint32_t>(c.ch), colour(c.fg), colour(c.bg), static_cast<uint8_t>(c.blink),
                             static_cast<uint8_t>(c.bold), {}};
        }
        bench::BareCell* row = s.cells[y];
        auto blank = [&](int x) { return row[x].glyph == U' ' && row[x].blink == 0; };
        for (int x = 0; x < bench::kBareCols;) {
            if (!blank(x)) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < bench::kBareCols && blank(end) && row[end].bg == row[x].bg) ++end;
            const bench::BareCell* after = end < bench::kBareCols && row[end].bg == row[x].bg ? &row[end] : nullptr;
            const bench::BareCell* prior = x > 0 && row[x - 1].bg == row[x].bg ? &row[x - 1] : nullptr;
            const bench::BareCell* like = before ? (prior ? prior : after) : (after ? after : prior);
            const int16_t fg = like ? like->fg : 7;
            const uint8_t bold = like ? like->bold : 0;
            for (int i = x; i < end; ++i) {
                row[i].fg = fg;
                row[i].bold = bold;
            }
            x = end;
        }
    }
    s.cursorX = t.CursorColumn() - 1;
    s.cursorY = t.CursorRow() - 1;
    return s;
}

// The bytes the bare program sends up to the painted screen: everything
// (its set-up included; the fewer of the two ways of colouring blanks), and
// its set-up alone (the same run on a blank screen).
struct AnchorBytes {
    uint64_t all, setUp;
};

uint64_t BareRun(const Options& o, const TermCase& tc, const bench::BareScreen& s) {
    ds::testing::TempDir scratch;
    const std::string file = scratch.File("cells");
    std::vector<uint8_t> bytes(sizeof s);
    std::memcpy(bytes.data(), &s, sizeof s);
    ds::testing::WriteBytes(file, bytes);
    PtyTerminal t(bench::kBareRows, bench::kBareCols, ds::e2e::Utf8(tc));
    LaunchOptions l;
    l.program = o.bare;
    l.args = {file};
    l.term = tc.term;
    l.locale = tc.locale;
    t.Start(l);
    if (!t.WaitQuiet(kQuiet, kWait)) throw std::runtime_error("the bare program did not settle");
    const uint64_t n = t.Transcript().size();
    if (o.dump) Dump("the anchor's", t.Transcript());
    t.Send("q");
    t.WaitExit(kWait);
    return n;
}

AnchorBytes Anchor(const Options& o, const TermCase& tc, const PtyTerminal& shown) {
    bench::BareScreen blank{};
    for (auto& row : blank.cells)
        for (bench::BareCell& c : row) c = {U' ', -1, -1, 0, 0, {}};
    return {std::min(BareRun(o, tc, Visible(shown, false)), BareRun(o, tc, Visible(shown, true))),
            BareRun(o, tc, blank)};
}

struct Shown {
    std::string name;
    uint64_t bytes;
    AnchorBytes anchor;
};

void Table(const TermCase& tc, const std::vector<Shown>& rows) {
    std::printf("TERM=%s LANG=%s: the screens beside the anchor (bytes of one run; exact)\n\n", tc.term, tc.locale);
    std::printf("| %-26s | %8s | %8s | %8s | %s\n", "screen", "daystats", "anchor", "set-up", "");
    std::printf("|%s|%s|%s|%s|--|\n", std::string(28, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str());
    for (const Shown& r : rows)
        std::printf("| %-26s | %8llu | %8llu | %8llu | %s\n", r.name.c_str(), static_cast<unsigned long long>(r.bytes),
                    static_cast<unsigned long long>(r.anchor.all), static_cast<unsigned long long>(r.anchor.setUp),
                    r.bytes <= r.anchor.all ? "within" : "OVER");
    std::printf("\n");
}

// Every screen of the list on one terminal; false when the program did not
// do what the keys ask, or a screen costs more than its anchor.
bool MeasureScreens(const TermCase& tc, const Options& o) {
    ds::testing::TempDir root;
    std::string error;
    if (!ds::demo::WriteDemoBoard(root.path(), &error)) throw std::runtime_error(error);
    std::vector<Shown> rows;
    PtyTerminal t(25, 80, ds::e2e::Utf8(tc));
    LaunchOptions l;
    l.program = o.exe;
    l.args = {"BOARD"};
    l.cwd = root.path();
    l.term = tc.term;
    l.locale = tc.locale;
    t.Start(l);
    const int days = ds::demo::kDemoDays;
    if (!t.WaitFor([&] { return ds::e2e::AtEntry(t, 1, days); }, kWait) || !t.WaitQuiet(kQuiet, kWait)) {
        std::fprintf(stderr, "no first screen:\n%s\n", t.Screen().c_str());
        return false;
    }
    rows.push_back({"first screen", t.Transcript().size(), Anchor(o, tc, t)});
    auto step = [&](const std::string& name, const std::string& keys, const std::function<bool()>& done) {
        t.Pump();
        const uint64_t mark = t.Mark();
        t.Send(keys);
        if (!t.WaitFor(done, kWait) || !t.WaitQuiet(kQuiet, kWait)) {
            std::fprintf(stderr, "%s: not the screen expected:\n%s\n", name.c_str(), t.Screen().c_str());
            return false;
        }
        if (o.dump) Dump(name.c_str(), t.Transcript().substr(mark));
        rows.push_back({name, t.BytesSince(mark), Anchor(o, tc, t)});
        return true;
    };
    auto at = [&](int n) { return [&t, n] { return ds::e2e::AtEntry(t, n, ds::demo::kDemoDays); }; };
    const std::string right = ds::e2e::Terminfo(tc.term, "kcuf1"), pgdn = ds::e2e::Terminfo(tc.term, "knp");
    if (!step("move Right", right, at(2))) return false;
    if (!step("End", ds::e2e::Terminfo(tc.term, "kend"), at(days))) return false;
    if (!step("PgDn", pgdn, at(days - 10))) return false;
    {
        // The box, the digits as typed, the day written back.
        t.Pump();
        const uint64_t mark = t.Mark();
        t.Send("2");
        bool ok = t.WaitFor([&] { return t.CursorRow() == 8; }, kWait) && t.WaitQuiet(kQuiet, kWait);
        t.Send("12345");
        ok = ok && t.WaitQuiet(kQuiet, kWait);
        t.Send("\r");
        ok = ok && t.WaitFor([&] { return at(days - 10)() && t.Row(8).find("12345") != std::string::npos; }, kWait) &&
             t.WaitQuiet(kQuiet, kWait);
        if (!ok) {
            std::fprintf(stderr, "the field edit did not come back:\n%s\n", t.Screen().c_str());
            return false;
        }
        rows.push_back({"field edit (2, 12345, Enter)", t.BytesSince(mark), Anchor(o, tc, t)});
    }
    const std::string f1 = ds::e2e::Terminfo(tc.term, "kf1");
    std::string keys = f1;
    for (int page = 1; page <= 20; ++page) {
        const std::string name = "help page " + std::to_string(page);
        if (!step(name, keys, [&] { return t.Contains("PAUSE") || ds::e2e::AtEntry(t, days - 10, days); })) return false;
        if (!t.Contains("PAUSE")) {
            rows.pop_back();  // back on the record screen: the help has ended
            break;
        }
        keys = "\r";
    }
    if (!step("J prompt", "j", [&] { return t.Contains("Date [MM/DD/YY]"); })) return false;
    t.Send("311299");
    if (!t.WaitFor(at(days - 10), kWait)) return false;
    if (!step("I prompt", "i", [&] { return t.Contains("Date [MM/DD/YY]"); })) return false;
    t.Send("311299");
    if (!t.WaitFor(at(days - 10), kWait) && !t.WaitFor([&] { return ds::e2e::ShownEntry(t).second == days + 1; }, kWait))
        return false;
    t.Send("q");
    t.WaitExit(kWait);

    // The usage text: every byte up to the clear that ends the run.
    PtyTerminal u(25, 80, ds::e2e::Utf8(tc));
    l.args = {};
    u.Start(l);
    u.WaitExit(kWait);
    const std::string all = u.Transcript();
    const std::string rmcup = ds::e2e::Terminfo(tc.term, "rmcup"), clear = ds::e2e::Terminfo(tc.term, "clear");
    size_t end = rmcup.empty() ? all.size() : all.rfind(rmcup);
    if (end == std::string::npos) end = all.size();
    if (size_t cleared = all.rfind(clear, end); !clear.empty() && cleared != std::string::npos) end = cleared;
    PtyTerminal replay(25, 80, ds::e2e::Utf8(tc));
    replay.Feed(all.substr(0, end));
    if (o.dump) Dump("usage text", all.substr(0, end));
    if (!replay.Contains("Path to CONFIG.MV")) {
        std::fprintf(stderr, "no usage text:\n%s\n", replay.Screen().c_str());
        return false;
    }
    rows.push_back({"usage text", end, Anchor(o, tc, replay)});

    Table(tc, rows);
    bool within = true;
    for (const Shown& r : rows) within = within && r.bytes <= r.anchor.all;
    return within;
}

// Every step of one terminal; false when the program did not do what the keys ask.
bool Measure(const TermCase& tc, const Options& o) {
    const int count = 2 * o.moves + 2;
    const auto records = ds::testing::AlternatingDays(count);
    Step first{"first screen", {}}, repaint{"full repaint", {}}, right{"move Right", {}}, bracket{"move ]", {}},
        edit{"field edit (2, 12345, Enter)", {}}, firstAndMove{"first screen and a Right", {}};
    for (int run = 0; run < o.runs; ++run) {
        ds::testing::Board board(records);
        TrafficRun t(tc);
        const uint64_t start = t.Start(o.exe, board.dir.path(), count);
        first.samples.push_back(start);
        if (o.dump && run == 0) Dump("first screen", t.terminal().Transcript());
        int at = 1;
        auto move = [&](const std::string& key, Step& step, const char* what) {
            const uint64_t mark = t.terminal().Mark();
            const uint64_t b = t.Keys(key);
            if (o.dump && run == 0 && at <= 2) Dump(what, t.terminal().Transcript().substr(mark));
            ++at;
            step.samples.push_back(b);
            return t.AtEntry(at, count);
        };
        for (int i = 0; i < o.moves; ++i) {
            if (!move(t.Key("kcuf1"), right, "move Right")) return false;
            if (i == 0) firstAndMove.samples.push_back(start + right.samples.back());
            if (!move("]", bracket, "move ]")) return false;
        }
        repaint.samples.push_back(t.FullRepaint());
        const uint64_t editMark = t.terminal().Mark();
        uint64_t e = t.Keys("2");
        e += t.Keys("12345");
        e += t.Keys("\r");
        if (!t.AtEntry(at, count) || t.terminal().Row(8).find("12345") == std::string::npos) {
            std::fprintf(stderr, "the field edit did not come back to the record screen:\n%s\n",
                         t.terminal().Screen().c_str());
            return false;
        }
        edit.samples.push_back(e);
        if (o.dump && run == 0) Dump("field edit", t.terminal().Transcript().substr(editMark));
        t.Keys("q");
    }
    std::printf("TERM=%s LANG=%s, %d runs of %d moves each way\n\n", tc.term, tc.locale, o.runs, o.moves);
    std::printf("| %-30s | %7s | %7s | %7s | %7s |\n", "step", "median", "min", "max", "samples");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(32, '-').c_str(), std::string(9, '-').c_str(),
                std::string(9, '-').c_str(), std::string(9, '-').c_str(), std::string(9, '-').c_str());
    for (const Step* s : {&first, &repaint, &right, &bracket, &edit, &firstAndMove}) Print(*s);
    const uint64_t fm = Median(firstAndMove.samples);
    std::printf("first screen and a Right at 9600 baud (10 bits a byte): %.2f s\n\n", static_cast<double>(fm) / 960.0);
    return true;
}

}  // namespace

int Run(int argc, char** argv) {
    Options o;
    std::string term, locale = "C.UTF-8";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--term=", 7) == 0) term = argv[i] + 7;
        else if (std::strncmp(argv[i], "--locale=", 9) == 0) locale = argv[i] + 9;
        else if (std::strcmp(argv[i], "--dump") == 0) o.dump = true;
        else if (std::strcmp(argv[i], "--screens") == 0) o.screens = true;
        else if (std::strncmp(argv[i], "--runs=", 7) == 0) o.runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--moves=", 8) == 0) o.moves = std::max(1, std::atoi(argv[i] + 8));
        else o.exe = argv[i];
    }
    utsname u;
    uname(&u);
    std::printf("program %s, %s, %s %s %s\n\n", o.exe.c_str(), curses_version(), u.sysname, u.release, u.machine);
    std::vector<TermCase> terms;
    if (!term.empty()) terms.push_back({term.c_str(), locale.c_str()});
    else terms.assign(std::begin(ds::e2e::kTerms), std::end(ds::e2e::kTerms));
    for (const TermCase& tc : terms) {
        if (!ds::e2e::HaveTerminfo(tc.term)) {
            std::printf("TERM=%s: no terminfo entry, skipped\n\n", tc.term);
            continue;
        }
        if (o.screens ? !MeasureScreens(tc, o) : !Measure(tc, o)) return 2;
    }
    return 0;
}

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "terminal_traffic: %s\n", e.what());
        return 2;
    }
}
