#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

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

// Each column as wide as its heading or its widest number: the same headings
// whatever the period.
size_t ColumnWidth(const Collect& c, size_t k) {
    size_t w = std::max(std::strlen(Counters()[k].heading), Digits(c.total.counters[k]));
    for (const auto& [key, s] : c.periods) w = std::max(w, Digits(s.counters[k]));
    return w;
}

size_t LabelWidth(const Collect& c) {
    size_t w = 6;
    for (const auto& [key, s] : c.periods) w = std::max(w, PeriodName(key, c.by).size());
    return w;
}

size_t DaysWidth(const Collect& c) { return std::max<size_t>(4, Digits(static_cast<int64_t>(c.total.days))); }

void PrintTable(const Collect& c, size_t firstCounter, size_t lastCounter) {
    std::vector<std::pair<std::string, const Sums*>> rows;
    for (const auto& [key, sums] : c.periods) rows.push_back({PeriodName(key, c.by), &sums});
    rows.push_back({"Total", &c.total});
    auto labelWidth = static_cast<int>(LabelWidth(c)), daysWidth = static_cast<int>(DaysWidth(c));
    std::printf("%-*s %*s", labelWidth, c.by == Period::Month ? "Month" : c.by == Period::Year ? "Year" : "Day",
                daysWidth, "Days");
    for (size_t k = firstCounter; k < lastCounter; ++k)
        std::printf(" %*s", static_cast<int>(ColumnWidth(c, k)), Counters()[k].heading);
    std::printf("\n");
    for (const auto& r : rows) {
        std::printf("%-*s %*llu", labelWidth, r.first.c_str(), daysWidth, static_cast<unsigned long long>(r.second->days));
        for (size_t k = firstCounter; k < lastCounter; ++k)
            std::printf(" %*lld", static_cast<int>(ColumnWidth(c, k)), static_cast<long long>(r.second->counters[k]));
        std::printf("\n");
    }
}

size_t TableWidth(const Collect& c, size_t first, size_t last) {
    size_t w = LabelWidth(c) + 1 + DaysWidth(c);
    for (size_t k = first; k < last; ++k) w += 1 + ColumnWidth(c, k);
    return w;
}

}  // namespace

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
