// Reading exported days back, CSV as spreadsheets write it or JSON, as the
// text streams in: a block at a time, so that memory does not grow with the
// input. Every cell is checked; each bad one is reported where it is, as it
// is found; none is guessed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"
#include "datatool/rows_out.h"

namespace ds::datatool {

// Where the text comes from.
class TextSource {
  public:
    virtual ~TextSource() = default;
    // Up to `room` bytes at `to`, *got 0 at the end; false when it cannot be read.
    virtual bool Read(char* to, size_t room, size_t* got) = 0;
};

// Where what is read goes.
class DaySink {
  public:
    virtual ~DaySink() = default;
    // Each day whose cells are all good, in input order.
    virtual void Day(const HistoryRecord& r) = 0;
    // "FILE:LINE:COLUMN: what is wrong", in input order.
    virtual void Error(const std::string& message) = 0;
};

struct DaysRead {
    uint64_t days = 0;    // given to Day()
    uint64_t errors = 0;  // given to Error()
    bool unreadable = false;              // the source failed; nothing after that was read
    std::vector<std::string> zeroFilled;  // hidden columns absent from the input
};

// `name` is the file name the messages begin with.
DaysRead ReadDays(TextSource& in, Format f, const std::string& name, DaySink& sink);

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
// `keyName`: the checks of ReadDays, the messages saying the day and the
// column ("FILE: day 5: calls: ...").
DaysRead ReadRows(const std::vector<std::string>& names, std::string_view keyName, const RowSource& next,
                  const std::string& name, DaySink& sink);

}  // namespace ds::datatool
