// Insert at entry 1, delete entry 1 and a jump to a date that is not there,
// each through a whole scripted session on a 32767-record HISTORY.DAT, beside
// reading and writing that file once in 64 KiB blocks. After the runs the
// ratios to that baseline are printed; the exit status is 1 when one is
// above 2.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosts/script/script_host.h"
#include "runtime/profile.h"
#include "support/fixtures.h"

namespace {

using namespace ds;

constexpr int kRecords = 32767;

struct Data {
    testing::Board board{testing::Records(kRecords)};
    std::vector<uint8_t> original = board.historyBytes();
};

Data& TheData() {
    static Data d;
    return d;
}

// Back to the original bytes in place, as a file that stays on disk would be:
// its blocks are kept, only the changed length is put right.
void ResetFile() {
    const std::vector<uint8_t>& bytes = TheData().original;
    int fd = open(TheData().board.history().c_str(), O_RDWR);
    if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
        ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        std::abort();
    close(fd);
}

// Between timed runs only.
void Restore(benchmark::State& state) {
    state.PauseTiming();
    ResetFile();
    state.ResumeTiming();
}

void RunKeys(benchmark::State& state, const std::string& keys) {
    ScriptHost host;
    host.SetKeys(keys);
    SessionResult r = RunSession(kDosProfile, TheData().board.dir.path(), host);
    if (r.status != 0) state.SkipWithError("the session did not end with Q");
}

void ExpectRecords(benchmark::State& state, size_t n) {
    if (testing::ReadBytes(TheData().board.history()).size() != n * kHistoryRecordSize)
        state.SkipWithError("HISTORY.DAT has the wrong length");
}

void BM_ReadWriteBaseline(benchmark::State& state) {
    ResetFile();
    static char block[65536];
    for (auto _ : state) {
        int fd = open(TheData().board.history().c_str(), O_RDWR);
        off_t at = 0;
        for (;;) {
            ssize_t got = read(fd, block, sizeof block);
            if (got <= 0) break;
            if (lseek(fd, at, SEEK_SET) < 0 || write(fd, block, static_cast<size_t>(got)) != got) {
                state.SkipWithError("baseline write failed");
                break;
            }
            at += got;
        }
        close(fd);
        benchmark::ClobberMemory();
    }
    ExpectRecords(state, kRecords);
}

void BM_InsertAtEntry1(benchmark::State& state) {
    for (auto _ : state) {
        Restore(state);
        RunKeys(state, "I010197Q");
    }
    ExpectRecords(state, kRecords + 1);
}

void BM_DeleteEntry1(benchmark::State& state) {
    for (auto _ : state) {
        Restore(state);
        RunKeys(state, "DQ");
    }
    ExpectRecords(state, kRecords - 1);
}

void BM_JumpToMissingDate(benchmark::State& state) {
    ResetFile();
    for (auto _ : state) RunKeys(state, "J123199Q");
    ExpectRecords(state, kRecords);
}

// What every session above spends besides the operation: start-up and Q.
void BM_StartAndQuit(benchmark::State& state) {
    ResetFile();
    for (auto _ : state) RunKeys(state, "Q");
    ExpectRecords(state, kRecords);
}

BENCHMARK(BM_ReadWriteBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertAtEntry1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeleteEntry1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JumpToMissingDate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartAndQuit)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps, per benchmark, the fastest wall time of its repetitions and their
// median when repetitions were asked for.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            std::string name = r.run_name.function_name;
            double t = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") median[name] = t;
                continue;
            }
            auto it = fastest.find(name);
            if (it == fastest.end() || t < it->second) fastest[name] = t;
        }
    }
    std::map<std::string, double> fastest, median;
};

int PrintRatios(const char* what, const std::map<std::string, double>& times) {
    auto base = times.find("BM_ReadWriteBaseline");
    if (base == times.end()) return 0;
    int status = 0;
    std::printf("\n%s, against the baseline (%.3f ms):\n", what, base->second);
    for (const auto& [name, t] : times) {
        if (name == base->first) continue;
        double ratio = t / base->second;
        bool counts = name != "BM_StartAndQuit";
        std::printf("  %-22s %8.3f ms  %5.2fx%s\n", name.c_str(), t, ratio,
                    !counts ? "  (start-up and Q only)" : ratio > 2.0 ? "  OVER 2x" : "");
        if (counts && ratio > 2.0) status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int status = PrintRatios("fastest run", reporter.fastest);
    if (!reporter.median.empty()) status |= PrintRatios("median of the repetitions", reporter.median);
    return status;
}
