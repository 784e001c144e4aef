// One HTML page with inline CSS and SVG: no script, nothing fetched, so it
// opens from disk and prints as it shows.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datatool/board_files.h"
#include "datatool/cli.h"
#include "datatool/commands.h"
#include "datatool/dates.h"
#include "datatool/output.h"
#include "datatool/periods.h"

namespace ds::datatool {

namespace {

constexpr int kMaxPoints = 1500;  // a line chart's points; longer periods are averaged into buckets
// The charts' own units, which are CSS pixels too: a chart is never drawn
// narrower, so its labels keep their size on a phone and the chart scrolls.
constexpr double kWidth = 880, kLeft = 72, kRight = 16, kTop = 16;

// Colours that stay apart in grey: dark, middle and light, and dashes for lines.
constexpr const char* kDark = "#1f3b73";
constexpr const char* kMiddle = "#d9822b";
constexpr const char* kLight = "#9cc3e6";

// A candidate for the busiest days table; index is the day number passed to Collect::Day(), which
// breaks ties between days with equal calls and is printed in the Day column.
struct BusyDay {
    int32_t day;
    uint64_t index;
    uint32_t calls;
    std::string date;
};

// Filled by VisitDays() in ReadBoard(), then read by PeriodText() and Charts(). Both maps are
// ordered, and that order is relied on: the moving averages and the first and last date need
// ascending days, the bars ascending months.
struct Collect : DayVisitor {
    Sums total;
    std::map<int32_t, uint64_t> callsPerDay;  // calendar day: calls (a day twice in the file counts twice)
    std::map<int, Sums> months;
    std::vector<BusyDay> busiest;  // the ten busiest days so far
    // One call updates all four members, so the totals, both maps and the top ten cover the same
    // days.
    void Day(const HistoryRecord& r, int32_t day, uint64_t index) override {
        total.Add(r);
        callsPerDay[day] += r.Calls;
        months[PeriodKey(day, Period::Month)].Add(r);
        Keep({day, index, r.Calls, std::string(DateText(r).View())});
    }
    // Inserts d in rank order and holds the list at ten, so no sort of all the days is needed.
    void Keep(const BusyDay& d) {
        // True when a ranks ahead of b: more calls first, and on equal calls the lower index.
        auto later = [](const BusyDay& a, const BusyDay& b) {
            return a.calls != b.calls ? a.calls > b.calls : a.index < b.index;
        };
        // A full list turns away a day that does not outrank its last entry: with 40 calls at
        // index 7 in last place, 40 calls at index 9 are dropped, 41 are not.
        if (busiest.size() == 10 && !later(d, busiest.back())) return;
        busiest.insert(std::upper_bound(busiest.begin(), busiest.end(), d, later), d);
        if (busiest.size() > 10) busiest.pop_back();
    }
};

// Works byte by byte from the source, so an ampersand it writes is not escaped again. UTF-8 passes
// through unchanged. The apostrophe is left alone, so the result fits element text and
// double-quoted attributes, not single-quoted ones.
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

// For SVG numbers: rounded to a tenth of a unit and, unlike Int(), without grouping, since a comma
// would split a coordinate in two.
std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

// 3059801 as 3,059,801.
std::string Int(int64_t v) {
    std::string digits = std::to_string(v < 0 ? -v : v), o = v < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: 1234567 gets one at i = 1 (six left) and at i = 4 (three left). The test on i
        // keeps 123 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) o += ',';
        o += digits[i];
    }
    return o;
}
// Values must stay below 2^63 to keep their sign in the cast. With both overloads present, a
// 32-bit argument is ambiguous, so callers cast it to 64 bits first.
std::string Int(uint64_t v) { return Int(static_cast<int64_t>(v)); }
// Just 1 takes the singular; zero gives "0 days".
std::string Int(size_t n, const char* one, const char* many) { return Int(static_cast<uint64_t>(n)) + " " + (n == 1 ? one : many); }

// One decimal, the whole part grouped.
std::string Decimal(double v) {
    // Rounding to tenths before splitting lets a carry reach the whole part: 9.96 becomes 100
    // tenths and prints as 10.0, not 9.10.
    auto tenths = static_cast<int64_t>(std::llround(v * 10));
    return Int(tenths / 10) + "." + std::to_string(tenths % 10);
}

// The value axis: a round step (1, 2, 2.5 or 5 times a power of ten, never
// below 1 since the counters are whole) and the first multiple of it at or
// above the maximum, in at most five steps.
struct Axis {
    // The defaults serve a chart whose values are all zero: grid lines at 0 and 1, and a top that
    // Y() can divide by.
    int64_t step = 1, top = 1;
};
// For a maximum of 23, steps 1 and 2 need 23 and 12 steps, 2.5 is skipped, and 5 needs five, so
// the top is 25. For 110, steps 10 and 20 need 11 and 6, and 25 needs five, so the top is 125.
Axis ValueAxis(double max) {
    Axis a;
    if (max <= 0) return a;
    for (int64_t p = 1;; p *= 10) {
        for (int64_t m2 : {2, 4, 5, 10}) {  // twice the factor, so that 2.5 stays whole
            // Drops 2.5 itself, at p = 1, where the step would not be whole; 25, 250 and so on
            // pass.
            if (m2 * p % 2 != 0) continue;
            int64_t step = m2 * p / 2;
            auto steps = static_cast<int64_t>(std::ceil(max / static_cast<double>(step)));
            if (steps <= 5) return {step, steps * step};
        }
    }
}

// Writes one figure straight into the caller's string: the constructor opens the figure and the
// svg and draws the grid, the other methods append shapes, and End() must be called once to close
// the tags. Whatever the caller appends to the same string in between lands inside the svg. Later
// shapes paint over earlier ones, so the grid lies behind the data. The string must outlive the
// chart.
class Chart {
  public:
    // The id goes in unescaped, so it must be a plain name, unique on the page; the title and
    // labels are escaped. The room below the plot is `bottom`: with 44 the chart is 180 + 16 + 44
    // = 240 units high.
    Chart(std::string& out, const std::string& id, const std::string& title, const std::string& xLabel,
          const std::string& yLabel, double maxValue, double bottom = 44)
        : out_(out), axis_(ValueAxis(maxValue)), height_(kPlotHeight + kTop + bottom) {
        out_ += "<figure id=\"" + id + "\"><div class=\"scroll\"><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                Num(kWidth) + " " + Num(height_) + "\" role=\"img\"><title>" + Escape(title) + "</title>\n";
        // The top is a multiple of the step, so the last line falls exactly on it.
        for (int64_t v = 0; v <= axis_.top; v += axis_.step) {
            double y = Y(static_cast<double>(v));
            // The label is set 6 units left of the plot, and its baseline 4 below the line so that
            // the digits look centred on it.
            out_ += "<line class=\"grid\" x1=\"" + Num(kLeft) + "\" x2=\"" + Num(kWidth - kRight) + "\" y1=\"" + Num(y) +
                    "\" y2=\"" + Num(y) + "\"/><text class=\"tick y\" x=\"" + Num(kLeft - 6) + "\" y=\"" + Num(y + 4) +
                    "\" text-anchor=\"end\">" + Int(v) + "</text>\n";
        }
        out_ += "<text class=\"axis\" x=\"" + Num(kLeft + (kWidth - kLeft - kRight) / 2) + "\" y=\"" +
                Num(height_ - 6) + "\" text-anchor=\"middle\">" + Escape(xLabel) + "</text>";
        // The move comes first and the turn second, so the label turns about its own anchor,
        // halfway down the plot, and reads upwards.
        out_ += "<text class=\"axis\" transform=\"translate(14 " + Num(kTop + kPlotHeight / 2) +
                ") rotate(-90)\" text-anchor=\"middle\">" + Escape(yLabel) + "</text>\n";
    }
    void End(const std::string& caption) {
        out_ += "</svg></div><figcaption>" + Escape(caption) + "</figcaption></figure>\n";
    }
    // SVG's y grows downwards, so 0 lies at 196 and the axis top at 16. With a top of 25, the
    // value 5 lies at 16 + 180 * 0.8 = 160.
    double Y(double v) const { return kTop + kPlotHeight * (1 - v / static_cast<double>(axis_.top)); }
    // Point i of n, the first on the left edge of the plot and the last on the right. A single
    // point goes to the middle, which also avoids dividing by n - 1 = 0.
    static double X(double i, double n) { return kLeft + (kWidth - kLeft - kRight) * (n <= 1 ? 0.5 : i / (n - 1)); }
    // A band of `n` slots across the plot, for bars.
    static double SlotX(size_t i, size_t n) { return kLeft + (kWidth - kLeft - kRight) * static_cast<double>(i) / static_cast<double>(n); }
    // The plot is 880 - 72 - 16 = 792 units wide, so 12 slots are 66 each. n must not be zero.
    static double SlotWidth(size_t n) { return (kWidth - kLeft - kRight) / static_cast<double>(n); }
    void XLabel(double x, const std::string& text, const char* anchor = "middle") {
        out_ += "<text class=\"tick x\" x=\"" + Num(x) + "\" y=\"" + Num(kTop + kPlotHeight + 16) +
                "\" text-anchor=\"" + anchor + "\">" + Escape(text) + "</text>";
    }
    // Read downwards, for labels too many to stand side by side.
    void TurnedXLabel(double x, const std::string& text) {
        // The end of the text is the anchor, 6 units under the plot, so labels of different
        // lengths all start from the plot's edge and hang down from it.
        out_ += "<text class=\"tick x\" text-anchor=\"end\" transform=\"translate(" + Num(x + 4) + " " +
                Num(kTop + kPlotHeight + 6) + ") rotate(-90)\">" + Escape(text) + "</text>";
    }
    // Spans the values v0 to v1, with v0 the lower. An SVG rectangle is placed by its upper edge,
    // hence y1. The width is held at 0.3 or more so that very many bars do not vanish, and the
    // height at 0 or more, since a negative one is invalid.
    void Bar(double x, double w, double v0, double v1, const char* cls, const std::string& tip) {
        double y0 = Y(v0), y1 = Y(v1);
        out_ += "<rect class=\"" + std::string(cls) + "\" x=\"" + Num(x) + "\" y=\"" + Num(y1) + "\" width=\"" +
                Num(std::max(w, 0.3)) + "\" height=\"" + Num(std::max(y0 - y1, 0.0)) + "\"><title>" + Escape(tip) +
                "</title></rect>";
    }
    // A point with no neighbour to draw a line to.
    void Mark(double x, double v, double r, const char* cls, const std::string& tip) {
        out_ += "<circle class=\"" + std::string(cls) + "\" cx=\"" + Num(x) + "\" cy=\"" + Num(Y(v)) + "\" r=\"" +
                Num(r) + "\"><title>" + Escape(tip) + "</title></circle>\n";
    }
    // The same string the caller appends to; public because MonthLabels() writes to it too.
    std::string& out_;

