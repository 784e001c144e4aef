/*
 * Adds up the counters of a board's days per period and overall, and prints them as JSON or as a
 * text table. SetUpSummary declares the command and its options; its callback hands them to
 * RunSummary. There VisitDays feeds a Collect, which adds each day both to its period and to the
 * total. The output is built whole in one string and written at the end, so a failed read prints
 * no partial summary.
 */
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "datatool/board_files.h"
#include "datatool/cli.h"
#include "datatool/commands.h"
#include "datatool/json_writer.h"
#include "datatool/output.h"
#include "datatool/periods.h"

namespace ds::datatool {

namespace {

constexpr size_t kLineWidth = 80;

// `by` must be set before the visit, as Day derives the key from it. The map is sorted by key,
// which gives the order of the printed periods.
struct Collect : DayVisitor {
    Period by;
    std::map<int, Sums> periods;
    Sums total;
    void Day(const HistoryRecord& r, int32_t day, uint64_t) override {
        periods[PeriodKey(day, by)].Add(r);
        total.Add(r);
    }
};

size_t Digits(int64_t v) { return std::to_string(v).size(); }

// Each column as wide as its heading or its widest number: the same headings
// whatever the period.
size_t ColumnWidth(const Collect& c, size_t k) {
    // The total is measured as well as the periods, since its row stands in the same column.
    size_t w = std::max(std::strlen(Counters()[k].heading), Digits(c.total.counters[k]));
    for (const auto& [key, s] : c.periods) w = std::max(w, Digits(s.counters[k]));
    return w;
}

size_t LabelWidth(const Collect& c) {
    // The floor of 6 leaves room for the fixed labels, of which Month and Total are the longest
    // with 5 letters.
    size_t w = 6;
    for (const auto& [key, s] : c.periods) w = std::max(w, PeriodName(key, c.by).size());
    return w;
}

size_t DaysWidth(const Collect& c) { return std::max<size_t>(4, Digits(static_cast<int64_t>(c.total.days))); }

// Never cuts: a text wider than the width is written whole. "42" at width 5 becomes three spaces
// and 42, or 42 and three spaces with `left`.
void Pad(std::string& out, const std::string& text, size_t width, bool left = false) {
    if (left) out += text;
    if (text.size() < width) out.append(width - text.size(), ' ');
    if (!left) out += text;
}

void PrintTable(std::string& out, const Collect& c, size_t firstCounter, size_t lastCounter) {
    std::vector<std::pair<std::string, const Sums*>> rows;
    // Points into the map of c, which must not change while the rows are in use.
    for (const auto& [key, sums] : c.periods) rows.push_back({PeriodName(key, c.by), &sums});
    rows.push_back({"Total", &c.total});
    size_t labelWidth = LabelWidth(c), daysWidth = DaysWidth(c);
    Pad(out, c.by == Period::Month ? "Month" : c.by == Period::Year ? "Year" : "Day", labelWidth, true);
    // The added 1 is the blank between columns; TableWidth counts the same blank.
    Pad(out, "Days", daysWidth + 1);
    for (size_t k = firstCounter; k < lastCounter; ++k) Pad(out, Counters()[k].heading, ColumnWidth(c, k) + 1);
    out += '\n';
    for (const auto& r : rows) {
        Pad(out, r.first, labelWidth, true);
        Pad(out, std::to_string(r.second->days), daysWidth + 1);
        for (size_t k = firstCounter; k < lastCounter; ++k)
            Pad(out, std::to_string(r.second->counters[k]), ColumnWidth(c, k) + 1);
        out += '\n';
    }
}

size_t TableWidth(const Collect& c, size_t first, size_t last) {
    // Must follow the layout of PrintTable. Labels of 6 and days of 4 make 11, and a counter 5
    // wide adds 6, giving 17.
    size_t w = LabelWidth(c) + 1 + DaysWidth(c);
    for (size_t k = first; k < last; ++k) w += 1 + ColumnWidth(c, k);
    return w;
}

}  // namespace

void SetUpSummary(CLI::App& app) {
    static const std::vector<std::pair<std::string, Period>> kPeriods{
        {"month", Period::Month}, {"year", Period::Year}, {"weekday", Period::Weekday}};
    // Shared with the callback, which runs during parsing, after this function has returned.
    auto o = std::make_shared<SummaryOptions>();
    auto dates = std::make_shared<DateArgs>();
    CLI::App* cmd = app.add_subcommand("summary", "totals of every counter per period, and overall");
    AddSoleBoard(cmd, o->board);
    cmd->add_option("--by", o->by, "month (the default), year or weekday")->transform(Choice(kPeriods))
        ->type_name("TEXT");
    AddTextFormat(cmd, o->json);
    AddOutput(cmd, o->output, "write to FILE instead of standard output (-, the default)");
    AddRange(cmd, *dates);
    cmd->callback([o, dates] {
        // Read in the callback because the date arguments have their values only once the command
        // line is parsed.
        o->range = dates->Range();
        o->pivot = dates->pivot;
        Finish(RunSummary(*o));
    });
}

int RunSummary(const SummaryOptions& o) {
    Collect c;
    c.by = o.by;
    std::string error;
    BoardConfig board;
    Output out;
    // The output is opened before the days are visited, so a target that cannot be opened ends the
    // command before that work.
    if (int status = OpenBoardAndOutput(o.board, o.output, &board, &out)) return status;
    if (!VisitDays(o.board, o.range, o.pivot, c, &error)) {
        Complain(error);
        return kStatusIo;
    }
    auto cs = Counters();
    std::string text;
    if (o.json) {
        auto row = [&](JsonWriter& j, const std::string& name, const Sums& s) {
            j.BeginObject();
            j.Member("period", name);
            j.Member("days", s.days);
            for (size_t k = 0; k < cs.size(); ++k) j.Member(cs[k].column, s.counters[k]);
            j.EndObject();
        };
        JsonWriter j(text, 1);
        j.BeginObject();
        j.Member("by", o.by == Period::Month ? "month" : o.by == Period::Year ? "year" : "weekday");
        j.Key("periods");
        j.BeginArray();
        for (const auto& [key, s] : c.periods) row(j, PeriodName(key, o.by), s);
        j.EndArray();
        j.Key("total");
        row(j, "Total", c.total);
        j.EndObject();
        // The newline goes straight into text, so whatever the writer still holds has to come
        // first.
        j.Flush();
        text += '\n';
    } else if (TableWidth(c, 0, cs.size()) <= kLineWidth) {
        PrintTable(text, c, 0, cs.size());
    } else {
        // The counters in two tables when one would not fit the line.
        PrintTable(text, c, 0, 6);
        text += '\n';
        // Ranges exclude their end, so counter 6 appears only here. The label and the days are
        // repeated, which lets this table be read alone.
        PrintTable(text, c, 6, cs.size());
    }
    if (!out.Flush(text, true) || !out.Close(&error)) {
        Complain(error);
        return kStatusIo;
    }
    return 0;
}

}  // namespace ds::datatool
