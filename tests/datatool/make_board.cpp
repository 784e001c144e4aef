// make_board DIR DAYS: a board of DAYS consecutive days from 01/01/80 in
// DIR (CONFIG.MV and HISTORY.DAT), with counters like a busy board's, for
// the browser test and the benchmarks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/records.h"
#include "datatool/dates.h"
#include "support/fixtures.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_board DIR DAYS\n");
        return 2;
    }
    std::string dir = argv[1];
    long days = std::strtol(argv[2], nullptr, 10);
    using namespace ds;
    // A fixed seed makes the same DAYS give the same counters on every run. Each call of next
    // moves the one shared state, so adding, dropping or moving a draw changes all the numbers
    // after it. The result comes from the top 31 bits, since the low bits of such a generator
    // repeat after short cycles.
    uint64_t s = 1980;
    auto next = [&](uint32_t n) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>((s >> 33) % n);
    };
    std::vector<HistoryRecord> rs(static_cast<size_t>(days));
    const int32_t first = datatool::DayNumber({1980, 1, 1});
    for (long i = 0; i < days; ++i) {
        HistoryRecord& r = rs[static_cast<size_t>(i)];
        std::memset(&r, 0, sizeof r);
        std::string date = datatool::BoardText(first + static_cast<int32_t>(i));
        r.DateLen = 8;
        std::memcpy(r.DateChars, date.data(), 8);
        // 30 to 89 calls, plus one for each 700 days gone by: i = 1400 gives 32 to 91. The loop
        // below puts each call in one of the 26 speed slots, so the slots add up to Calls.
        uint32_t calls = 30 + next(60) + static_cast<uint32_t>(i / 700);
        r.Calls = static_cast<uint16_t>(calls);
        for (uint32_t c = 0; c < calls; ++c) ++r.SpeedCalls[next(26)];
        r.Active = static_cast<uint16_t>(300 + next(1140));
        r.NewUsers = static_cast<uint16_t>(next(5));
        r.PubPost = static_cast<uint16_t>(calls / 2 + next(10));
        r.PrivPost = static_cast<uint16_t>(calls / 4 + next(6));
        // The + 1 keeps the divisor in next above zero however small calls is.
        r.NetPost = static_cast<uint16_t>(next(calls / 6 + 1));
        r.CritErr = static_cast<uint16_t>(next(10) == 0);
        r.Uploads = static_cast<uint16_t>(calls / 12 + next(3));
        r.Downloads = static_cast<uint16_t>(calls / 2 + next(calls / 3 + 1));
        r.Uk = static_cast<int32_t>(r.Uploads * (20 + next(1500)));
        r.Dk = static_cast<int32_t>(r.Downloads * (30 + next(1200)));
        r.TailBytes[0] = static_cast<uint8_t>(1 + next(4));
    }
    try {
        testing::WriteBytes(dir + "/CONFIG.MV", testing::ConfigBytes(dir, "Harbour Light BBS", "Sysop: the benchmark"));
        testing::WriteBytes(dir + "/HISTORY.DAT", testing::HistoryBytes(rs));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_board: %s\n", e.what());
        return 1;
    }
    return 0;
}