  private:
    static constexpr double kPlotHeight = 180;
    Axis axis_;
    double height_;
};

// Month labels along a bar chart: at most about twelve of them.
void MonthLabels(Chart& c, const std::vector<int>& keys) {
    // Rounds up: 24 months give every second label, twelve in all, and 25 give every third, nine
    // in all. The minimum of 1 keeps the loop below moving.
    size_t every = std::max<size_t>(1, (keys.size() + 11) / 12);
    for (size_t i = 0; i < keys.size(); i += every)
        c.XLabel(Chart::SlotX(i, keys.size()) + Chart::SlotWidth(keys.size()) / 2, PeriodName(keys[i], Period::Month));
    c.out_ += "\n";
}

// Each class needs a matching .sw rule in Head(), or its swatch has no colour: the l classes stand
// for lines, the c classes for bars. Names are escaped, classes are not.
void Legend(std::string& out, const std::vector<std::pair<const char*, std::string>>& items) {
    out += "<p class=\"legend\">";
    for (const auto& [cls, name] : items)
        out += "<span><i class=\"sw " + std::string(cls) + "\"></i> " + Escape(name) + "</span> ";
    out += "</p>\n";
}

// When the page was made.
std::string MadeAt() {
    const int64_t seconds = MadeAtSeconds();
    // Division rounds towards zero, so times before 1970 are shifted first to round down: -1
    // second gives day -1, leaving 86399 seconds, 23:59, rather than a negative time of day.
    auto days = static_cast<int32_t>(seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400);
    int64_t rest = seconds - int64_t{days} * 86400;
    char hm[16];
    std::snprintf(hm, sizeof hm, " %02d:%02d UTC", static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60));
    return IsoText(days) + hm;
}

