// The columns of an exported day, in export order: one table that the CSV and
// JSON writers and readers, the validation and the man page's list all follow.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "data/records.h"

namespace ds::datatool {

enum class ColumnKind : uint8_t {
    Index,       // 1-based, ignored on import
    Date,        // the shown date text, code page 437 as UTF-8
    IsoDate,     // YYYY-MM-DD or empty, ignored on import
    Word,        // unsigned 16-bit `field`
    Long,        // signed 32-bit `field`
    TailHex,     // the 16 tail bytes, 32 hex digits
    DateRawHex,  // empty, or the 9 stored date bytes as 18 hex digits
};

struct Column {
    std::string_view name;
    ColumnKind kind;
    HistoryField field;   // for Word and Long
    bool hidden;          // absent on import means zero bytes there
    bool ignoredOnImport;
};

std::span<const Column> Columns();
// Index into Columns(), or -1.
int FindColumn(std::string_view name);

// The calls at each slot of SpeedCalls: the speed named in its column.
std::string_view SlotName(size_t slot);  // "Local", "300", ..., "slot 22"

// The day's counters in screen order: the record's fields with their names here.
struct Counter {
    std::string_view column;
    std::string_view title;    // for tables and charts
    const char* heading;       // for the summary's columns, the same for every period
    HistoryField field;
};
std::span<const Counter> Counters();

inline int64_t CounterValue(const HistoryRecord& r, const Counter& c) { return FieldValue(r, c.field); }

// The nine stored date bytes are the length, the text and zeros after it.
bool DateIsCanonical(const HistoryRecord& r);

}  // namespace ds::datatool
