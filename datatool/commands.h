// The subcommands of daystats-data: each one's options, its run, which
// returns the exit status, and the function that adds it to the command line
// (in the subcommand's own file).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "datatool/dates.h"
#include "datatool/rows_out.h"

namespace CLI {
class App;
}

namespace ds::datatool {

// Exit statuses beyond 0: what was asked is not done.
constexpr int kStatusFindings = 1;  // check found something; import refused its input or the file's state;
                                    // diff found a difference
constexpr int kStatusUsage = 2;
constexpr int kStatusIo = 3;        // a file that cannot be read or written

struct DayRange {
    std::optional<int32_t> from, to;  // day numbers, inclusive
    bool any() const { return from || to; }
    bool Holds(int32_t day) const { return (!from || day >= *from) && (!to || day <= *to); }
};

struct ExportOptions {
    std::string board;
    Format format = Format::Csv;
    DayRange range;
    std::string output;  // empty: standard output
    int pivot = kDefaultPivot;
};
int RunExport(const ExportOptions& o);
void SetUpExport(CLI::App& app);

struct ImportOptions {
    std::string board;
    std::string input;  // "-": standard input
    Format format = Format::Csv;
    bool dryRun = false;
    // The input as messages name it.
    std::string InputName() const { return input == "-" ? "<stdin>" : input; }
};
int RunImport(const ImportOptions& o);
void SetUpImport(CLI::App& app);

struct CheckOptions {
    std::string board;
    bool json = false;
    std::string output;  // empty or "-": standard output
    int pivot = kDefaultPivot;
};
int RunCheck(const CheckOptions& o);
void SetUpCheck(CLI::App& app);

enum class Period { Month, Year, Weekday };
struct SummaryOptions {
    std::string board;
    Period by = Period::Month;
    DayRange range;
    bool json = false;
    std::string output;  // empty or "-": standard output
    int pivot = kDefaultPivot;
};
int RunSummary(const SummaryOptions& o);
void SetUpSummary(CLI::App& app);

struct ReportOptions {
    std::string board;
    std::string output;
    DayRange range;
    int pivot = kDefaultPivot;
};
int RunReport(const ReportOptions& o);
void SetUpReport(CLI::App& app);

// Status 0 when OLD and NEW hold the same, kStatusFindings when they differ.
struct DiffOptions {
    std::string oldPath, newPath;  // board directories or history files
    bool byDate = false;
    bool json = false;
    bool quiet = false;
    std::string output;  // empty: standard output
};
int RunDiff(const DiffOptions& o);
void SetUpDiff(CLI::App& app);

struct LogOptions {
    std::string board;
    bool json = false;
    std::string since;   // as the log writes times: 2027-01-03T23:30:05Z
    std::string output;  // empty or "-": standard output
};
int RunLog(const LogOptions& o);
void SetUpLog(CLI::App& app);
// A time as typed for --since, in the log's own form; nullopt for none.
std::optional<std::string> LogTime(const std::string& typed);

struct UndoOptions {
    std::string board;
    uint64_t count = 1;
    std::string to;  // in the log's form; empty: the last `count`
    bool dryRun = false;
};
int RunUndo(const UndoOptions& o);
void SetUpUndo(CLI::App& app);

struct DemoOptions {
    std::string dir;
};
int RunDemo(const DemoOptions& o);
void SetUpDemo(CLI::App& app);

// "daystats-data: " and the message, on standard error.
void Complain(const std::string& message);
std::string Complaint(const std::string& message);  // the line Complain() writes

}  // namespace ds::datatool
