#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "datatool/cli.h"
#include "datatool/commands.h"
#include "datatool/periods.h"

namespace ds::datatool {

namespace {

constexpr size_t kLineWidth = 80;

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

void PrintTable(const Collect& c, size_t firstCounter, size_t lastCounter) {
    std::vector<std::pair<std::string, const Sums*>> rows;
    for (const auto& [key, sums] : c.periods) rows.push_back({PeriodName(key, c.by), &sums});
    rows.push_back({"Total", &c.total});
    size_t labelWidth = 6;
    for (const auto& r : rows) labelWidth = std::max(labelWidth, r.first.size());
    size_t daysWidth = std::max<size_t>(4, Digits(static_cast<int64_t>(c.total.days)));
    std::vector<size_t> width;
    size_t line = labelWidth + 1 + daysWidth;
    for (size_t k = firstCounter; k < lastCounter; ++k) {
        size_t w = 0;
        for (const auto& r : rows) w = std::max(w, Digits(r.second->counters[k]));
        width.push_back(w);
        line += 1 + w;
    }
    // The short headings where the numbers are narrower, the long ones
    // as far as the line has room for them.
    std::vector<const char*> heading;
    for (size_t k = firstCounter; k < lastCounter; ++k) {
        size_t& w = width[k - firstCounter];
        size_t shortW = std::strlen(Counters()[k].shortHeading);
        if (shortW > w) {
            line += shortW - w;
            w = shortW;
        }
        heading.push_back(Counters()[k].shortHeading);
    }
    for (size_t k = firstCounter; k < lastCounter; ++k) {
        size_t& w = width[k - firstCounter];
        size_t longW = std::strlen(Counters()[k].heading);
        if (longW <= w) {
            heading[k - firstCounter] = Counters()[k].heading;
        } else if (line + longW - w <= kLineWidth) {
            line += longW - w;
            w = longW;
            heading[k - firstCounter] = Counters()[k].heading;
        }
    }
    std::printf("%-*s %*s", static_cast<int>(labelWidth), c.by == Period::Month ? "Month"
                                                          : c.by == Period::Year ? "Year"
                                                                                 : "Day",
                static_cast<int>(daysWidth), "Days");
    for (size_t k = firstCounter; k < lastCounter; ++k)
        std::printf(" %*s", static_cast<int>(width[k - firstCounter]), heading[k - firstCounter]);
    std::printf("\n");
    for (const auto& r : rows) {
        std::printf("%-*s %*llu", static_cast<int>(labelWidth), r.first.c_str(), static_cast<int>(daysWidth),
                    static_cast<unsigned long long>(r.second->days));
        for (size_t k = firstCounter; k < lastCounter; ++k)
            std::printf(" %*lld", static_cast<int>(width[k - firstCounter]),
                        static_cast<long long>(r.second->counters[k]));
        std::printf("\n");
    }
}

// The width the whole table would take with the short headings.
size_t TableWidth(const Collect& c, size_t first, size_t last) {
    size_t w = 7 + 1 + std::max<size_t>(4, Digits(static_cast<int64_t>(c.total.days)));
    for (size_t k = first; k < last; ++k) {
        size_t col = std::strlen(Counters()[k].shortHeading);
        for (const auto& [key, s] : c.periods) col = std::max(col, Digits(s.counters[k]));
        col = std::max(col, Digits(c.total.counters[k]));
        w += 1 + col;
    }
    return w;
}

}  // namespace

void SetUpSummary(CLI::App& app) {
    static const std::vector<std::pair<std::string, Period>> kPeriods{
        {"month", Period::Month}, {"year", Period::Year}, {"weekday", Period::Weekday}};
    auto o = std::make_shared<SummaryOptions>();
    auto dates = std::make_shared<DateArgs>();
    CLI::App* cmd = app.add_subcommand("summary", "totals of every counter per period, and overall");
    AddBoard(cmd, o->board);
    cmd->add_option("--by", o->by, "month (the default), year or weekday")->transform(Choice(kPeriods))
        ->type_name("TEXT");
    cmd->add_flag("--json", o->json, "the same numbers as JSON");
    AddRange(cmd, *dates);
    cmd->callback([o, dates] {
        o->range = dates->Range();
        o->pivot = dates->pivot;
        Finish(RunSummary(*o));
    });
}

int RunSummary(const SummaryOptions& o) {
    Collect c;
    c.by = o.by;
    std::string error;
    if (!VisitDays(o.board, o.range, o.pivot, c, &error)) {
        Complain(error);
        return kStatusIo;
    }
    auto cs = Counters();
    if (o.json) {
        auto row = [&](const std::string& name, const Sums& s) {
            nlohmann::ordered_json j;
            j["period"] = name;
            j["days"] = s.days;
            for (size_t k = 0; k < cs.size(); ++k) j[std::string(cs[k].column)] = s.counters[k];
            return j;
        };
        nlohmann::ordered_json out;
        out["by"] = o.by == Period::Month ? "month" : o.by == Period::Year ? "year" : "weekday";
        out["periods"] = nlohmann::ordered_json::array();
        for (const auto& [key, s] : c.periods) out["periods"].push_back(row(PeriodName(key, o.by), s));
        out["total"] = row("Total", c.total);
        std::printf("%s\n", out.dump(1).c_str());
        return 0;
    }
    // One table when it fits the line, else the counters in two tables.
    if (TableWidth(c, 0, cs.size()) <= kLineWidth) {
        PrintTable(c, 0, cs.size());
    } else {
        PrintTable(c, 0, 6);
        std::printf("\n");
        PrintTable(c, 6, cs.size());
    }
    return 0;
}

}  // namespace ds::datatool
