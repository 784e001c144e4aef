/*
 * Checks a board's HISTORY.DAT and reports what it finds as text lines or JSON. RunCheck reads the
 * file once, testing each record by itself and against the dates before it, and notes in a table
 * which record first held each date. When the reading is done, that table yields the missing days,
 * and the reader tells of a fragment at the end. Findings formats and writes each result at once,
 * and its count decides the exit status.
 */
#include <algorithm>
#include <cstdio>
#include <memory>
#include <variant>
#include <vector>

#include "datatool/board_files.h"
#include "datatool/cli.h"
#include "datatool/columns.h"
#include "datatool/commands.h"
#include "datatool/dates.h"
#include "datatool/json_writer.h"
#include "datatool/output.h"
#include "datatool/text.h"

namespace ds::datatool {

namespace {

// The message for too many active minutes spells out 1440, so the two must change together.
constexpr int kMinutesPerDay = 24 * 60;

// A finding's own numbers and dates, beside those every finding has.
struct Detail {
    // Only a view: the key must outlive the call to Add, as the literals in RunCheck do.
    std::string_view key;
    // The type held decides whether the JSON value is written as a number or as a string.
    std::variant<int64_t, std::string> value;
};

// Findings go out as they are found, so memory does not grow with the file.
class Findings {
  public:
    Findings(bool json, Output& out) : json_(json), out_(out) {
        if (json_) lines_.Start(buf_);
    }
    // The details go into the JSON form only, so `message` must carry the same facts for a reader
    // of the text.
    void Add(uint64_t index, std::string_view date, const char* kind, const std::string& message,
             std::initializer_list<Detail> details = {}) {
        ++count_;
        // Dates come as the raw characters of the record, which need not be valid UTF-8, so they
        // are converted before either form is written.
        std::string d = Cp437AsUtf8(date);
        if (!json_) {
            // An empty date leaves out its space as well: "11: message" rather than "11 :
            // message".
            buf_ += std::to_string(index) + (d.empty() ? "" : " ") + d + ": " + message + "\n";
        } else {
            // The members in the order of their names.
            std::vector<Detail> all{{"date", d}, {"index", static_cast<int64_t>(index)}, {"kind", kind}, {"message", message}};
            all.insert(all.end(), details);
            std::sort(all.begin(), all.end(), [](const Detail& a, const Detail& b) { return a.key < b.key; });
            lines_.Next(buf_);
            JsonWriter j(buf_);
            j.BeginObject();
            for (const Detail& m : all) {
                j.Key(m.key);
                std::visit([&](const auto& v) { j.Value(v); }, m.value);
            }
            j.EndObject();
        }
        // Flush stands first so that it is called even after an earlier failure, and one failure
        // keeps ok_ false until End reports it.
        ok_ = out_.Flush(buf_) && ok_;
    }
    // False when a write failed.
    bool End() {
        if (json_) lines_.End(buf_);
        return out_.Flush(buf_, true) && ok_;
    }
    uint64_t count() const { return count_; }

