// Days summed up per month, year or weekday, for summary and report.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "data/records.h"
#include "datatool/columns.h"
#include "datatool/commands.h"

namespace ds::datatool {

struct Sums {
    uint64_t days = 0;
    std::array<int64_t, 11> counters{};  // in the order of Counters()
    std::array<uint64_t, 26> slots{};
    void Add(const HistoryRecord& r);
    void Add(const Sums& s);
};

// The key of the period a day falls in: 199710 for a month, 1997 for a
// year, 0 (Monday) to 6 for a weekday.
int PeriodKey(int32_t day, Period by);
std::string PeriodName(int key, Period by);  // 1997-10, 1997, Mon

// Reads the board's days in the range: every record whose date is a
// calendar date inside it, with its day number. False with a message when
// a file cannot be read.
struct DayVisitor {
    virtual ~DayVisitor() = default;
    virtual void Day(const HistoryRecord& r, int32_t day, uint64_t index) = 0;
};
bool VisitDays(const std::string& board, const DayRange& range, int pivot, DayVisitor& v, std::string* error,
               std::string* footer1 = nullptr, std::string* footer2 = nullptr);

}  // namespace ds::datatool
