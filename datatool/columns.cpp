#include "datatool/columns.h"

#include <array>
#include <cstring>
#include <string>

namespace ds::datatool {

namespace {

// The record layer's day counters, in its order: their column names, titles
// and the summary's headings.
constexpr struct {
    std::string_view column, title;
    const char* heading;
} kCounterNames[] = {
    {"active_minutes", "Active minutes", "Active"}, {"calls", "Calls", "Calls"},
    {"new_users", "New users", "NewUsr"},           {"public_posts", "Public posts", "PubPst"},
    {"private_posts", "Private posts", "PrvPst"},   {"netmail_posts", "Netmail posts", "NetPst"},
    {"errors", "Errors", "Errors"},                 {"uploads", "Uploads", "Upload"},
    {"downloads", "Downloads", "Dnload"},           {"upload_kb", "Kilobytes up", "Up kB"},
    {"download_kb", "Kilobytes down", "Down kB"},
};
static_assert(std::size(kCounterNames) == kDayCounterCount);

constexpr auto MakeCounters() {
    std::array<Counter, kDayCounterCount> c{};
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = {kCounterNames[i].column, kCounterNames[i].title, kCounterNames[i].heading, kHistoryFields[i]};
    return c;
}
constexpr auto kCounters = MakeCounters();

constexpr std::string_view kSlotNames[kSpeedSlotCount] = {
    "calls_local", "calls_300",   "calls_1200",  "calls_1275",  "calls_2400",  "calls_4800",  "calls_7200",
    "calls_9600",  "calls_12000", "calls_14400", "calls_16800", "calls_19200", "calls_21600", "calls_24000",
    "calls_26400", "calls_28800", "calls_31200", "calls_33600", "calls_38400", "calls_57600", "calls_64000",
    "calls_115200", "slot_22",    "slot_23",     "slot_24",     "slot_25",
};

// The slots the editor shows are those of the field table; the rest are hidden.
constexpr size_t kShownSlots = std::size(kHistoryFields) - kDayCounterCount;

constexpr HistoryField SlotField(size_t i) {
    return i < kShownSlots ? kHistoryFields[kDayCounterCount + i]
                           : HistoryField{"", SpeedSlotOffset(static_cast<uint32_t>(i)), 2};
}

constexpr auto MakeColumns() {
    std::array<Column, 3 + kDayCounterCount + kSpeedSlotCount + 2> c{};
    size_t n = 0;
    c[n++] = {"index", ColumnKind::Index, {}, false, true};
    c[n++] = {"date", ColumnKind::Date, {}, false, false};
    c[n++] = {"iso_date", ColumnKind::IsoDate, {}, false, true};
    for (const Counter& k : kCounters)
        c[n++] = {k.column, k.field.size == 4 ? ColumnKind::Long : ColumnKind::Word, k.field, false, false};
    for (size_t i = 0; i < kSpeedSlotCount; ++i)
        c[n++] = {kSlotNames[i], ColumnKind::Word, SlotField(i), i >= kShownSlots, false};
    c[n++] = {"tail_hex", ColumnKind::TailHex, {}, true, false};
    c[n++] = {"date_raw_hex", ColumnKind::DateRawHex, {}, true, false};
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

std::string_view SlotName(size_t slot) {
    static const auto kNames = [] {
        std::array<std::string, kSpeedSlotCount> n;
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
    if (r.DateLen > 8) return false;
    for (size_t i = r.DateLen; i < 8; ++i)
        if (r.DateChars[i] != 0) return false;
    return true;
}

}  // namespace ds::datatool
