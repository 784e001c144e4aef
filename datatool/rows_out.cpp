/*
 * Turns day records into CSV or JSON text, appended to a string the caller keeps. A caller needs
 * AppendStart, then AppendRow for each day, then AppendEnd, with one format throughout. AppendRow
 * prepares the date text and then parts ways: CSV goes to AppendCsvRow, which follows a list of
 * offsets worked out on its first use, while JSON walks the column table for each record. Both
 * build the row in a RowWriter, which hands it over when it is destroyed.
 */
#include "datatool/rows_out.h"

#include <array>
#include <charconv>
#include <cstring>

#include "datatool/columns.h"
#include "datatool/dates.h"
#include "datatool/text.h"

namespace ds::datatool {

namespace {

template <typename T>
void AppendNumber(std::string& out, T v) {
    char b[24];
    auto r = std::to_chars(b, b + sizeof b, v);
    out.append(b, r.ptr);
}

// Quotes the text only when it needs it, and doubles quotes inside: a"b becomes "a""b". A
// semicolon brings quotes too, though the separator written here is a comma.
void AppendCsvText(std::string& out, std::string_view s) {
    if (s.find_first_of(",\"\r\n;") == std::string_view::npos) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

void AppendHex(std::string& out, const uint8_t* bytes, size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
}

void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would be negative,
        // pass the test below 0x20 and be escaped one by one.
        auto b = static_cast<uint8_t>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendStart(std::string& out, Format f) {
    if (f == Format::Json) {
        // No line end here: AppendRow puts one before each object, so an export without days comes
        // out as "[]".
        out += "[";
        return;
    }
    bool first = true;
    for (const Column& c : Columns()) {
        if (!first) out += ',';
        out += c.name;
        first = false;
    }
    out += '\n';
}

namespace {

// Puts a row together in a buffer of its own, appended whole: a row is at
// most some 700 bytes (42 cells, the date at most 8 characters of 3 bytes,
// quoted).
class RowWriter {
  public:
    explicit RowWriter(std::string& out) : out_(out) {}
    // The row reaches the output only here, at the end of the writer's scope.
    ~RowWriter() { out_.append(buf_, at_); }
    void Put(char c) { buf_[at_++] = c; }
    void Put(std::string_view s) {
        std::memcpy(buf_ + at_, s.data(), s.size());
        at_ += s.size();
    }
    template <typename T>
    void Number(T v) {
        // 24 characters are enough for a 64-bit number, which takes at most 20 with its sign.
        auto r = std::to_chars(buf_ + at_, buf_ + at_ + 24, v);
        at_ = static_cast<size_t>(r.ptr - buf_);
    }
    void Hex(const uint8_t* b, size_t n) {
        static constexpr char kHex[] = "0123456789abcdef";
        for (size_t i = 0; i < n; ++i) {
            buf_[at_++] = kHex[b[i] >> 4];
            buf_[at_++] = kHex[b[i] & 15];
        }
    }

  private:
    std::string& out_;
    // No method checks the room left, so a longer row (more columns, wider texts) needs the bound
    // above worked out again.
    char buf_[1024];
    size_t at_ = 0;
};

}  // namespace

// The CSV row without looking at the table cell by cell: its columns are
// counted out once, and each day is the hot path of an export.
void AppendCsvRow(std::string& out, const HistoryRecord& r, uint64_t index, int pivot, std::string_view date) {
    // Built once, on the first call. It takes the first unbroken run of Word and Long columns, at
    // most 64 of them; the cells before and after the run are written by hand below, so their
    // order has to match the table, from which the header row is made.
    static const auto kPlan = [] {
        struct Plan {
            std::array<uint32_t, 64> offsets{};
            std::array<bool, 64> wide{};
            size_t first = 0, count = 0;
        } p;
        auto cols = Columns();
        while (p.first < cols.size() && cols[p.first].kind != ColumnKind::Word && cols[p.first].kind != ColumnKind::Long)
            ++p.first;
        for (size_t k = p.first; k < cols.size() && (cols[k].kind == ColumnKind::Word || cols[k].kind == ColumnKind::Long);
             ++k, ++p.count) {
            p.offsets[p.count] = cols[k].offset;
            p.wide[p.count] = cols[k].kind == ColumnKind::Long;
        }
        return p;
    }();
    RowWriter w(out);
    w.Number(index);
    w.Put(',');
    w.Put(date);
    w.Put(',');
    // Without a board day the cell stays empty, but its commas are written, so the later cells
    // keep their places.
    if (auto day = BoardDay(r, pivot)) {
        char iso[10];
        IsoText(*day, iso);
        w.Put(std::string_view(iso, 10));
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    for (size_t k = 0; k < kPlan.count; ++k) {
        w.Put(',');
        if (kPlan.wide[k]) {
            int32_t v;
            // Copied rather than read through a cast pointer, as the offset need not be aligned
            // for the type. Long is signed, Word unsigned.
            std::memcpy(&v, bytes + kPlan.offsets[k], 4);
            w.Number(v);
        } else {
            uint16_t v;
            std::memcpy(&v, bytes + kPlan.offsets[k], 2);
            w.Number(v);
        }
    }
    w.Put(',');
    w.Hex(r.TailBytes, sizeof r.TailBytes);
    w.Put(',');
    // The first 9 bytes of the record, as 18 digits, and only for a date that is not canonical;
    // otherwise the cell is empty.
    if (!DateIsCanonical(r)) w.Hex(bytes, 9);
    w.Put('\n');
}

void AppendRow(std::string& out, Format f, const HistoryRecord& r, uint64_t index, bool first, int pivot) {
    const bool json = f == Format::Json;
    // Kept between calls so that their memory is used again for the next row; hence the clearing.
    static thread_local std::string date, quoted;
    date.clear();
    quoted.clear();
    AppendCp437AsUtf8(date, DateText(r).View());
    if (json)
        AppendJsonString(quoted, date);
    else
        AppendCsvText(quoted, date);
    // The date is passed on already quoted, since AppendCsvRow copies it as it is.
    if (!json) return AppendCsvRow(out, r, index, pivot, quoted);
    RowWriter w(out);
    // The comma goes before an object, not after it, so nobody has to know which day is the last.
    if (json) w.Put(first ? "\n{" : ",\n{");
    bool firstCell = true;
    for (const Column& c : Columns()) {
        if (json) {
            if (!firstCell) w.Put(',');
            w.Put('"');
            w.Put(c.name);
            w.Put("\":");
        } else if (!firstCell) {
            w.Put(',');
        }
        firstCell = false;
        switch (c.kind) {
        case ColumnKind::Index: w.Number(index); break;
        case ColumnKind::Date: w.Put(quoted); break;
        case ColumnKind::IsoDate: {
            if (json) w.Put('"');
            if (auto day = BoardDay(r, pivot)) {
                char iso[10];
                IsoText(*day, iso);
                w.Put(std::string_view(iso, 10));
            }
            if (json) w.Put('"');
            break;
        }
        case ColumnKind::Word: w.Number(WordAt(r, c.offset)); break;
        case ColumnKind::Long: w.Number(LongAt(r, c.offset)); break;
        case ColumnKind::TailHex:
            if (json) w.Put('"');
            w.Hex(r.TailBytes, sizeof r.TailBytes);
            if (json) w.Put('"');
            break;
        case ColumnKind::DateRawHex:
            if (json) w.Put('"');
            if (!DateIsCanonical(r)) w.Hex(reinterpret_cast<const uint8_t*>(&r), 9);
            if (json) w.Put('"');
            break;
        }
    }
    w.Put(json ? '}' : '\n');
}

void AppendEnd(std::string& out, Format f, bool any) {
    if (f == Format::Json) out += any ? "\n]\n" : "]\n";
}

}  // namespace ds::datatool
