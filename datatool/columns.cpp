#include "datatool/columns.h"

#include <array>
#include <cstring>

namespace ds::datatool {

namespace {

constexpr uint32_t Slot(int i) { return static_cast<uint32_t>(offsetof(HistoryRecord, SpeedCalls) + 2 * i); }

constexpr Counter kCounters[] = {
    {"active_minutes", "Active minutes", offsetof(HistoryRecord, Active), false},
    {"calls", "Calls", offsetof(HistoryRecord, Calls), false},
    {"new_users", "New users", offsetof(HistoryRecord, NewUsers), false},
    {"public_posts", "Public posts", offsetof(HistoryRecord, PubPost), false},
    {"private_posts", "Private posts", offsetof(HistoryRecord, PrivPost), false},
    {"netmail_posts", "Netmail posts", offsetof(HistoryRecord, NetPost), false},
    {"errors", "Errors", offsetof(HistoryRecord, CritErr), false},
    {"uploads", "Uploads", offsetof(HistoryRecord, Uploads), false},
    {"downloads", "Downloads", offsetof(HistoryRecord, Downloads), false},
    {"upload_kb", "Kilobytes up", offsetof(HistoryRecord, Uk), true},
    {"download_kb", "Kilobytes down", offsetof(HistoryRecord, Dk), true},
};

constexpr std::string_view kSlotNames[26] = {
    "calls_local", "calls_300",   "calls_1200",  "calls_1275",  "calls_2400",  "calls_4800",  "calls_7200",
    "calls_9600",  "calls_12000", "calls_14400", "calls_16800", "calls_19200", "calls_21600", "calls_24000",
    "calls_26400", "calls_28800", "calls_31200", "calls_33600", "calls_38400", "calls_57600", "calls_64000",
    "calls_115200", "slot_22",    "slot_23",     "slot_24",     "slot_25",
};

constexpr auto MakeColumns() {
    std::array<Column, 3 + 11 + 26 + 2> c{};
    size_t n = 0;
    c[n++] = {"index", ColumnKind::Index, 0, false, true};
    c[n++] = {"date", ColumnKind::Date, 0, false, false};
    c[n++] = {"iso_date", ColumnKind::IsoDate, 0, false, true};
    for (const Counter& k : kCounters)
        c[n++] = {k.column, k.wide ? ColumnKind::Long : ColumnKind::Word, k.offset, false, false};
    for (int i = 0; i < 26; ++i) c[n++] = {kSlotNames[i], ColumnKind::Word, Slot(i), i >= kNamedSpeedSlots, false};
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

bool DateIsCanonical(const HistoryRecord& r) {
    if (r.DateLen > 8) return false;
    for (size_t i = r.DateLen; i < 8; ++i)
        if (r.DateChars[i] != 0) return false;
    return true;
}

}  // namespace ds::datatool
