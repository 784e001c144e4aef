// Time from starting daystats to its complete first screen, beside a bare
// ncursesw program (bare_screen) that paints exactly the same cells, both on
// a pseudo-terminal (TERM=xterm-256color, UTF-8), started alternately in the
// same run. For each program: wall time to the last cell and the cursor in
// place, and the CPU time of the whole run (start, first screen, a key, end).
//
//   startup_time [--runs=N] [path/to/daystats path/to/bare_screen]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bare_cells.h"
#include "e2e/pty_terminal.h"
#include "runtime/console.h"
#include "hosts/posix/terminal_maps.h"
#include "hosts/script/script_host.h"
#include "support/fixtures.h"

using ds::e2e::LaunchOptions;
using ds::e2e::Millis;
using ds::e2e::PtyTerminal;

namespace {

// Each wait gets this limit separately, so one run can use it more than once; in RunOnce a wait
// that expires throws and ends the benchmark.
constexpr Millis kWait{10000};

// The first screen as the screen model has it, in the terminal's terms.
bench::BareScreen ModelScreen(const std::string& boardDir) {
    ds::ScriptHost host;
    host.SetKeys("q");
    ds::ScreenModel first{};
    // The hook fills `first` while RunSession runs, just before the q is taken, so the copy is the
    // finished first screen and not what quitting leaves behind.
    host.BeforeKey(0, [&] { first = ds::Screen(); });
    ds::RunSession(ds::kDosProfile, boardDir, host);
    bench::BareScreen s{};
    for (int y = 0; y < bench::kBareRows; ++y)
        for (int x = 0; x < bench::kBareCols; ++x) {
            const ds::Cell c = first.cells[y][x];
            // The colour depth has to match the 256-colour terminal both programs run on. Bright
            // colours then have numbers of their own, so the bold flag below stays 0.
            ds::term::TermColor t =
                ds::term::VgaToTerm(ds::Foreground(c.attr), ds::Background(c.attr), ds::term::ColorDepth::Colors256);
            s.cells[y][x] = {static_cast<uint32_t>(ds::Cp437Glyph(c.ch)), t.fg, t.bg,
                             static_cast<uint8_t>(ds::Blinking(c.attr)), 0, {}};
        }
    // The model counts the cursor from 1 and BareScreen from 0: column 1 becomes 0.
    s.cursorX = first.curX - 1;
    s.cursorY = first.curY - 1;
    return s;
}

struct Sample {
    double wallMs, cpuMs;
};

// The total covers only children that have ended and been waited for, so a run's share appears
// after its exit. For example, 1 s and 250000 us give 1250 ms.
double CpuMsOfChildren() {
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
            static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3);
}

struct Shown {
    std::string text;
    int col, row;
};

// One start to the complete first screen; `expect` empty: learn it (output quiet).
Sample RunOnce(const LaunchOptions& o, Shown* expect) {
    PtyTerminal t;
    const double cpu0 = CpuMsOfChildren();
    const auto start = std::chrono::steady_clock::now();
    t.Start(o);
    bool ok;
    // Learning includes the 300 ms of quiet in the wall time, so a sample taken this way is no
    // measure of start-up.
    if (expect->text.empty()) {
        ok = t.WaitForText("Your Choice:", kWait) && t.WaitQuiet(Millis(300), kWait);
        *expect = {t.Screen(), t.CursorColumn(), t.CursorRow()};
    } else {
        // The cursor alone is not enough, as it may be in place before the last cell; the text is
        // compared once the position matches.
        ok = t.WaitFor([&] { return t.CursorColumn() == expect->col && t.CursorRow() == expect->row &&
                                    t.Screen() == expect->text; },
                       kWait);
    }
    // The clock is read before the key is sent, so ending the program counts towards the CPU time
    // but not the wall time.
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!ok) throw std::runtime_error(o.program + " did not reach the first screen:\n" + t.Screen());
    t.Send("q");
    if (!t.WaitExit(kWait)) throw std::runtime_error(o.program + " did not end");
    return {wall, CpuMsOfChildren() - cpu0};
}

