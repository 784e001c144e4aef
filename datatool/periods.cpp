/*
 * Walks a board's history and adds up what it holds. VisitDays opens the board, reads blocks of
 * records and passes those with a date inside the range to a visitor, which can file them in Sums
 * under a PeriodKey. PeriodName turns such a key back into text, so both must be given the same
 * Period.
 */
#include "datatool/periods.h"

#include "datatool/board_files.h"
#include "datatool/dates.h"
#include "datatool/text.h"

namespace ds::datatool {

void Sums::Add(const HistoryRecord& r) {
    ++days;
    auto cs = Counters();
    for (size_t i = 0; i < cs.size(); ++i) counters[i] += CounterValue(r, cs[i]);
    for (size_t i = 0; i < slots.size(); ++i) slots[i] += r.SpeedCalls[i];
}

void Sums::Add(const Sums& s) {
    days += s.days;
    for (size_t i = 0; i < counters.size(); ++i) counters[i] += s.counters[i];
    for (size_t i = 0; i < slots.size(); ++i) slots[i] += s.slots[i];
}

int PeriodKey(int32_t day, Period by) {
    Civil c = FromDayNumber(day);
    switch (by) {
    case Period::Month: return c.year * 100 + c.month;
    case Period::Year: return c.year;
    case Period::Weekday: return Weekday(day);
    }
    return 0;
}

std::string PeriodName(int key, Period by) {
    static constexpr const char* kWeekdays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    char b[16];
    switch (by) {
    case Period::Month: std::snprintf(b, sizeof b, "%04d-%02d", key / 100, key % 100); return b;
    case Period::Year: return std::to_string(key);
    case Period::Weekday: return kWeekdays[key];
    }
    return "";
}

bool VisitDays(const std::string& boardDir, const DayRange& range, int pivot, DayVisitor& v, std::string* error,
               std::string* footer1, std::string* footer2) {
    BoardConfig board;
    HistoryReader history;
    if (!OpenBoardHistory(boardDir, &board, &history, error)) return false;
    if (footer1) *footer1 = Cp437AsUtf8(ConfigText(board.config, kFooterText1Offset).View());
    if (footer2) *footer2 = Cp437AsUtf8(ConfigText(board.config, kFooterText2Offset).View());
    const HistoryRecord* block = nullptr;
    uint64_t index = 0;
    while (uint32_t n = history.Next(&block, error)) {
        for (uint32_t k = 0; k < n; ++k) {
            // Records that are skipped count too, so index is the record's place in the order
            // read, from 1.
            ++index;
            auto day = BoardDay(block[k], pivot);
            if (day && range.Holds(*day)) v.Day(block[k], *day, index);
        }
    }
    // The loop ends the same way at the end of the file and on a failed read; only the text in
    // error tells them apart, so it must be empty on entry.
    return error->empty();
}

}  // namespace ds::datatool
