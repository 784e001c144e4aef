// The readers and writers of exported days on text in memory, for the tests
// and the fuzz targets.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"
#include "datatool/rows_out.h"

namespace ds::datatool {

struct ParsedDays {
    std::vector<HistoryRecord> records;   // empty when there is an error
    std::vector<std::string> zeroFilled;  // hidden columns absent from the input
    std::vector<std::string> errors;      // "FILE:LINE:COLUMN: what is wrong"
};

// `piece` > 0: the text reaches the reader at most that many bytes at a time.
ParsedDays ParseDays(std::string_view text, Format f, const std::string& name, size_t piece = 0);

// The days as export writes them, the iso_date column with the pivot 80.
std::string Export(const std::vector<HistoryRecord>& rs, Format f);

}  // namespace ds::datatool