// Either end may be open. With both open the text is empty, and callers test for that to choose
// their wording.
std::string RangeText(const DayRange& r) {
    std::string s;
    if (r.from) s += "from " + IsoText(*r.from);
    if (r.to) s += std::string(s.empty() ? "" : " ") + "to " + IsoText(*r.to);
    return s;
}

// Totals, the charts and the busiest days, for a range that holds days.
void Charts(std::string& h, Collect& c, const std::string& period) {
    h += "<h2>Totals</h2>\n<table id=\"totals\"><tr><th></th><th class=\"n\">Total</th><th class=\"n\">Per day</th></tr>\n";
    auto cs = Counters();
    for (size_t k = 0; k < cs.size(); ++k) {
        // Needs at least one collected day, as do the charts below; RunReport() does not come here
        // without one. Place k in Counters() and in the sums must mean the same counter.
        double avg = static_cast<double>(c.total.counters[k]) / static_cast<double>(c.total.days);
        h += "<tr><td>" + Escape(std::string(cs[k].title)) + "</td><td class=\"n\">" + Int(c.total.counters[k]) +
             "</td><td class=\"n\">" + Decimal(avg) + "</td></tr>\n";
    }
    h += "</table>\n";

    // Calls per day with the 7- and 30-day moving averages, in buckets of
    // several days when there are more days than points.
    {
        // Copied from the ordered map, so days ascend and each occurs once; the window below
        // depends on both.
        std::vector<std::pair<int32_t, double>> daily(c.callsPerDay.begin(), c.callsPerDay.end());
        size_t n = daily.size();
        // A sliding window in one pass: each day is added once and dropped once it lies `days` or
        // more behind. With calls 4, 6 and 8 on days 1, 2 and 10, the 7-day values are 4, 5 and 8,
        // for by day 10 both earlier days have left.
        auto average = [&](size_t days) {
            // Over the calendar days of the window that are in the file.
            std::vector<double> a(n);
            double sum = 0;
            size_t lo = 0;
            for (size_t i = 0; i < n; ++i) {
                sum += daily[i].second;
                while (daily[i].first - daily[lo].first >= static_cast<int32_t>(days)) sum -= daily[lo++].second;
                // Divides by the days present, not by 7 or 30, so gaps do not count as zero calls.
                // Day i never leaves its own window, so the divisor is at least 1.
                a[i] = sum / static_cast<double>(i - lo + 1);
            }
            return a;
        };
        std::vector<double> a7 = average(7), a30 = average(30);
        // Both divisions round up: 1500 days stay one per point, while 1501 give buckets of two
        // and 751 points, the last holding a single day.
        size_t bucket = std::max<size_t>(1, (n + kMaxPoints - 1) / kMaxPoints);
        size_t points = (n + bucket - 1) / bucket;
        double max = 0;
        // The highest single day bounds the chart, since no average or bucket mean can exceed it.
        for (auto& d : daily) max = std::max(max, d.second);
        std::string xLabel = bucket == 1 ? "day" : "day (each point the mean of " + Int(bucket, "day", "days") + ")";
        h += "<h2>Calls per day</h2>\n";
        // Has to come before the chart is built, whose constructor opens the svg; a paragraph does
        // not belong inside one.
        Legend(h, {{"l1", "calls"}, {"l2", "7-day average"}, {"l3", "30-day average (dashed)"}});
        Chart ch(h, "calls-per-day", "Calls per day, " + period, xLabel, "calls", max);
        // Mean of value(i) over bucket p. The last bucket may be short, so its end is cut at n and
        // the divisor is its real size.
        auto mean = [&](size_t p, auto value) {
            double s = 0;
            size_t b = p * bucket, e = std::min(n, b + bucket);
            for (size_t i = b; i < e; ++i) s += value(i);
            return s / static_cast<double>(e - b);
        };
        // Appends to h while ch is open, so the line lands inside its svg. All three lines go
        // through the same buckets and share their x positions.
        auto line = [&](const char* cls, const std::string& title, auto value) {
            h += "<polyline class=\"" + std::string(cls) + "\" points=\"";
            for (size_t p = 0; p < points; ++p)
                h += Num(Chart::X(static_cast<double>(p), static_cast<double>(points))) + "," + Num(ch.Y(mean(p, value))) +
                     (p + 1 < points ? " " : "");
            h += "\"><title>" + Escape(title) + "</title></polyline>\n";
        };
        auto dailyCalls = [&](size_t i) { return daily[i].second; };
        // Happens just when n is 1, as buckets above one day begin at 751 points. A polyline
        // through one point would draw nothing.
        if (points == 1) {
            // One day: the three values are the same.
            ch.Mark(Chart::X(0, 1), daily[0].second, 5, "c1", IsoText(daily[0].first) + ": " +
                    Int(static_cast<int64_t>(daily[0].second)) + " calls");
            ch.XLabel(Chart::X(0, 1), IsoText(daily[0].first));
        } else {
            line("daily", "calls per day", dailyCalls);
            line("avg7", "7-day moving average", [&](size_t i) { return a7[i]; });
            line("avg30", "30-day moving average", [&](size_t i) { return a30[i]; });
            // Up to five dates, each point labelled once.
            size_t last = points;
            // Spreads five picks evenly, ends included. With 3 points they are 0, 0, 1, 1, 2, and
            // the repeats are skipped; `last` starts at a value no pick can have.
            for (size_t i = 0; i < 5; ++i) {
                size_t p = (points - 1) * i / 4;
                if (p == last) continue;
                last = p;
                // A bucket is labelled with its first day. The outer labels are anchored at their
                // outer ends so that they run inwards.
                ch.XLabel(Chart::X(static_cast<double>(p), static_cast<double>(points)), IsoText(daily[p * bucket].first),
                          p == 0 ? "start" : p + 1 == points ? "end" : "middle");
            }
        }
        ch.End(Int(n, "day", "days") + " with a date, " + Int(points, "point", "points"));
    }

    std::vector<int> keys;
    for (const auto& [k, s] : c.months) keys.push_back(k);
    size_t m = keys.size();
    // One bar chart by month. A series pairs a place in the counters with a CSS class, and names
    // must run parallel to it. Stacked series share one bar, others stand side by side in the
    // month's slot.
    auto monthly = [&](const char* id, const std::string& title, const std::string& yLabel,
                       const std::vector<std::pair<size_t, const char*>>& series, bool stacked,
                       const std::vector<std::string>& names) {
        double max = 0;
        for (int k : keys) {
            double sum = 0;
            for (const auto& [counter, cls] : series) {
                double v = static_cast<double>(c.months[k].counters[counter]);
                // The axis must hold the whole pile when stacked, but just the tallest bar when
                // not: 3, 4 and 5 need 12 or 5.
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
        // Bars leave 15% of the slot free, half on each side: 12 months give slots of 66 and 56.1
        // for the bars.
        double slot = Chart::SlotWidth(m), gap = slot * 0.15;
        for (size_t i = 0; i < m; ++i) {
            // The keys came from this same map, so the lookup finds an entry and adds none.
            const Sums& s = c.months[keys[i]];
            double base = 0, x = Chart::SlotX(i, m) + gap / 2, w = slot - gap;
            for (size_t j = 0; j < series.size(); ++j) {
                double v = static_cast<double>(s.counters[series[j].first]);
                std::string tip = PeriodName(keys[i], Period::Month) + ", " + names[j] + ": " + Int(s.counters[series[j].first]);
                if (stacked) {
                    // Each piece starts where the one before ended, so the first series is at the
                    // bottom.
                    ch.Bar(x, w, base, base + v, series[j].second, tip);
                    base += v;
                } else {
                    // The month's width is shared equally: 56.1 over two series makes bars of
                    // 28.05.
                    double bw = w / static_cast<double>(series.size());
                    ch.Bar(x + bw * static_cast<double>(j), bw, 0, v, series[j].second, tip);
                }
            }
        }
        h += "\n";
        MonthLabels(ch, keys);
        ch.End(Int(m, "month", "months"));
    };
    // The numbers are places in the counters array, so these three calls must change along with
    // its order.
    monthly("new-users", "New users per month", "new users", {{2, "c1"}}, false, {"new users"});
    monthly("posts", "Posts per month by kind", "posts", {{3, "c1"}, {4, "c2"}, {5, "c3"}}, true,
            {"public", "private", "netmail"});
    monthly("kilobytes", "Kilobytes uploaded and downloaded per month", "kilobytes", {{9, "c1"}, {10, "c3"}}, false,
            {"uploaded", "downloaded"});

    // Calls by connection speed over the whole period, every bar named.
    {
        double max = 0;
        for (uint64_t v : c.total.slots) max = std::max(max, static_cast<double>(v));
        h += "<h2>Calls by connection speed</h2>\n";
        // The larger bottom, 84 instead of 44, makes room for the turned names.
        Chart ch(h, "speeds", "Calls by connection speed, " + period, "connection speed (bits per second)", "calls", max,
                 84);
        size_t n = c.total.slots.size();
        for (size_t i = 0; i < n; ++i) {
            double slot = Chart::SlotWidth(n), x = Chart::SlotX(i, n);
            ch.Bar(x + slot * 0.1, slot * 0.8, 0, static_cast<double>(c.total.slots[i]), "c1",
                   std::string(SlotName(i)) + ": " + Int(c.total.slots[i]) + " calls");
            ch.TurnedXLabel(x + slot / 2, std::string(SlotName(i)));
        }
        ch.End("every slot of the record; the last four are not shown by the editor");
    }

    h += "<h2>The ten busiest days</h2>\n<table id=\"busiest\"><tr><th class=\"n\">Day</th><th>Date</th><th "
         "class=\"n\">Calls</th></tr>\n";
    // Keep() has already put these in rank order.
    for (const auto& d : c.busiest)
        h += "<tr><td class=\"n\">" + Int(d.index) + "</td><td>" + IsoText(d.day) + "</td><td class=\"n\">" +
             Int(static_cast<int64_t>(d.calls)) + "</td></tr>\n";
    h += "</table>\n";
}

}  // namespace

void SetUpReport(CLI::App& app) {
    // Shared, because the callback runs after this function has returned; its copies of the
    // pointers keep alive what the options are parsed into.
    auto o = std::make_shared<ReportOptions>();
    auto dates = std::make_shared<DateArgs>();
    CLI::App* cmd = app.add_subcommand("report", "one self-contained HTML page of tables and charts");
    AddSoleBoard(cmd, o->board);
    AddOutput(cmd, o->output, "the HTML file to write; - for standard output");
    // The option must exist by now, as CLI11 throws on an unknown name, so this follows
    // AddOutput().
    cmd->get_option("--output")->required();
    AddRange(cmd, *dates);
    cmd->callback([o, dates] {
        // Worked out inside the callback, since the date arguments have their values only after
        // parsing.
        o->range = dates->Range();
        o->pivot = dates->pivot;
        Finish(RunReport(*o));
    });
}

namespace {

// The board's name (its first footer line, else its directory), its second
// footer line and its days in the range, the output refused or made ready
// before anything is read. 0, or the status to end with (said why).
int ReadBoard(const ReportOptions& o, Output& out, Collect& c, std::string* name, std::string* footer2) {
    BoardConfig board;
    std::string error, footer1;
    // A non-zero status ends the run before any day is visited.
    if (int status = OpenBoardAndOutput(o.board, o.output, &board, &out)) return status;
    if (!VisitDays(o.board, o.range, o.pivot, c, &error, &footer1, footer2)) {
        Complain(error);
        return kStatusIo;
    }
    *name = footer1.empty() ? o.board : footer1;
    return 0;
}

// The first and last day charted, or that there are none (in the range asked).
std::string PeriodText(const Collect& c, const std::string& asked) {
    // An empty map is the one sign of no days, here as in RunReport(), and must be ruled out
    // before begin() and rbegin() are read.
    if (c.callsPerDay.empty()) return "no days" + (asked.empty() ? "" : " " + asked);
    if (c.callsPerDay.size() == 1) return IsoText(c.callsPerDay.begin()->first);
    return IsoText(c.callsPerDay.begin()->first) + " to " + IsoText(c.callsPerDay.rbegin()->first);
}

// The page's head: its title and its style sheet.
void Head(std::string& h, const std::string& title) {
    // The class names here are those that Chart, Legend() and Charts() write, so a change on
    // either side needs the other. Printing lifts the minimum width, because paper cannot scroll
    // and the chart has to shrink to fit.
    h += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"color-scheme\" content=\"light dark\">\n<title>" + Escape(title) + "</title>\n<style>\n"
         "body{font:14px/1.4 sans-serif;color:#111;background:#fff;margin:2em auto;max-width:920px;padding:0 1em}\n"
         "h1{font-size:1.5em;margin:0}h2{font-size:1.15em;margin:1.6em 0 .3em}\n"
         "table{border-collapse:collapse;margin:.5em 0}td,th{padding:.15em .6em;border-bottom:1px solid #ccc}\n"
         "td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}\n"
         "figure{margin:.5em 0;page-break-inside:avoid;break-inside:avoid}\n"
         ".scroll{overflow-x:auto}svg{display:block;width:100%;min-width:" + Num(kWidth) + "px;height:auto;background:#fff}\n"
         "figcaption,.legend,footer{font-size:.9em;color:#333}.legend span{margin-right:1.2em}\n"
         ".grid{stroke:#ddd;stroke-width:1}.tick{font-size:12px;fill:#333}.axis{font-size:13px;fill:#111}\n"
         ".c1{fill:" + std::string(kDark) + "}.c2{fill:" + kMiddle + "}.c3{fill:" + kLight + "}\n"
         ".daily{fill:none;stroke:" + kLight + ";stroke-width:1}\n"
         ".avg7{fill:none;stroke:" + kMiddle + ";stroke-width:2}\n"
         ".avg30{fill:none;stroke:" + kDark + ";stroke-width:2;stroke-dasharray:6 3}\n"
         ".sw{display:inline-block;width:14px;height:10px;border:1px solid #555}\n"
         ".sw.l1,.sw.c3{background:" + kLight + "}.sw.l2,.sw.c2{background:" + kMiddle + "}.sw.l3,.sw.c1{background:" + kDark + "}\n"
         // On a dark screen the page goes dark and each chart stays on its
         // own light ground, where its three colours were chosen to be read.
         "@media screen and (prefers-color-scheme:dark){body{color:#e8e8e8;background:#16181c}"
         "td,th{border-color:#444}figcaption,.legend,footer{color:#c8c8c8}.sw{border-color:#aaa}svg{border-radius:4px}}\n"
         "@media print{body{margin:0;max-width:none;color:#111;background:#fff}h2{page-break-after:avoid}"
         ".scroll{overflow:visible}svg{min-width:0}}\n"
         "</style></head><body>\n";
}

}  // namespace

int RunReport(const ReportOptions& o) {
    Collect c;
    Output out;
    std::string name, footer2;
    if (int status = ReadBoard(o, out, c, &name, &footer2)) return status;
    // No days is a warning, not a failure: a short page is still written and the status is 0.
    const bool none = c.callsPerDay.empty();
    const std::string asked = RangeText(o.range), period = PeriodText(c, asked);
    if (none) Complain("warning: " + o.board + ": no days " + (asked.empty() ? "with a date" : asked) + ", nothing to chart");

    std::string h;
    // Room for a megabyte up front spares most of the regrowing while the page is pieced together.
    h.reserve(1 << 20);
    Head(h, name + ": " + period);
    h += "<h1>" + Escape(name) + "</h1>\n";
    if (!footer2.empty()) h += "<p>" + Escape(footer2) + "</p>\n";
    if (none) {
        h += "<p id=\"period\">No days " + Escape(asked.empty() ? "with a date in the file" : asked) +
             ": no totals and no charts.</p>\n";
    } else {
        h += "<p id=\"period\">" + Escape(period) + ", " + Int(c.total.days, "day", "days") + "</p>\n";
        Charts(h, c, period);
    }
    h += "<footer><p>Made by daystats-data " DAYSTATS_VERSION " from " + Escape(o.board) + " on " + MadeAt() +
         ".</p></footer>\n</body></html>\n";

    std::string error;
    // The page is written in one go once complete. Close() is reached only if Flush() succeeded,
    // and a failure of either ends with kStatusIo.
    if (!out.Flush(h, true) || !out.Close(&error)) {
        Complain(error);
        return kStatusIo;
    }
    return 0;
}

}  // namespace ds::datatool
