// Calendar dates of the board's "MM/DD/YY" texts and of the command line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/records.h"

namespace ds::datatool {

// Two-digit years from the pivot up are 19xx, below it 20xx.
constexpr int kDefaultPivot = 80;

struct Civil {
    int year, month, day;
};

// Days since 1970-01-01.
int32_t DayNumber(const Civil& c);
Civil FromDayNumber(int32_t n);
int Weekday(int32_t dayNumber);  // 0 Monday .. 6 Sunday
bool IsCalendarDate(const Civil& c);

// A stored date that reads as a real calendar date: exactly "MM/DD/YY".
std::optional<int32_t> BoardDay(const HistoryRecord& r, int pivot);
std::optional<int32_t> BoardDay(std::string_view text, int pivot);
// "YYYY-MM-DD", "MM/DD/YY", "M/D/YY" or "MM/DD/YYYY", for --from and --to.
std::optional<int32_t> ArgumentDay(std::string_view text, int pivot);

// Seconds since 1970 UTC of the files this run makes: SOURCE_DATE_EPOCH
// where it is set, so that the same board gives the same bytes again, else
// the clock.
int64_t MadeAtSeconds();

std::string IsoText(int32_t dayNumber);       // YYYY-MM-DD
std::string BoardText(int32_t dayNumber);     // MM/DD/YY
void IsoText(int32_t dayNumber, char out[10]);

// The range of day numbers a pivot allows: the hundred years it spans.
int32_t FirstDayOfPivot(int pivot);
constexpr int32_t kPivotSpanDays = 36525;  // 100 years, 25 leap days in them at most

}  // namespace ds::datatool
