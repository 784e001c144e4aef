// Insert at entry 1, delete entry 1 and a jump to a date that is not there,
// each through a whole scripted session on a 32767-record HISTORY.DAT, beside
// reading and writing that file once in 64 KiB blocks, and beside the floor
// of a move: the file read and written back in place in 256 KiB pieces with
// pread and pwrite. The insertion and the deletion run again with
// DAYSTATS_SYNC=1 (every step of the move flushed to the disk). An edit of
// entry 1's calls runs too, beside the change log's entry alone and the
// floor of an edit with a flushed entry: a record written in place and 300
// bytes appended to a file and flushed. After the
// runs the ratios to the baseline and to the floor are printed; the exit
// status is 1 when one of the unflushed sessions is above 2x the floor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/change_log.h"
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

// The I/O of a move and nothing else: every byte read and written once, in
// pieces of the move's size, where a move of one record would put them.
void BM_PreadPwriteFloor(benchmark::State& state) {
    ResetFile();
    static char piece[262144];
    for (auto _ : state) {
        int fd = open(TheData().board.history().c_str(), O_RDWR);
        for (off_t at = 0;;) {
            ssize_t got = pread(fd, piece, sizeof piece, at);
            if (got <= 0) break;
            if (pwrite(fd, piece, static_cast<size_t>(got), at) != got) {
                state.SkipWithError("floor write failed");
                break;
            }
            at += got;
        }
        close(fd);
        benchmark::ClobberMemory();
    }
    ExpectRecords(state, kRecords);
}

// Every step of the move on the disk before the next.
struct Synced {
    Synced() { setenv("DAYSTATS_SYNC", "1", 1); }
    ~Synced() { unsetenv("DAYSTATS_SYNC"); }
};

void BM_InsertAtEntry1Synced(benchmark::State& state) {
    Synced synced;
    for (auto _ : state) {
        Restore(state);
        RunKeys(state, "I010197Q");
    }
    ExpectRecords(state, kRecords + 1);
}

void BM_DeleteEntry1Synced(benchmark::State& state) {
    Synced synced;
    for (auto _ : state) {
        Restore(state);
        RunKeys(state, "DQ");
    }
    ExpectRecords(state, kRecords - 1);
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

void BM_EditEntry1(benchmark::State& state) {
    for (auto _ : state) {
        Restore(state);
        RunKeys(state, "25\rQ");
    }
    ExpectRecords(state, kRecords);
}

// The change log's part of an edit: its entry appended and flushed.
void BM_LogEntryAlone(benchmark::State& state) {
    LogChange c;
    c.kind = LogKind::Edit;
    c.offset = FieldNamed("Calls").offset;
    c.size = 2;
    c.next.Calls = 25;
    LogFault f;
    for (auto _ : state)
        if (!AppendToLog(TheData().board.history().c_str(), c, &f)) state.SkipWithError("the entry was refused");
}

// What an edit with a flushed entry cannot go below: one record written in
// place, 300 bytes appended to another file and that file flushed.
void BM_EditFloor(benchmark::State& state) {
    ResetFile();
    const std::string other = TheData().board.dir.File("FLOOR.TMP");
    int fd = open(TheData().board.history().c_str(), O_RDWR);
    int log = open(other.c_str(), O_RDWR | O_CREAT | O_APPEND, 0644);
    char entry[300] = {};
    for (auto _ : state) {
        if (pwrite(log, entry, sizeof entry, 0) != sizeof entry || fdatasync(log) != 0 ||
            pwrite(fd, TheData().original.data(), kHistoryRecordSize, 0) != kHistoryRecordSize)
            state.SkipWithError("floor write failed");
    }
    close(fd);
    close(log);
    unlink(other.c_str());
}

// The log's size after 10,000 edits in one session, as a counter.
void BM_TenThousandEdits(benchmark::State& state) {
    std::string keys;
    for (int i = 0; i < 10000; ++i) {
        keys += '2';
        keys += std::to_string(i % 100);
        keys += '\r';
    }
    for (auto _ : state) {
        state.PauseTiming();
        ResetFile();
        std::remove(TheData().board.dir.File(kChangeLogName).c_str());
        std::remove(TheData().board.dir.File(kOlderLogName).c_str());
        state.ResumeTiming();
        RunKeys(state, keys + "Q");
    }
    const auto size = [](const std::string& f) {
        struct stat st;
        return stat(f.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
    };
    state.counters["log_bytes"] = size(TheData().board.dir.File(kChangeLogName));
    state.counters["older_log_bytes"] = size(TheData().board.dir.File(kOlderLogName));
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
BENCHMARK(BM_PreadPwriteFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertAtEntry1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeleteEntry1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditEntry1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogEntryAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenThousandEdits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_JumpToMissingDate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartAndQuit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertAtEntry1Synced)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeleteEntry1Synced)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// The ratios of every session to `baseName`; 1 when one that counts (not
// start-up alone, not a flushed move) is above 2x.
int PrintRatios(const char* what, const char* baseName, const std::map<std::string, double>& times) {
    auto base = times.find(baseName);
    if (base == times.end()) return 0;
    int status = 0;
    std::printf("\n%s, against %s (%.3f ms):\n", what, baseName, base->second);
    for (const auto& [name, t] : times) {
        // Not whole-file operations: the edit and the log are set beside their own floor.
        if (name == "BM_ReadWriteBaseline" || name == "BM_PreadPwriteFloor" || name == "BM_EditEntry1" ||
            name == "BM_LogEntryAlone" || name == "BM_EditFloor" || name == "BM_TenThousandEdits")
            continue;
        double ratio = t / base->second;
        const bool startOnly = name == "BM_StartAndQuit";
        const bool synced = name.ends_with("Synced");
        const bool counts = !startOnly && !synced;
        std::printf("  %-24s %8.3f ms  %6.2fx%s\n", name.c_str(), t, ratio,
                    startOnly ? "  (start-up and Q only)"
                    : synced  ? "  (flushed at every step)"
                    : ratio > 2.0 ? "  OVER 2x"
                                  : "");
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
    PrintRatios("fastest run", "BM_ReadWriteBaseline", reporter.fastest);
    int status = PrintRatios("fastest run", "BM_PreadPwriteFloor", reporter.fastest);
    if (!reporter.median.empty()) {
        PrintRatios("median of the repetitions", "BM_ReadWriteBaseline", reporter.median);
        status |= PrintRatios("median of the repetitions", "BM_PreadPwriteFloor", reporter.median);
    }
    return status;
}
