// Bytes the program sends its terminal per step, each beside the bytes of a
// full repaint of the same screen, measured in the same run through a
// pseudo-terminal with libvterm. Exit status 1 when a move between two
// entries costs a tenth of a full repaint or more.
//
//   terminal_traffic [path/to/daystats] [--term=NAME] [--moves=N] [--dump]
//
// --dump writes the bytes of the first move to stderr, escaped.
#include <curses.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/traffic.h"
#include "support/fixtures.h"

using ds::e2e::TrafficRun;

namespace {

struct Row {
    std::string step;
    uint64_t bytes;
    uint64_t repaint;
};

void Print(const Row& r) {
    std::printf("| %-34s | %8llu | %8llu | %6.3f |\n", r.step.c_str(), static_cast<unsigned long long>(r.bytes),
                static_cast<unsigned long long>(r.repaint), static_cast<double>(r.bytes) / static_cast<double>(r.repaint));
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

}  // namespace

int main(int argc, char** argv) {
    std::string exe = DS_DAYSTATS, term = "xterm-256color";
    int moves = 10;
    bool dump = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--term=", 7) == 0) term = argv[i] + 7;
        else if (std::strcmp(argv[i], "--dump") == 0) dump = true;
        else if (std::strncmp(argv[i], "--moves=", 8) == 0) moves = std::max(1, std::atoi(argv[i] + 8));
        else exe = argv[i];
    }
    const int count = moves + 20;
    auto records = ds::testing::Records(count);
    ds::testing::Board board(records);

    utsname u;
    uname(&u);
    std::printf("program %s, TERM=%s, %s, %s %s %s\n\n", exe.c_str(), term.c_str(), curses_version(), u.sysname,
                u.release, u.machine);
    std::printf("| %-34s | %8s | %8s | %6s |\n", "step", "bytes", "repaint", "ratio");
    std::printf("|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(8, '-').c_str());

    TrafficRun run(term);
    const uint64_t first = run.Start(exe, board.dir.path(), count);
    Print({"first screen", first, run.FullRepaint()});

    std::vector<Row> moveRows;
    const std::string right = run.Key("kcuf1");
    for (int i = 0; i < moves; ++i) {
        const uint64_t mark = run.terminal().Mark();
        uint64_t b = run.Keys(right);
        if (dump && i == 0) Dump("move Right", run.terminal().Transcript().substr(mark));
        if (!run.AtEntry(i + 2, count)) {
            std::fprintf(stderr, "Right did not reach entry %d:\n%s\n", i + 2, run.terminal().Screen().c_str());
            return 2;
        }
        moveRows.push_back({"move Right to entry " + std::to_string(i + 2), b, run.FullRepaint()});
    }
    double worst = 0;
    uint64_t sum = 0, sumRepaint = 0;
    for (const Row& r : moveRows) {
        worst = std::max(worst, static_cast<double>(r.bytes) / static_cast<double>(r.repaint));
        sum += r.bytes;
        sumRepaint += r.repaint;
    }
    auto minmax = std::minmax_element(moveRows.begin(), moveRows.end(),
                                      [](const Row& a, const Row& b) { return a.bytes < b.bytes; });
    Print({"move Right, fewest bytes", minmax.first->bytes, minmax.first->repaint});
    Print({"move Right, most bytes", minmax.second->bytes, minmax.second->repaint});
    Print({"move Right, mean of " + std::to_string(moves), sum / moveRows.size(), sumRepaint / moveRows.size()});

    // A field edit: the Calls key, a number, Enter.
    const int index = moves;  // entry moves + 1 is on screen
    uint64_t key = run.Keys("2");
    uint64_t number = run.Keys("12345");
    uint64_t enter = run.Keys("\r");
    if (!run.AtEntry(index + 1, count) || ds::testing::ReadBytes(board.history()).size() != records.size() * ds::kHistoryRecordSize) {
        std::fprintf(stderr, "the field edit did not come back to the record screen:\n%s\n",
                     run.terminal().Screen().c_str());
        return 2;
    }
    ds::HistoryRecord written;
    auto bytes = ds::testing::ReadBytes(board.history());
    std::memcpy(&written, bytes.data() + static_cast<size_t>(index) * ds::kHistoryRecordSize, sizeof written);
    if (written.Calls != 12345) {
        std::fprintf(stderr, "the field edit did not reach the file (Calls %u)\n", written.Calls);
        return 2;
    }
    const uint64_t repaint = run.FullRepaint();
    Print({"field edit: key 2", key, repaint});
    Print({"field edit: typing 12345", number, repaint});
    Print({"field edit: Enter", enter, repaint});
    Print({"field edit: whole", key + number + enter, repaint});

    run.Keys("q");
    std::printf("\nworst move / full repaint: %.3f (limit 0.100)\n", worst);
    return worst < 0.1 ? 0 : 1;
}
