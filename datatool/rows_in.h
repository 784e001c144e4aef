// Reading exported days back: CSV as spreadsheets write it, or JSON. All of
// the input is checked; every bad cell is reported, none is guessed.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"
#include "datatool/rows_out.h"

namespace ds::datatool {

struct ParsedDays {
    std::vector<HistoryRecord> records;
    std::vector<std::string> zeroFilled;  // hidden columns absent from the input
    std::vector<std::string> errors;      // "FILE:LINE:COLUMN: what is wrong"
};

// `name` is the file name the messages begin with. `cellByCell` reads every
// CSV row the long way, none by the fast path: for tests that compare the two.
ParsedDays ParseDays(std::string_view input, Format f, const std::string& name, bool cellByCell = false);

}  // namespace ds::datatool