struct Stats {
    double median, min, max;
};
// Takes a copy, so the caller's samples keep their run order. The vector must not be empty; with
// an even count the upper middle value is the median, such as the third of four.
Stats Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

void Line(const char* what, const std::vector<double>& v, const char* unit) {
    Stats s = Of(v);
    std::printf("| %-34s | %8.3f | %8.3f | %8.3f | %s\n", what, s.median, s.min, s.max, unit);
}

}  // namespace

static int Measure(int argc, char** argv) {
    int runs = 101;
    std::vector<std::string> exes;
    for (int i = 1; i < argc; ++i) {
        // Text that is not a number reads as 0 and so becomes 5, which also keeps the sample
        // vectors from being empty.
        if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::max(5, std::atoi(argv[i] + 7));
        else exes.push_back(argv[i]);
    }
    if (exes.empty()) exes = {DS_DAYSTATS, DS_BARE_SCREEN};
    if (exes.size() != 2) {
        std::fprintf(stderr, "usage: %s [--runs=N] [DAYSTATS BARE_SCREEN]\n", argv[0]);
        return 2;
    }
    ds::testing::Board board(ds::testing::Records(3));
    const bench::BareScreen cells = ModelScreen(board.dir.path());
    ds::testing::TempDir scratch;
    const std::string cellsFile = scratch.File("cells");
    // The raw struct is the file format: bare_screen reads sizeof(BareScreen) bytes at every start
    // and exits with 2 on fewer. Both programs must be built with the same bare_cells.h, and the
    // file must last until the final run.
    std::vector<uint8_t> bytes(sizeof cells);
    std::memcpy(bytes.data(), &cells, sizeof cells);
    ds::testing::WriteBytes(cellsFile, bytes);

    LaunchOptions program, bare;
    program.program = exes[0];
    program.args = {board.dir.path()};
    bare.program = exes[1];
    bare.args = {cellsFile};

    // Both must show the same screen; the first run of each also warms the caches.
    Shown shown, bareShown;
    RunOnce(program, &shown);
    RunOnce(bare, &bareShown);
    if (shown.text != bareShown.text || shown.col != bareShown.col || shown.row != bareShown.row) {
        std::fprintf(stderr, "the bare program shows another screen:\n%s\n---\n%s\n", shown.text.c_str(),
                     bareShown.text.c_str());
        return 1;
    }
    std::vector<double> pw, pc, bw, bc, rw, rc;
    for (int i = 0; i < runs; ++i) {
        Sample p = RunOnce(program, &shown);
        // Waits for the screen learned from daystats, so both programs are timed to the same
        // target; the check above showed that the bare program reaches it.
        Sample b = RunOnce(bare, &shown);
        pw.push_back(p.wallMs);
        pc.push_back(p.cpuMs);
        bw.push_back(b.wallMs);
        bc.push_back(b.cpuMs);
        // Ratios are taken within a pair, so a slow spell of the machine tends to touch both
        // sides. Their median can differ from the ratio of the medians: 6/4, 9/3 and 10/5 give 2,
        // while 9/4 is 2.25.
        rw.push_back(p.wallMs / b.wallMs);
        rc.push_back(p.cpuMs / b.cpuMs);
    }
    std::printf("%d runs of each, alternating; TERM=xterm-256color LANG=C.UTF-8\n\n", runs);
    std::printf("| %-34s | %8s | %8s | %8s |\n", "", "median", "min", "max");
    std::printf("|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str());
    Line("daystats: to the first screen", pw, "ms");
    Line("bare ncursesw: to the same screen", bw, "ms");
    Line("ratio, run by run", rw, "");
    Line("daystats: CPU time of a run", pc, "ms");
    Line("bare ncursesw: CPU time of a run", bc, "ms");
    Line("CPU ratio, run by run", rc, "");
    return 0;
}

int main(int argc, char** argv) {
    try {
        return Measure(argc, argv);
    } catch (const std::exception& e) {
        // A timeout thrown by RunOnce ends here with status 2, as wrong usage does; 1 is left for
        // screens that differ.
        std::fprintf(stderr, "startup_time: %s\n", e.what());
        return 2;
    }
}
