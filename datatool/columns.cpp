/*
 * Builds the tables of counters and export columns at compile time, taking offsets and widths from
 * the record layer's field table and adding the names used here. The counters are made first and
 * the column table is assembled from them, between the three leading columns and the speed slots.
 * Lookups by name or slot then read these fixed tables, so the spans and views handed out stay
 * valid while the program runs.
 */
#include "datatool/columns.h"

#include <array>
#include <cstring>
#include <string>

namespace ds::datatool {

namespace {

// Each slot is a 16-bit word, so slot 3 lies 6 bytes into SpeedCalls.
constexpr uint32_t Slot(int i) { return static_cast<uint32_t>(offsetof(HistoryRecord, SpeedCalls) + 2 * i); }

// The eleven counters of the record layer's field table, with their column
// names and titles here.
constexpr std::string_view kCounterNames[11][2] = {
    {"active_minutes", "Active minutes"}, {"calls", "Calls"},
    {"new_users", "New users"},           {"public_posts", "Public posts"},
    {"private_posts", "Private posts"},   {"netmail_posts", "Netmail posts"},
    {"errors", "Errors"},                 {"uploads", "Uploads"},
    {"downloads", "Downloads"},           {"upload_kb", "Kilobytes up"},
    {"download_kb", "Kilobytes down"},
};

// Names and fields are paired by position alone, so both tables must keep the same order.
constexpr auto MakeCounters() {
    std::array<Counter, 11> c{};
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = {kCounterNames[i][0], kCounterNames[i][1], kHistoryFields[i].offset, kHistoryFields[i].size == 4};
    return c;
}
constexpr auto kCounters = MakeCounters();
// Stops the build when the first or last counter moves or the 32-bit ones no longer start at index
// 9. Two 16-bit counters swapped in between would still pass.
static_assert(kCounters[0].offset == offsetof(HistoryRecord, Active) && kCounters[9].wide && !kCounters[8].wide &&
              kCounters[10].offset == offsetof(HistoryRecord, Dk));

constexpr std::string_view kSlotNames[26] = {
    "calls_local", "calls_300",   "calls_1200",  "calls_1275",  "calls_2400",  "calls_4800",  "calls_7200",
    "calls_9600",  "calls_12000", "calls_14400", "calls_16800", "calls_19200", "calls_21600", "calls_24000",
    "calls_26400", "calls_28800", "calls_31200", "calls_33600", "calls_38400", "calls_57600", "calls_64000",
    "calls_115200", "slot_22",    "slot_23",     "slot_24",     "slot_25",
};

// The slots the editor shows are those of the field table; the rest are hidden.
constexpr int kShownSlots = static_cast<int>(std::size(kHistoryFields)) - 11;

// The array size must match the entries added: one too many fails to compile, one too few leaves a
// blank column at the end.
constexpr auto MakeColumns() {
    std::array<Column, 3 + 11 + 26 + 2> c{};
    size_t n = 0;
    c[n++] = {"index", ColumnKind::Index, 0, false, true};
    c[n++] = {"date", ColumnKind::Date, 0, false, false};
    c[n++] = {"iso_date", ColumnKind::IsoDate, 0, false, true};
    for (const Counter& k : kCounters)
        c[n++] = {k.column, k.wide ? ColumnKind::Long : ColumnKind::Word, k.offset, false, false};
    for (int i = 0; i < 26; ++i) c[n++] = {kSlotNames[i], ColumnKind::Word, Slot(i), i >= kShownSlots, false};
    c[n++] = {"tail_hex", ColumnKind::TailHex, 0, true, false};
    c[n++] = {"date_raw_hex", ColumnKind::DateRawHex, 0, true, false};
    return c;
}

constexpr auto kColumns = MakeColumns();

}  // namespace

std::span<const Column> Columns() { return kColumns; }
std::span<const Counter> Counters() { return kCounters; }

int FindColumn(std::string_view name) {
    for (size_t i = 0; i < kColumns.size(); ++i)
        if (kColumns[i].name == name) return static_cast<int>(i);
    return -1;
}

// The labels are made once, on the first call: calls_300 becomes 300, calls_local becomes Local
// and slot_22 becomes "slot 22". The slot is not checked and must be below 26.
std::string_view SlotName(size_t slot) {
    static const auto kNames = [] {
        std::array<std::string, 26> n;
        for (size_t i = 0; i < n.size(); ++i) {
            std::string c(kSlotNames[i]);
            n[i] = c.rfind("calls_", 0) == 0 ? c.substr(6) : c;
            if (n[i] == "local") n[i] = "Local";
            if (n[i].rfind("slot_", 0) == 0) n[i][4] = ' ';
        }
        return n;
    }();
    return kNames[slot];
}

bool DateIsCanonical(const HistoryRecord& r) {
    // Without this test a length above 8 would skip the loop and pass. With length 5, characters 5
    // to 7 must be zero.
    if (r.DateLen > 8) return false;
    for (size_t i = r.DateLen; i < 8; ++i)
        if (r.DateChars[i] != 0) return false;
    return true;
}

}  // namespace ds::datatool
