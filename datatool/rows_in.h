// Reading exported days back: CSV as spreadsheets write it, or JSON. All of
// the input is checked; every bad cell is reported, none is guessed.
#pragma once
#include <cstdint>
#include <functional>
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

// A cell of a table's row, typed as a database holds it.
struct TypedCell {
    enum class Type : uint8_t { Null, Integer, Real, Text, Bytes } type = Type::Null;
    int64_t integer = 0;
    double real = 0;
    std::string_view text;  // Text (UTF-8) and Bytes
};
// Gives each row's key and its cells in the order of the columns; false after the last.
using RowSource = std::function<bool(int64_t* day, std::vector<TypedCell>* cells)>;
// The rows of a table whose columns are `names`, the key column named
// `keyName`: the checks of ParseDays, the messages saying the day and the
// column ("FILE: day 5: calls: ...").
ParsedDays ParseRows(const std::vector<std::string>& names, std::string_view keyName, const RowSource& next,
                     const std::string& name);

}  // namespace ds::datatool
