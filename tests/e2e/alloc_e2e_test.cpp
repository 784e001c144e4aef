// Heap allocations of the whole process, ncurses and the C library with it:
// daystats on a pseudo-terminal with a counting allocator in front of the C
// library's (alloc_counter.so, through LD_PRELOAD). Start-up allocates; from
// the first key read on, the count must not grow with the number of keys.
// (alloc_test counts the program's own operator new in-process.)
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "e2e/program.h"
#include "e2e/programs.h"
#include "e2e/pty_terminal.h"
#include "support/fixtures.h"

namespace ds::e2e {
namespace {

struct Counts {
    long total = -1, beforeKey = -1, keyReads = -1;
    long afterFirstKey() const { return total - beforeKey; }
};

// Navigation, field edits with typed numbers, Enter and keys the screen does
// not know, as the terminal sends them: at least `bytes` of them.
std::string Keys(const std::string& term, size_t bytes) {
    const std::string moves[] = {Terminfo(term, "kcuf1"), Terminfo(term, "kcub1"), Terminfo(term, "kcuu1"),
                                 Terminfo(term, "kcud1"), Terminfo(term, "kpp"),   Terminfo(term, "knp"),
                                 Terminfo(term, "khome"), Terminfo(term, "kend"),  "]", "[", "\r", "X"};
    const std::string edits[] = {"2123\r", "0-5\r", "`2147483647\r", "/70000\r", "~$1F\r"};
    std::string keys;
    uint32_t seed = 12345;
    while (keys.size() < bytes) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t pick = (seed >> 16) % 17;
        keys += pick < 12 ? moves[pick] : edits[pick - 12];
    }
    return keys;
}

Counts CountedRun(const std::string& keys) {
    const int count = 40;
    ds::testing::Board board(ds::testing::Records(count));
    const std::string report = board.dir.File("allocations");
    Program p;
    PtyTerminal& t = p.t;
    p.Start(kDos, {board.dir.path()}, {{"LD_PRELOAD", DS_ALLOC_COUNTER}, {"DS_ALLOC_REPORT", report}});
    EXPECT_TRUE(p.WaitEntry(1, count)) << t.Screen();
    // A few keys at a time, so that no read of the terminal waits on a full buffer.
    for (size_t at = 0; at < keys.size(); at += 64) {
        t.Send(keys.substr(at, 64));
        t.WaitQuiet(Millis(20), kWait);
    }
    p.Quit();
    Counts c;
    std::ifstream in(report);
    std::string name;
    long v = 0;
    while (in >> name >> v) {
        if (name == "total") c.total = v;
        if (name == "before_key") c.beforeKey = v;
        if (name == "key_reads") c.keyReads = v;
    }
    return c;
}

TEST(Allocations, WholeProcessDoesNotGrowWithTheKeys) {
#ifdef DS_SANITIZED
    GTEST_SKIP() << "the sanitizers bring an allocator of their own";
#endif
    const std::string term = "xterm-256color";
    const Counts few = CountedRun(Keys(term, 10));
    const Counts many = CountedRun(Keys(term, 1000));
    ASSERT_GT(few.total, 0) << "no allocation seen at all: the counter is not in place";
    ASSERT_GE(few.beforeKey, 0) << "no key read seen";
    EXPECT_GT(many.keyReads, few.keyReads);
    EXPECT_EQ(many.beforeKey, few.beforeKey);
    EXPECT_EQ(many.afterFirstKey(), few.afterFirstKey());
    EXPECT_EQ(many.total, few.total);
    std::printf("whole process: %ld allocations before the first key read; after it %ld over %ld reads of the "
                "terminal, and %ld over %ld\n",
                few.beforeKey, few.afterFirstKey(), few.keyReads, many.afterFirstKey(), many.keyReads);
}

}  // namespace
}  // namespace ds::e2e
