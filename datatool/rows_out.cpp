#include "datatool/rows_out.h"

#include <charconv>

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

void AppendRow(std::string& out, Format f, const HistoryRecord& r, uint64_t index, bool first, int pivot) {
    const bool json = f == Format::Json;
    if (json) out += first ? "\n{" : ",\n{";
    std::string date;
    bool firstCell = true;
    for (const Column& c : Columns()) {
        if (json) {
            if (!firstCell) out += ',';
            out += '"';
            out += c.name;
            out += "\":";
        } else if (!firstCell) {
            out += ',';
        }
        firstCell = false;
        switch (c.kind) {
        case ColumnKind::Index: AppendNumber(out, index); break;
        case ColumnKind::Date:
            date.clear();
            AppendCp437AsUtf8(date, DateText(r).View());
            if (json)
                AppendJsonString(out, date);
            else
                AppendCsvText(out, date);
            break;
        case ColumnKind::IsoDate: {
            if (json) out += '"';
            if (auto day = BoardDay(r, pivot)) {
                char iso[10];
                IsoText(*day, iso);
                out.append(iso, 10);
            }
            if (json) out += '"';
            break;
        }
        case ColumnKind::Word: AppendNumber(out, WordAt(r, c.offset)); break;
        case ColumnKind::Long: AppendNumber(out, LongAt(r, c.offset)); break;
        case ColumnKind::TailHex:
            if (json) out += '"';
            AppendHex(out, r.TailBytes, sizeof r.TailBytes);
            if (json) out += '"';
            break;
        case ColumnKind::DateRawHex:
            if (json) out += '"';
            if (!DateIsCanonical(r)) AppendHex(out, reinterpret_cast<const uint8_t*>(&r), 9);
            if (json) out += '"';
            break;
        }
    }
    out += json ? "}" : "\n";
}

void AppendEnd(std::string& out, Format f, bool any) {
    if (f == Format::Json) out += any ? "\n]\n" : "]\n";
}

}  // namespace ds::datatool
