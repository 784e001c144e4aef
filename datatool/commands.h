// The subcommands of daystats-data. Each returns the exit status.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "datatool/rows_out.h"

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
    int pivot;
};
int RunExport(const ExportOptions& o);

struct ImportOptions {
    std::string board;
    std::string input;
    Format format = Format::Csv;
    bool dryRun = false;
};
int RunImport(const ImportOptions& o);

struct CheckOptions {
    std::string board;
    bool json = false;
    int pivot;
};
int RunCheck(const CheckOptions& o);

enum class Period { Month, Year, Weekday };
struct SummaryOptions {
    std::string board;
    Period by = Period::Month;
    DayRange range;
    bool json = false;
    int pivot;
};
int RunSummary(const SummaryOptions& o);

struct ReportOptions {
    std::string board;
    std::string output;
    DayRange range;
    int pivot;
};
int RunReport(const ReportOptions& o);

// Status 0 when OLD and NEW hold the same, kStatusFindings when they differ.
struct DiffOptions {
    std::string oldPath, newPath;  // board directories or history files
    bool byDate = false;
    bool json = false;
    bool quiet = false;
    std::string output;  // empty: standard output
};
int RunDiff(const DiffOptions& o);

// "daystats-data: " and the message, on standard error.
void Complain(const std::string& message);
std::string Complaint(const std::string& message);  // the line Complain() writes

}  // namespace ds::datatool
