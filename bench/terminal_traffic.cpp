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
// writes the bytes of the first Right and the first ] to stderr, escaped.
#include <curses.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/traffic.h"
#include "support/fixtures.h"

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
    int runs = 5, moves = 5;
    bool dump = false;
};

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
        uint64_t e = t.Keys("2");
        e += t.Keys("12345");
        e += t.Keys("\r");
        if (!t.AtEntry(at, count) || t.terminal().Row(8).find("12345") == std::string::npos) {
            std::fprintf(stderr, "the field edit did not come back to the record screen:\n%s\n",
                         t.terminal().Screen().c_str());
            return false;
        }
        edit.samples.push_back(e);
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

int main(int argc, char** argv) {
    Options o;
    std::string term, locale = "C.UTF-8";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--term=", 7) == 0) term = argv[i] + 7;
        else if (std::strncmp(argv[i], "--locale=", 9) == 0) locale = argv[i] + 9;
        else if (std::strcmp(argv[i], "--dump") == 0) o.dump = true;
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
        if (!Measure(tc, o)) return 2;
    }
    return 0;
}
