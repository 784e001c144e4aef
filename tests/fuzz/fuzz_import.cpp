#include "fuzz_import.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "datatool/parse_days.h"
#include "fuzz_support.h"

namespace ds::fuzz {

namespace {

bool SameBytes(const std::vector<HistoryRecord>& a, const std::vector<HistoryRecord>& b) {
    // The empty test keeps memcmp from getting the null pointer an empty vector's data() may
    // return.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

void RoundTrip(const std::vector<HistoryRecord>& rs) {
    for (datatool::Format f : {datatool::Format::Csv, datatool::Format::Json}) {
        datatool::ParsedDays back = datatool::ParseDays(datatool::Export(rs, f), f, "again");
        FUZZ_CHECK(back.errors.empty());
        FUZZ_CHECK(SameBytes(back.records, rs));
        FUZZ_CHECK(back.zeroFilled.empty());
    }
}

}  // namespace

void CheckImport(const uint8_t* data, size_t size, datatool::Format format) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    datatool::ParsedDays d = datatool::ParseDays(text, format, "in");
    // Read as it streams in, in pieces (up to nine, so that the run stays
    // linear): the same days, the same messages.
    size_t piece = size == 0 ? 1 : 1 + size / (1 + data[0] % 9);
    datatool::ParsedDays pieces = datatool::ParseDays(text, format, "in", piece);
    FUZZ_CHECK(SameBytes(pieces.records, d.records));
    FUZZ_CHECK(pieces.errors == d.errors);
    FUZZ_CHECK(pieces.zeroFilled == d.zeroFilled);
    if (d.errors.empty()) {
        RoundTrip(d.records);
    } else {
        FUZZ_CHECK(d.records.empty());
        for (const std::string& e : d.errors) {
            // "in:LINE:COLUMN: what", both numbers from 1.
            FUZZ_CHECK(e.rfind("in:", 0) == 0);
            size_t a = e.find(':', 3), b = a == std::string::npos ? a : e.find(':', a + 1);
            FUZZ_CHECK(b != std::string::npos && a > 3 && b > a + 1 && e.size() > b + 2 && e[b + 1] == ' ');
            FUZZ_CHECK(e[3] != '0' && e[a + 1] != '0');
        }
    }
    // The input's bytes as days of HISTORY.DAT, any bytes at all.
    std::vector<HistoryRecord> days(size / sizeof(HistoryRecord));
    if (!days.empty()) std::memcpy(days.data(), data, days.size() * sizeof(HistoryRecord));
    RoundTrip(days);
}

}  // namespace ds::fuzz