  private:
    bool json_;
    Output& out_;
    std::string buf_;
    bool ok_ = true;
    uint64_t count_ = 0;
    JsonLines lines_;
};

std::string Shown(int32_t day) { return IsoText(day); }

}  // namespace

void SetUpCheck(CLI::App& app) {
    auto o = std::make_shared<CheckOptions>();
    auto dates = std::make_shared<DateArgs>();
    CLI::App* cmd = app.add_subcommand("check", "report what is wrong or odd in HISTORY.DAT; status 1 if anything");
    AddSoleBoard(cmd, o->board);
    AddTextFormat(cmd, o->json);
    AddOutput(cmd, o->output, "write to FILE instead of standard output (-, the default)");
    AddPivot(cmd, *dates);
    cmd->callback([o, dates] {
        // DateArgs is filled while the command line is parsed, so the pivot can be copied only
        // now, in the callback.
        o->pivot = dates->pivot;
        Finish(RunCheck(*o));
    });
}

int RunCheck(const CheckOptions& o) {
    BoardConfig board;
    std::string error;
    HistoryReader history;
    Output out;
    // A non-zero status ends the run before the history is touched. OpenBoardHistory then fills
    // `board` again and refuses a file with a half-made move.
    if (int status = OpenBoardAndOutput(o.board, o.output, &board, &out)) return status;
    if (!OpenBoardHistory(o.board, &board, &history, &error)) {
        Complain(error);
        return kStatusIo;
    }
    Findings f(o.json, out);
    // Every calendar date the pivot allows, and the first record with it.
    const int32_t base = FirstDayOfPivot(o.pivot);
    // The place in the table is the day less `base`, and 0 means no record, which works because
    // records are numbered from 1. Its size depends on the span of the pivot, not on the file.
    std::vector<uint32_t> firstIndex(kPivotSpanDays, 0);
    std::optional<int32_t> previous, lowest, highest;
    uint64_t index = 0;
    const HistoryRecord* block = nullptr;
    while (uint32_t n = history.Next(&block, &error)) {
        for (uint32_t k = 0; k < n; ++k) {
            const HistoryRecord& r = block[k];
            ++index;
            const ShortString shownDate = DateText(r);
            std::string_view date = shownDate.View();
            if (r.DateLen > 8)
                f.Add(index, date, "length_byte",
                      "the date's length byte is " + std::to_string(r.DateLen) + ", above 8",
                      {{"length_byte", r.DateLen}});
            auto day = BoardDay(r, o.pivot);
            // A record without a calendar date leaves `previous` and the table alone, so the next
            // good date is compared with the last good one. The tests below the dates still apply
            // to it.
            if (!day) {
                f.Add(index, date, "not_a_date", "the date is not a calendar date (MM/DD/YY)");
            } else {
                // Compared with the dated record just before, not with the highest so far: days 5,
                // 3, 4 give one finding, for the 3.
                if (previous && *day < *previous)
                    f.Add(index, date, "out_of_order", "comes after the later date " + Shown(*previous),
                          {{"previous_iso_date", Shown(*previous)}});
                // Keeps the first record of a date. If records 2, 5 and 7 share one, both 5 and 7
                // are reported as the same as 2.
                uint32_t& seen = firstIndex[static_cast<size_t>(*day - base)];
                if (seen != 0)
                    f.Add(index, date, "duplicate_date", "the same date as record " + std::to_string(seen),
                          {{"first_index", seen}});
                else
                    seen = static_cast<uint32_t>(index);
                previous = day;
                if (!lowest || *day < *lowest) lowest = day;
                if (!highest || *day > *highest) highest = day;
            }
            uint32_t slots = 0;
            // The slots are 16 bits wide, and added in 32 bits their sum can pass 65535 without
            // wrapping round to match Calls by chance.
            for (size_t s = 0; s < sizeof r.SpeedCalls / 2; ++s) slots += r.SpeedCalls[s];
            if (slots != r.Calls)
                f.Add(index, date, "speed_slots",
                      "the speed slots add up to " + std::to_string(slots) + ", the calls are " +
                          std::to_string(r.Calls),
                      {{"slots_sum", slots}, {"calls", static_cast<unsigned>(r.Calls)}});
            // Exactly 1440 minutes is a full day and passes; 1441 is reported.
            if (r.Active > kMinutesPerDay)
                f.Add(index, date, "active_minutes",
                      std::to_string(r.Active) + " active minutes, more than the 1440 of a day",
                      {{"active_minutes", static_cast<unsigned>(r.Active)}});
        }
    }
    // Next gives 0 at the end and on a failed read alike; only the message tells them apart.
    // Without this test a file read in part would be reported on as if whole.
    if (!error.empty()) {
        Complain(error);
        return kStatusIo;
    }
    // Without any calendar date there is no range to search for gaps.
    if (lowest) {
        for (int32_t d = *lowest; d <= *highest;) {
            if (firstIndex[static_cast<size_t>(d - base)] != 0) {
                ++d;
                continue;
            }
            // `d` is the first day missing. The search needs no bound of its own, because the
            // highest date has a record and stops it. With records on days 10 and 14, `d` is 11,
            // gapEnd 13, and 3 days are reported under the record of day 14.
            int32_t gapEnd = d;
            while (firstIndex[static_cast<size_t>(gapEnd + 1 - base)] == 0) ++gapEnd;
            // Named by the record of the day after the gap.
            uint32_t next = firstIndex[static_cast<size_t>(gapEnd + 1 - base)];
            std::string after = IsoText(gapEnd + 1), nextDate = BoardText(gapEnd + 1);
            int32_t days = gapEnd - d + 1;
            f.Add(next, nextDate, "missing_days",
                  (days == 1 ? "1 day missing before " + after + ": " + Shown(d)
                             : std::to_string(days) + " days missing before " + after + ": " + Shown(d) + " to " +
                                   Shown(gapEnd)),
                  {{"from_iso_date", Shown(d)}, {"to_iso_date", Shown(gapEnd)}, {"days", days}});
            // Goes on at the day that ended the gap, which is known to have a record.
            d = gapEnd + 1;
        }
    }
    // The fragment is numbered as the record it would have been: after 10 whole records it is
    // reported as 11, with no date.
    if (history.fragmentBytes() != 0)
        f.Add(index + 1, std::string_view(), "trailing_fragment",
              std::to_string(history.fragmentBytes()) + " bytes at the end, less than a record",
              {{"bytes", history.fragmentBytes()}});
    bool written = f.End();
    // End has already sent out what was buffered. Close stands first in the test, so the output is
    // closed even after a failed write.
    if (!out.Close(&error) || !written) {
        Complain(error);
        return kStatusIo;
    }
    return f.count() == 0 ? 0 : kStatusFindings;
}

}  // namespace ds::datatool
