/*
 * Feeds text held in memory to ReadDays and gathers what comes back, and writes days to a string
 * with DayWriter. ParseDays wraps the text in a source that hands it out in pieces and a sink that
 * fills the result, so both must not outlive the call's text and result.
 */
#include "datatool/parse_days.h"

#include <algorithm>

#include "datatool/rows_in.h"

namespace ds::datatool {

namespace {

class MemorySource : public TextSource {
  public:
    MemorySource(std::string_view text, size_t piece) : text_(text), piece_(piece == 0 ? text.size() : piece) {}
    bool Read(char* to, size_t room, size_t* got) override {
        *got = text_.copy(to, std::min(room, piece_));
        // The view shrinks by what was copied, so once the text is used up got is 0, which marks
        // the end.
        text_.remove_prefix(*got);
        return true;
    }

  private:
    std::string_view text_;
    size_t piece_;
};

class Collect : public DaySink {
  public:
    explicit Collect(ParsedDays& out) : out_(out) {}
    void Day(const HistoryRecord& r) override { out_.records.push_back(r); }
    void Error(const std::string& message) override { out_.errors.push_back(message); }

  private:
    ParsedDays& out_;
};

}  // namespace

ParsedDays ParseDays(std::string_view text, Format f, const std::string& name, size_t piece) {
    ParsedDays out;
    MemorySource in(text, piece);
    Collect sink(out);
    DaysRead read = ReadDays(in, f, name, sink);
    out.zeroFilled = read.zeroFilled;
    // Days may have reached the sink before the first error; a caller gets all days or none.
    if (!out.errors.empty()) out.records.clear();
    return out;
}

std::string Export(const std::vector<HistoryRecord>& rs, Format f) {
    std::string s;
    DayWriter w(f, 80);
    w.Start(s);
    for (size_t i = 0; i < rs.size(); ++i) w.Day(s, rs[i], i + 1);
    w.End(s);
    return s;
}

}  // namespace ds::datatool
