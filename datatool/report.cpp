// One HTML page with inline CSS and SVG: no script, nothing fetched, so it
// opens from disk and prints as it shows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datatool/cli.h"
#include "datatool/commands.h"
#include "datatool/dates.h"
#include "datatool/output.h"
#include "datatool/periods.h"

namespace ds::datatool {

namespace {

constexpr int kMaxPoints = 1500;  // a line chart's points; longer periods are averaged into buckets
constexpr double kWidth = 880, kHeight = 240, kLeft = 64, kRight = 16, kTop = 16, kBottom = 44;

// Colours that stay apart in grey: dark, middle and light, and dashes for lines.
constexpr const char* kDark = "#1f3b73";
constexpr const char* kMiddle = "#d9822b";
constexpr const char* kLight = "#9cc3e6";

struct BusyDay {
    int32_t day;
    uint64_t index;
    uint32_t calls;
    std::string date;
};

struct Collect : DayVisitor {
    Sums total;
    std::map<int32_t, uint64_t> callsPerDay;  // calendar day: calls (a day twice in the file counts twice)
    std::map<int, Sums> months;
    std::vector<BusyDay> busiest;  // the ten busiest days so far
    void Day(const HistoryRecord& r, int32_t day, uint64_t index) override {
        total.Add(r);
        callsPerDay[day] += r.Calls;
        months[PeriodKey(day, Period::Month)].Add(r);
        Keep({day, index, r.Calls, std::string(DateText(r).View())});
    }
    void Keep(const BusyDay& d) {
        auto later = [](const BusyDay& a, const BusyDay& b) {
            return a.calls != b.calls ? a.calls > b.calls : a.index < b.index;
        };
        if (busiest.size() == 10 && !later(d, busiest.back())) return;
        busiest.insert(std::upper_bound(busiest.begin(), busiest.end(), d, later), d);
        if (busiest.size() > 10) busiest.pop_back();
    }
};

std::string Escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        switch (c) {
        case '&': o += "&amp;"; break;
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '"': o += "&quot;"; break;
        default: o += c;
        }
    }
    return o;
}

std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

std::string Int(int64_t v) { return std::to_string(v); }

// A "nice" top of the value axis and its step.
double AxisTop(double max) {
    if (max <= 0) return 1;
    double p = std::pow(10, std::floor(std::log10(max)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * p >= max) return m * p;
    return 10 * p;
}

class Chart {
  public:
    Chart(std::string& out, const std::string& id, const std::string& title, const std::string& xLabel,
          const std::string& yLabel, double maxValue)
        : out_(out), top_(AxisTop(maxValue)) {
        out_ += "<figure id=\"" + id + "\"><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Num(kWidth) + " " +
                Num(kHeight) + "\" role=\"img\"><title>" + Escape(title) + "</title>\n";
        // The value axis: five steps, labelled.
        for (int i = 0; i <= 4; ++i) {
            double v = top_ * i / 4, y = Y(v);
            out_ += "<line class=\"grid\" x1=\"" + Num(kLeft) + "\" x2=\"" + Num(kWidth - kRight) + "\" y1=\"" + Num(y) +
                    "\" y2=\"" + Num(y) + "\"/><text class=\"tick\" x=\"" + Num(kLeft - 6) + "\" y=\"" + Num(y + 4) +
                    "\" text-anchor=\"end\">" + Int(static_cast<int64_t>(v)) + "</text>\n";
        }
        out_ += "<text class=\"axis\" x=\"" + Num(kLeft + (kWidth - kLeft - kRight) / 2) + "\" y=\"" +
                Num(kHeight - 6) + "\" text-anchor=\"middle\">" + Escape(xLabel) + "</text>";
        out_ += "<text class=\"axis\" transform=\"translate(14 " + Num(kTop + (kHeight - kTop - kBottom) / 2) +
                ") rotate(-90)\" text-anchor=\"middle\">" + Escape(yLabel) + "</text>\n";
    }
    void End(const std::string& caption) {
        out_ += "</svg><figcaption>" + Escape(caption) + "</figcaption></figure>\n";
    }
    double Y(double v) const { return kTop + (kHeight - kTop - kBottom) * (1 - v / top_); }
    static double X(double i, double n) { return kLeft + (kWidth - kLeft - kRight) * (n <= 1 ? 0.5 : i / (n - 1)); }
    // A band of `n` slots across the plot, for bars.
    static double SlotX(size_t i, size_t n) { return kLeft + (kWidth - kLeft - kRight) * static_cast<double>(i) / static_cast<double>(n); }
    static double SlotWidth(size_t n) { return (kWidth - kLeft - kRight) / static_cast<double>(n); }
    void XLabel(double x, const std::string& text, const char* anchor = "middle") {
        out_ += "<text class=\"tick\" x=\"" + Num(x) + "\" y=\"" + Num(kHeight - kBottom + 14) +
                "\" text-anchor=\"" + anchor + "\">" + Escape(text) + "</text>";
    }
    void Bar(double x, double w, double v0, double v1, const char* cls, const std::string& tip) {
        double y0 = Y(v0), y1 = Y(v1);
        out_ += "<rect class=\"" + std::string(cls) + "\" x=\"" + Num(x) + "\" y=\"" + Num(y1) + "\" width=\"" +
                Num(std::max(w, 0.3)) + "\" height=\"" + Num(std::max(y0 - y1, 0.0)) + "\"><title>" + Escape(tip) +
                "</title></rect>";
    }
    std::string& out_;
    double top_;
};

// Month labels along a bar chart: at most about twelve of them.
void MonthLabels(Chart& c, const std::vector<int>& keys) {
    size_t every = std::max<size_t>(1, (keys.size() + 11) / 12);
    for (size_t i = 0; i < keys.size(); i += every)
        c.XLabel(Chart::SlotX(i, keys.size()) + Chart::SlotWidth(keys.size()) / 2, PeriodName(keys[i], Period::Month));
    c.out_ += "\n";
}

void Legend(std::string& out, const std::vector<std::pair<const char*, std::string>>& items) {
    out += "<p class=\"legend\">";
    for (const auto& [cls, name] : items)
        out += "<span><i class=\"sw " + std::string(cls) + "\"></i> " + Escape(name) + "</span> ";
    out += "</p>\n";
}

}  // namespace

