// The columns of an exported day, in export order: one table that the CSV and
// JSON writers and readers, the validation and the man page's list all follow.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "data/records.h"

namespace ds::datatool {

enum class ColumnKind : uint8_t {
    Index,       // 1-based, ignored on import
    Date,        // the shown date text, code page 437 as UTF-8
    IsoDate,     // YYYY-MM-DD or empty, ignored on import
    Word,        // unsigned 16-bit at `offset`
    Long,        // signed 32-bit at `offset`
    TailHex,     // the 16 tail bytes, 32 hex digits
    DateRawHex,  // empty, or the 9 stored date bytes as 18 hex digits
};

struct Column {
    std::string_view name;
    ColumnKind kind;
    uint32_t offset;      // for Word and Long
    bool hidden;          // absent on import means zero bytes there
    bool ignoredOnImport;
};

std::span<const Column> Columns();
// Index into Columns(), or -1.
int FindColumn(std::string_view name);

// The calls at each slot of SpeedCalls: the speed named in its column.
std::string_view SlotName(size_t slot);  // "Local", "300", ..., "slot 22"

// The eleven counters in screen order, with their column names.
struct Counter {
    std::string_view column;
    std::string_view title;  // for tables and charts
    uint32_t offset;
    bool wide;               // the signed 32-bit kilobyte counters
};
std::span<const Counter> Counters();

inline uint32_t WordAt(const HistoryRecord& r, uint32_t offset) {
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, 2);
    return v;
}
inline int32_t LongAt(const HistoryRecord& r, uint32_t offset) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, 4);
    return v;
}
inline int64_t CounterValue(const HistoryRecord& r, const Counter& c) {
    return c.wide ? int64_t{LongAt(r, c.offset)} : int64_t{WordAt(r, c.offset)};
}

// The nine stored date bytes are the length, the text and zeros after it.
bool DateIsCanonical(const HistoryRecord& r);

}  // namespace ds::datatool
