// What a step costs on the wire, on every terminal of the end-to-end tests:
// the first screen, a move by Right and by ] between days that differ in
// every digit, and a field edit, each held to the bytes it took when these
// limits were set (docs/benchmarks.md has the figures and how they were
// measured). A full repaint afterwards must still bring back every cell.
#include <gtest/gtest.h>

#include <cstring>

#include "e2e/programs.h"
#include "e2e/terminals.h"
#include "e2e/traffic.h"
#include "support/fixtures.h"

namespace ds::e2e {
namespace {

struct Limits {
    const char* term;
    const char* locale;
    uint64_t first, right, bracket, edit;
};
// The measured figures with a margin of about 2 % (Right: its first move
// after start, as here; docs/benchmarks.md).
const Limits kLimits[] = {
    {"xterm-256color", "C.UTF-8", 3441, 381, 383, 110},
    {"screen-256color", "C.UTF-8", 3952, 371, 383, 98},
    {"linux", "C.UTF-8", 2867, 374, 372, 82},
    {"xterm", "C.UTF-8", 2897, 374, 372, 82},
    {"tmux-256color", "C.UTF-8", 3952, 371, 383, 98},
    {"vt100", "C.UTF-8", 3541, 372, 372, 92},
    {"xterm-256color", "C", 2880, 381, 383, 110},
    {"linux", "C", 2171, 374, 372, 82},
};

const Limits* LimitsFor(const TermCase& tc) {
    for (const Limits& l : kLimits)
        if (std::strcmp(l.term, tc.term) == 0 && std::strcmp(l.locale, tc.locale) == 0) return &l;
    return nullptr;
}

class Traffic : public OnEveryTerminal {};

TEST_P(Traffic, EachStepSendsNoMoreThanItsFigure) {
    const Limits* l = LimitsFor(GetParam());
    ASSERT_NE(l, nullptr) << "no limits for this terminal";
    const int count = 4;
    ds::testing::Board board(ds::testing::AlternatingDays(count));
    TrafficRun run(GetParam());
    const uint64_t first = run.Start(kDos, board.dir.path(), count);
    EXPECT_LE(first, l->first);

    const uint64_t right = run.Keys(run.Key("kcuf1"));
    ASSERT_TRUE(run.AtEntry(2, count)) << run.terminal().Screen();
    const uint64_t bracket = run.Keys("]");
    ASSERT_TRUE(run.AtEntry(3, count)) << run.terminal().Screen();
    EXPECT_LE(right, l->right);
    EXPECT_LE(bracket, l->bracket);

    uint64_t edit = run.Keys("2");
    edit += run.Keys("12345");
    edit += run.Keys("\r");
    ASSERT_TRUE(run.AtEntry(3, count)) << run.terminal().Screen();
    EXPECT_NE(run.terminal().Row(8).find("12345"), std::string::npos) << run.terminal().Screen();
    EXPECT_LE(edit, l->edit);
    run.FullRepaint();  // throws when a cell does not come back
}

INSTANTIATE_TEST_SUITE_P(Terms, Traffic, ::testing::ValuesIn(kTerms), [](const auto& p) { return TermName(p.param); });

}  // namespace
}  // namespace ds::e2e
