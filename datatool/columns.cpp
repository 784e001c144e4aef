/*
 * Builds at compile time the one table of export columns and the table of day counters it draws
 * on. kCounters pairs each counter's names with its record field, SlotTitle() and SlotColumn()
 * make the names of the speed slots, and MakeColumns() joins both with the index, date and raw
 * byte columns. The public functions hand out views of these constant tables, so nothing is set up
 * at run time and the views stay valid for the whole program.
 */
#include "datatool/columns.h"

#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

namespace ds::datatool {

namespace {

// The day's counters in screen order, each with its field: their column
// names, titles and the summary's headings.
constexpr Counter kCounters[] = {
    {"active_minutes", "Active minutes", "Active", FieldNamed("Active")},
    {"calls", "Calls", "Calls", FieldNamed("Calls")},
    {"new_users", "New users", "NewUsr", FieldNamed("NewUsers")},
    {"public_posts", "Public posts", "PubPst", FieldNamed("PubPost")},
    {"private_posts", "Private posts", "PrvPst", FieldNamed("PrivPost")},
    {"netmail_posts", "Netmail posts", "NetPst", FieldNamed("NetPost")},
    {"errors", "Errors", "Errors", FieldNamed("CritErr")},
    {"uploads", "Uploads", "Upload", FieldNamed("Uploads")},
    {"downloads", "Downloads", "Dnload", FieldNamed("Downloads")},
    {"upload_kb", "Kilobytes up", "Up kB", FieldNamed("Uk")},
    {"download_kb", "Kilobytes down", "Down kB", FieldNamed("Dk")},
};
// MakeColumns() sizes its array by kDayCounterCount, so a counter added to this table alone stops
// the build.
static_assert(std::size(kCounters) == kDayCounterCount);

// A name put together at compile time.
struct Name {
    // Add() checks no bound itself, but the names are made in constant expressions, where a write
    // past 16 characters fails to compile.
    char text[16]{};
    size_t size = 0;
    constexpr void Add(char c) { text[size++] = c; }
    constexpr void Add(std::string_view s) {
        for (char c : s) Add(c);
    }
    constexpr std::string_view View() const { return {text, size}; }
};

// The speed of a slot the editor shows ("Local", "300"), else "slot 22".
constexpr Name SlotTitle(size_t slot) {
    Name n;
    if (slot < kShownSlotCount) {
        n.Add(kSlotSpeeds[slot]);
    } else {
        n.Add("slot ");
        n.Add(static_cast<char>('0' + slot / 10));
        n.Add(static_cast<char>('0' + slot % 10));
    }
    return n;
}

// Its column: "calls_local", "calls_300", ..., "slot_22".
constexpr Name SlotColumn(size_t slot) {
    const Name title = SlotTitle(slot);
    Name n;
    if (slot < kShownSlotCount) n.Add("calls_");
    for (char c : title.View()) n.Add(c == ' ' ? '_' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return n;
}

template <Name (*Make)(size_t)>
constexpr auto AllSlots() {
    std::array<Name, kSpeedSlotCount> names{};
    for (size_t i = 0; i < names.size(); ++i) names[i] = Make(i);
    return names;
}
// These must be static arrays: the column names and SlotName() are string views into their text,
// and views into a temporary Name would dangle.
constexpr auto kSlotTitles = AllSlots<SlotTitle>();
constexpr auto kSlotColumns = AllSlots<SlotColumn>();

// The slots the editor shows are those of the field table; the rest are hidden.
constexpr HistoryField SlotField(size_t i) {
    // kHistoryFields holds the day counters first and the shown slots after them, hence the
    // offset. A hidden slot gets a nameless two-byte field at its own place in the record.
    return i < kShownSlotCount ? kHistoryFields[kDayCounterCount + i]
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
        c[n++] = {kSlotColumns[i].View(), ColumnKind::Word, SlotField(i), i >= kShownSlotCount, false};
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

std::string_view SlotName(size_t slot) { return kSlotTitles[slot].View(); }

bool DateIsCanonical(const HistoryRecord& r) {
    // The text has room for 8 characters. With a length of 5, characters 5 to 7 must be zero; with
    // 8 nothing is left to test.
    if (r.DateLen > 8) return false;
    for (size_t i = r.DateLen; i < 8; ++i)
        if (r.DateChars[i] != 0) return false;
    return true;
}

}  // namespace ds::datatool
