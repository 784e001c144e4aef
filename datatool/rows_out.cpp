/*
 * Turns days into text appended to the caller's string. EachCell walks the columns of a record for
 * both formats, so a CSV row and a JSON object carry the same cells in the same order. DayWriter
 * is called as Start, then Day per record, then End. For JSON, lines_ keeps the state between
 * these calls, while a CSV row depends on nothing before it.
 */
#include "datatool/rows_out.h"

#include <array>
#include <charconv>
#include <vector>

#include "datatool/columns.h"
#include "datatool/dates.h"
#include "datatool/hex.h"
#include "datatool/text.h"

namespace ds::datatool {

namespace {

// The cells of a day in column order, each a number or a text, to `put`.
template <typename Put>
void EachCell(const HistoryRecord& r, uint64_t index, int pivot, Put&& put) {
    // One buffer per thread, refilled for each day to reuse its memory; a view of it holds only
    // until the next call on that thread.
    static thread_local std::string date;
    date.clear();
    AppendCp437AsUtf8(date, DateText(r).View());
    std::optional<int32_t> day = BoardDay(r, pivot);
    char iso[10], hex[32];
    for (const Column& c : Columns()) {
        switch (c.kind) {
        case ColumnKind::Index: put(c, static_cast<int64_t>(index)); break;
        case ColumnKind::Date: put(c, std::string_view(date)); break;
        case ColumnKind::IsoDate:
            if (day) IsoText(*day, iso);
            // The ten characters leave no room for a terminator, hence the explicit length;
            // without a calendar date the cell is empty.
            put(c, std::string_view(iso, day ? sizeof iso : 0));
            break;
        case ColumnKind::Word:
        case ColumnKind::Long: put(c, FieldValue(r, c.field)); break;
        case ColumnKind::TailHex:
            put(c, std::string_view(hex, PutHex(hex, r.TailBytes, sizeof r.TailBytes)));
            break;
        case ColumnKind::DateRawHex: {
            size_t n = DateIsCanonical(r) ? 0 : 9;
            put(c, std::string_view(hex, PutHex(hex, reinterpret_cast<const uint8_t*>(&r), n)));
            break;
        }
        }
    }
}

// A CSV row is put together in a buffer of its own and appended whole: it is
// at most some 700 bytes (42 cells, the date at most 8 characters of 3 bytes,
// quoted).
class CsvRow {
  public:
    void Separate() {
        // A non-zero at_ means a cell came before, so a row's first cell must not be empty: the
        // next one would get no comma.
        if (at_ != 0) buf_[at_++] = ',';
    }
    void Cell(int64_t v) {
        Separate();
        at_ = static_cast<size_t>(std::to_chars(buf_ + at_, buf_ + at_ + 24, v).ptr - buf_);
    }
    // Quoted when it holds a separator, a quote or a line break.
    void Cell(std::string_view s) {
        // Indexed by the byte as unsigned, since a UTF-8 byte above 0x7F could be a negative char.
        static constexpr auto kQuoted = [] {
            std::array<bool, 256> q{};
            for (char c : {',', ';', '"', '\r', '\n'}) q[static_cast<uint8_t>(c)] = true;
            return q;
        }();
        Separate();
        bool quote = false;
        for (char c : s) quote |= kQuoted[static_cast<uint8_t>(c)];
        if (!quote) return Put(s);
        buf_[at_++] = '"';
        for (char c : s) {
            // A quote inside is doubled: a"b is written as "a""b".
            if (c == '"') buf_[at_++] = '"';
            buf_[at_++] = c;
        }
        buf_[at_++] = '"';
    }
    void Put(std::string_view s) {
        s.copy(buf_ + at_, s.size());
        at_ += s.size();
    }
    void End(std::string& out) {
        buf_[at_++] = '\n';
        out.append(buf_, at_);
    }

  private:
    char buf_[1024];
    size_t at_ = 0;
};

}  // namespace

void DayWriter::Start(std::string& out) {
    if (format_ == Format::Json) return lines_.Start(out);
    CsvRow row;
    for (const Column& c : Columns()) row.Cell(c.name);
    row.End(out);
}

void DayWriter::Day(std::string& out, const HistoryRecord& r, uint64_t index) {
    if (format_ == Format::Csv) {
        CsvRow row;
        EachCell(r, index, pivot_, [&](const Column&, auto v) { row.Cell(v); });
        return row.End(out);
    }
    static const auto kKeys = [] {
        std::vector<JsonKey> keys;
        for (const Column& c : Columns()) keys.emplace_back(c.name);
        return keys;
    }();
    lines_.Next(out);
    JsonWriter json(out);
    json.BeginObject();
    // Keys are matched by position alone: EachCell must put exactly one cell per column, or later
    // values would land under the wrong names.
    const JsonKey* key = kKeys.data();
    EachCell(r, index, pivot_, [&](const Column&, auto v) { json.Member(*key++, v); });
    json.EndObject();
}

void DayWriter::End(std::string& out) {
    if (format_ == Format::Json) lines_.End(out);
}

}  // namespace ds::datatool
