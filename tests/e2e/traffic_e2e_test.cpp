// What a step costs on the wire: a move between two entries whose every value
// differs, and a field edit, each against a full repaint of the same screen.
#include <gtest/gtest.h>

#include "e2e/traffic.h"
#include "support/fixtures.h"

namespace ds::e2e {
namespace {

class Traffic : public ::testing::TestWithParam<const char*> {};

TEST_P(Traffic, MoveAndEditSendOnlyWhatChanged) {
    const std::string term = GetParam();
    if (!HaveTerminfo(term)) GTEST_SKIP() << "no terminfo entry for " << term;
    ds::testing::Board board(ds::testing::Records(4));
    TrafficRun run({term.c_str(), "C.UTF-8"});
    run.Start(DS_DAYSTATS, board.dir.path(), 4);

    const uint64_t move = run.Keys(run.Key("kcuf1"));
    ASSERT_TRUE(run.AtEntry(2, 4)) << run.terminal().Screen();
    const uint64_t moveRepaint = run.FullRepaint();
    EXPECT_LT(move * 10, moveRepaint) << move << " bytes for a move, " << moveRepaint << " for a repaint";

    uint64_t edit = run.Keys("2");
    edit += run.Keys("12345");
    edit += run.Keys("\r");
    ASSERT_TRUE(run.AtEntry(2, 4)) << run.terminal().Screen();
    EXPECT_NE(run.terminal().Row(8).find("12345"), std::string::npos) << run.terminal().Screen();
    const uint64_t editRepaint = run.FullRepaint();
    EXPECT_LT(edit * 10, editRepaint) << edit << " bytes for an edit, " << editRepaint << " for a repaint";
}

INSTANTIATE_TEST_SUITE_P(Terms, Traffic, ::testing::Values("xterm-256color", "screen-256color", "linux"),
                         [](const auto& p) {
                             std::string n = p.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
}  // namespace ds::e2e
