// How long from the start of the program to its first screen: the native
// executable on a pseudo-terminal, and daystats.exe under wine beside it.
//   first_screen_time NATIVE_EXE WINDOWS_EXE [runs]
// WINEPREFIX must name a prefix already made (wineboot -i).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/pty_terminal.h"
#include "support/fixtures.h"

using ds::e2e::LaunchOptions;
using ds::e2e::Millis;
using ds::e2e::PtyTerminal;

namespace {

// Makes two boards with the same three history records, one per executable, and times each start
// until the prompt shows on the emulated screen. After one separate wine start, main alternates
// native and wine runs, so a change in the machine's load touches both series, and Report prints
// their spread. A run that times out counts as -1 and makes main return 1 with no figures; bad
// usage or a missing WINEPREFIX returns 2. WinPath gives wine's view of a Unix path: /tmp/b
// becomes Z:\tmp\b.
std::string WinPath(std::string p) {
    for (char& c : p)
        if (c == '/') c = '\\';
    return "Z:" + p;
}

// Milliseconds to "Your Choice:" on the screen, or -1.
double TimeOne(const LaunchOptions& o) {
    PtyTerminal t;
    auto start = std::chrono::steady_clock::now();
    t.Start(o);
    if (!t.WaitForText("Your Choice:", Millis(120000))) return -1;
    // Taken before the program is told to quit, so its shutdown is not counted.
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    t.Send("q");
    t.WaitExit(Millis(10000));
    return ms;
}

// Sorts its own copy, so the caller's order is kept. With an even count the median is the upper of
// the middle two: for 4 runs, index 2.
void Report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-28s runs %zu  min %7.1f ms  median %7.1f ms  max %7.1f ms\n", what, v.size(), v.front(),
                v[v.size() / 2], v.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s NATIVE_EXE WINDOWS_EXE [runs]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr) {
        std::fprintf(stderr, "WINEPREFIX is not set\n");
        return 2;
    }
    std::vector<ds::HistoryRecord> records = ds::testing::Records(3);
    ds::testing::TempDir unixBoard, winBoard;
    ds::testing::WriteBytes(unixBoard.File("CONFIG.MV"), ds::testing::ConfigBytes(unixBoard.path(), "Merovale BBS", "Sysop"));
    ds::testing::WriteBytes(unixBoard.File("HISTORY.DAT"), ds::testing::HistoryBytes(records));
    // The configuration holds the board's own directory, so this copy needs the path in the form a
    // Windows program can open.
    ds::testing::WriteBytes(winBoard.File("CONFIG.MV"),
                            ds::testing::ConfigBytes(WinPath(winBoard.path()), "Merovale BBS", "Sysop"));
    ds::testing::WriteBytes(winBoard.File("HISTORY.DAT"), ds::testing::HistoryBytes(records));

    LaunchOptions native;
    native.program = argv[1];
    native.args = {unixBoard.path()};
    LaunchOptions wine;
    wine.program = "/usr/bin/wine";
    wine.args = {argv[2], WinPath(winBoard.path())};
    wine.env["WINEPREFIX"] = prefix;
    wine.env["WINEDEBUG"] = "-all";

    std::vector<double> n, w;
    // Kept out of w, because a first start may also have to bring up wine's server, which would
    // stretch the maximum.
    double first = TimeOne(wine);  // the first start in the prefix
    for (int i = 0; i < runs; ++i) {
        n.push_back(TimeOne(native));
        w.push_back(TimeOne(wine));
    }
    // Comparing doubles exactly works here, since TimeOne returns the literal -1 on a timeout.
    if (first < 0 || std::find(n.begin(), n.end(), -1.0) != n.end() || std::find(w.begin(), w.end(), -1.0) != w.end()) {
        std::fprintf(stderr, "a run did not reach its first screen\n");
        return 1;
    }
    std::printf("%-28s %7.1f ms\n", "wine, first start in prefix", first);
    Report("native daystats", n);
    Report("daystats.exe under wine", w);
    return 0;
}