void SetUpReport(CLI::App& app) {
    auto o = std::make_shared<ReportOptions>();
    auto dates = std::make_shared<DateArgs>();
    CLI::App* cmd = app.add_subcommand("report", "one self-contained HTML page of tables and charts");
    AddBoard(cmd, o->board);
    cmd->add_option("-o,--output", o->output, "the HTML file to write")->option_text("FILE")->required();
    AddRange(cmd, *dates);
    cmd->callback([o, dates] {
        o->range = dates->Range();
        o->pivot = dates->pivot;
        Finish(RunReport(*o));
    });
}

int RunReport(const ReportOptions& o) {
    Collect c;
    std::string error, footer1, footer2;
    if (!VisitDays(o.board, o.range, o.pivot, c, &error, &footer1, &footer2)) {
        Complain(error);
        return kStatusIo;
    }
    std::string name = footer1.empty() ? o.board : footer1;
    std::string period = c.callsPerDay.empty()
                             ? "no days"
                             : IsoText(c.callsPerDay.begin()->first) + " to " + IsoText(c.callsPerDay.rbegin()->first);

    std::string h;
    h.reserve(1 << 20);
    h += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" + Escape(name) + ": " +
         Escape(period) + "</title>\n<style>\n"
         "body{font:14px/1.4 sans-serif;color:#111;background:#fff;margin:2em auto;max-width:920px;padding:0 1em}\n"
         "h1{font-size:1.5em;margin:0}h2{font-size:1.15em;margin:1.6em 0 .3em}\n"
         "table{border-collapse:collapse;margin:.5em 0}td,th{padding:.15em .6em;border-bottom:1px solid #ccc}\n"
         "td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}\n"
         "figure{margin:.5em 0;page-break-inside:avoid;break-inside:avoid}svg{width:100%;height:auto}\n"
         "figcaption,.legend{font-size:.9em;color:#333}.legend span{margin-right:1.2em}\n"
         ".grid{stroke:#ddd;stroke-width:1}.tick{font-size:11px;fill:#333}.axis{font-size:12px;fill:#111}\n"
         ".c1{fill:" + std::string(kDark) + "}.c2{fill:" + kMiddle + "}.c3{fill:" + kLight + "}\n"
         ".daily{fill:none;stroke:" + kLight + ";stroke-width:1}\n"
         ".avg7{fill:none;stroke:" + kMiddle + ";stroke-width:2}\n"
         ".avg30{fill:none;stroke:" + kDark + ";stroke-width:2;stroke-dasharray:6 3}\n"
         ".sw{display:inline-block;width:14px;height:10px;border:1px solid #555}\n"
         ".sw.l1,.sw.c3{background:" + kLight + "}.sw.l2,.sw.c2{background:" + kMiddle + "}.sw.l3,.sw.c1{background:" + kDark + "}\n"
         "@media print{body{margin:0;max-width:none}h2{page-break-after:avoid}}\n"
         "</style></head><body>\n";
    h += "<h1>" + Escape(name) + "</h1>\n";
    if (!footer2.empty()) h += "<p>" + Escape(footer2) + "</p>\n";
    h += "<p id=\"period\">" + Escape(period) + ", " + Int(static_cast<int64_t>(c.total.days)) + " days</p>\n";

    // Totals and daily averages.
    h += "<h2>Totals</h2>\n<table id=\"totals\"><tr><th></th><th class=\"n\">Total</th><th class=\"n\">Per day</th></tr>\n";
    auto cs = Counters();
    for (size_t k = 0; k < cs.size(); ++k) {
        double avg = c.total.days ? static_cast<double>(c.total.counters[k]) / static_cast<double>(c.total.days) : 0;
        h += "<tr><td>" + Escape(std::string(cs[k].title)) + "</td><td class=\"n\">" + Int(c.total.counters[k]) +
             "</td><td class=\"n\">" + Num(avg) + "</td></tr>\n";
    }
    h += "</table>\n";

    // Calls per day with the 7- and 30-day moving averages, in buckets of
    // several days when there are more days than points.
    {
        std::vector<std::pair<int32_t, double>> daily(c.callsPerDay.begin(), c.callsPerDay.end());
        size_t n = daily.size();
        auto average = [&](size_t days) {
            // Over the calendar days of the window that are in the file.
            std::vector<double> a(n);
            double sum = 0;
            size_t lo = 0;
            for (size_t i = 0; i < n; ++i) {
                sum += daily[i].second;
                while (daily[i].first - daily[lo].first >= static_cast<int32_t>(days)) sum -= daily[lo++].second;
                a[i] = sum / static_cast<double>(i - lo + 1);
            }
            return a;
        };
        std::vector<double> a7 = average(7), a30 = average(30);
        size_t bucket = std::max<size_t>(1, (n + kMaxPoints - 1) / kMaxPoints);
        size_t points = (n + bucket - 1) / bucket;
        double max = 0;
        for (auto& d : daily) max = std::max(max, d.second);
        std::string xLabel = bucket == 1 ? "day" : "day (each point the mean of " + Int(static_cast<int64_t>(bucket)) + " days)";
        h += "<h2>Calls per day</h2>\n";
        Legend(h, {{"l1", "calls"}, {"l2", "7-day average"}, {"l3", "30-day average (dashed)"}});
        Chart ch(h, "calls-per-day", "Calls per day, " + period, xLabel, "calls", max);
        auto line = [&](const char* cls, const std::string& title, auto value) {
            h += "<polyline class=\"" + std::string(cls) + "\" points=\"";
            for (size_t p = 0; p < points; ++p) {
                double s = 0;
                size_t b = p * bucket, e = std::min(n, b + bucket);
                for (size_t i = b; i < e; ++i) s += value(i);
                h += Num(Chart::X(static_cast<double>(p), static_cast<double>(points))) + "," +
                     Num(ch.Y(s / static_cast<double>(e - b))) + (p + 1 < points ? " " : "");
            }
            h += "\"><title>" + Escape(title) + "</title></polyline>\n";
        };
        if (n > 0) {
            line("daily", "calls per day", [&](size_t i) { return daily[i].second; });
            line("avg7", "7-day moving average", [&](size_t i) { return a7[i]; });
            line("avg30", "30-day moving average", [&](size_t i) { return a30[i]; });
            for (int i = 0; i < 5 && points > 1; ++i) {
                size_t p = (points - 1) * static_cast<size_t>(i) / 4;
                ch.XLabel(Chart::X(static_cast<double>(p), static_cast<double>(points)), IsoText(daily[p * bucket].first),
                          i == 0 ? "start" : i == 4 ? "end" : "middle");
            }
        }
        ch.End(Int(static_cast<int64_t>(n)) + " days with a date, " + Int(static_cast<int64_t>(points)) + " points");
    }

    std::vector<int> keys;
    for (const auto& [k, s] : c.months) keys.push_back(k);
    size_t m = keys.size();
    auto monthly = [&](const char* id, const std::string& title, const std::string& yLabel,
                       const std::vector<std::pair<size_t, const char*>>& series, bool stacked,
                       const std::vector<std::string>& names) {
        double max = 0;
        for (int k : keys) {
            double sum = 0;
            for (const auto& [counter, cls] : series) {
                double v = static_cast<double>(c.months[k].counters[counter]);
                sum = stacked ? sum + v : std::max(sum, v);
            }
            max = std::max(max, sum);
        }
        h += "<h2>" + Escape(title) + "</h2>\n";
        if (series.size() > 1) {
            std::vector<std::pair<const char*, std::string>> items;
            for (size_t s = 0; s < series.size(); ++s) items.push_back({series[s].second, names[s]});
            Legend(h, items);
        }
        Chart ch(h, id, title, "month", yLabel, max);
        double slot = Chart::SlotWidth(m), gap = slot * 0.15;
        for (size_t i = 0; i < m; ++i) {
            const Sums& s = c.months[keys[i]];
            double base = 0, x = Chart::SlotX(i, m) + gap / 2, w = slot - gap;
            for (size_t j = 0; j < series.size(); ++j) {
                double v = static_cast<double>(s.counters[series[j].first]);
                std::string tip = PeriodName(keys[i], Period::Month) + ", " + names[j] + ": " + Int(s.counters[series[j].first]);
                if (stacked) {
                    ch.Bar(x, w, base, base + v, series[j].second, tip);
                    base += v;
                } else {
                    double bw = w / static_cast<double>(series.size());
                    ch.Bar(x + bw * static_cast<double>(j), bw, 0, v, series[j].second, tip);
                }
            }
        }
        h += "\n";
        MonthLabels(ch, keys);
        ch.End(Int(static_cast<int64_t>(m)) + " months");
    };
    monthly("new-users", "New users per month", "new users", {{2, "c1"}}, false, {"new users"});
    monthly("posts", "Posts per month by kind", "posts", {{3, "c1"}, {4, "c2"}, {5, "c3"}}, true,
            {"public", "private", "netmail"});
    monthly("kilobytes", "Kilobytes uploaded and downloaded per month", "kilobytes", {{9, "c1"}, {10, "c3"}}, false,
            {"uploaded", "downloaded"});

    // Calls by connection speed over the whole period.
    {
        double max = 0;
        for (uint64_t v : c.total.slots) max = std::max(max, static_cast<double>(v));
        h += "<h2>Calls by connection speed</h2>\n";
        Chart ch(h, "speeds", "Calls by connection speed, " + period, "connection speed (bits per second)", "calls", max);
        size_t n = c.total.slots.size();
        for (size_t i = 0; i < n; ++i) {
            double slot = Chart::SlotWidth(n), x = Chart::SlotX(i, n);
            ch.Bar(x + slot * 0.1, slot * 0.8, 0, static_cast<double>(c.total.slots[i]), "c1",
                   std::string(SlotName(i)) + ": " + Int(static_cast<int64_t>(c.total.slots[i])) + " calls");
            if (i % 2 == 0 || n <= 13) ch.XLabel(x + slot / 2, std::string(SlotName(i)));
        }
        ch.End("every slot of the record; the last four are not shown by the editor");
    }

    h += "<h2>The ten busiest days</h2>\n<table id=\"busiest\"><tr><th class=\"n\">Day</th><th>Date</th><th "
         "class=\"n\">Calls</th></tr>\n";
    for (const auto& d : c.busiest)
        h += "<tr><td class=\"n\">" + Int(static_cast<int64_t>(d.index)) + "</td><td>" + IsoText(d.day) +
             "</td><td class=\"n\">" + Int(d.calls) + "</td></tr>\n";
    h += "</table>\n<p class=\"legend\">Made by daystats-data from " + Escape(o.board) + ".</p>\n</body></html>\n";

    Output out;
    if (!out.Open(o.output, &error) || !out.Flush(h, true) || !out.Close(&error)) {
        Complain(error);
        return kStatusIo;
    }
    return 0;
}

}  // namespace ds::datatool
