// daystats-data diff: what changed between two copies of a history, day by
// day and field by field, under the CSV's column names.
#include <cstring>
#include <filesystem>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "data/board.h"
#include "data/move_record.h"
#include "datatool/board_files.h"
#include "datatool/cli.h"
#include "datatool/columns.h"
#include "datatool/commands.h"
#include "datatool/hex.h"
#include "datatool/json_writer.h"
#include "datatool/output.h"
#include "datatool/rows_out.h"
#include "datatool/text.h"

namespace ds::datatool {

namespace {

// A board's directory names its file through CONFIG.MV; anything else is
// the file itself. `kept` gains the files an output may not replace.
bool OpenSide(const std::string& arg, HistoryReader* r, std::string* shown, std::vector<std::string>* kept,
              std::string* error) {
    // With an error code is_directory does not throw: a path that is missing or cannot be looked
    // at counts as no directory and goes on to the file branch, where the open decides.
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
        BoardConfig board;
        if (!ReadBoardConfig(arg, &board, error)) return false;
        *shown = board.historyPath;
        for (std::string& f : BoardFilePaths(board)) kept->push_back(std::move(f));
        // Looked for before the open, so that a history caught in the middle of a move is refused
        // instead of compared.
        if (MoveLeftBehind(board.historyPath.c_str())) {
            *error = MoveLeftBehindText(board.historyPath);
            return false;
        }
        return r->Open(board.historyPath, error);
    }
    *shown = arg;
    kept->push_back(arg);
    // A board's HISTORY.DAT named as a file: a move left half made in it too.
    std::string name = std::filesystem::path(arg).filename().string();
    // Raises ASCII letters only, 'h' (104) to 'H' (72), so that the name is recognised in either
    // case.
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (name == kHistoryFileName && MoveLeftBehind(arg.c_str())) {
        *error = MoveLeftBehindText(arg);
        return false;
    }
    return r->Open(arg, error);
}

// One column's cell of a day, as the CSV has it, for the lines of a change.
using Cell = std::variant<int64_t, std::string>;

// Numbers stay numbers and everything else becomes text, and the type held decides later how JSON
// and the text lines show it. Index and IsoDate give an empty string, but Fields does not ask for
// them, since CellsDiffer is false for both. A date in canonical form leaves its raw column empty.
Cell CellValue(const HistoryRecord& r, const Column& c) {
    std::string s;
    switch (c.kind) {
    case ColumnKind::Word:
    case ColumnKind::Long: return FieldValue(r, c.field);
    case ColumnKind::Date: AppendCp437AsUtf8(s, DateText(r).View()); break;
    case ColumnKind::TailHex: AppendHex(s, r.TailBytes, sizeof r.TailBytes); break;
    case ColumnKind::DateRawHex:
        // Takes the first 9 bytes of the record as they lie in memory, so this depends on the date
        // standing at the start of HistoryRecord. CellsDiffer compares the same 9 bytes.
        if (!DateIsCanonical(r)) AppendHex(s, reinterpret_cast<const uint8_t*>(&r), 9);
        break;
    case ColumnKind::Index:
    case ColumnKind::IsoDate: break;
    }
    return s;
}

// Compares the stored values without building any text, so that an unchanged column costs no
// string. Its cases have to follow those of CellValue: a new kind of column needs a case in both.
bool CellsDiffer(const HistoryRecord& a, const HistoryRecord& b, const Column& c) {
    switch (c.kind) {
    case ColumnKind::Word:
    case ColumnKind::Long: return FieldValue(a, c.field) != FieldValue(b, c.field);
    case ColumnKind::Date: return DateText(a).View() != DateText(b).View();
    case ColumnKind::TailHex: return std::memcmp(a.TailBytes, b.TailBytes, sizeof a.TailBytes) != 0;
    case ColumnKind::DateRawHex: {
        bool ca = DateIsCanonical(a), cb = DateIsCanonical(b);
        // A canonical date has an empty raw cell, so canonical against not is a difference in
        // itself. Two canonical dates are equal here even when the days differ, as the Date column
        // reports that; only two non-canonical ones are compared byte by byte.
        return ca != cb || (!ca && std::memcmp(&a, &b, 9) != 0);
    }
    // Derived from the date, or the key itself.
    case ColumnKind::Index:
    case ColumnKind::IsoDate: return false;
    }
    return false;
}

// Which day a change is on: by index one number, by date each side's.
struct Where {
    // Day numbers count from 1, which leaves 0 free to mean absent. ByIndex puts its number in
    // oldDay for added days too, as the unpaired form shows whichever of the two is not 0.
    uint64_t oldDay = 0, newDay = 0;  // 0: not on that side
    bool paired = false;              // --by-date: both numbers are shown
};

// The changes as lines or JSON objects, written as they are found.
class Changes {
  public:
    Changes(const DiffOptions& o, Output& out) : json_(o.json), quiet_(o.quiet), out_(out) {
        // The opening of the JSON goes into the buffer here and End adds the close, so End has to
        // run even when no change was found. A quiet run leaves out both.
        if (json_ && !quiet_) lines_.Start(buf_);
    }

    // Grows in quiet runs too, since RunDiff takes its exit status from it.
    uint64_t count() const { return count_; }
    bool failed() const { return failed_; }

    // Each differing column is a change of its own: a day with three changed columns adds three to
    // the count. The day is headed by OLD's date, so a new date shows up as the new value of the
    // date column.
    void Fields(const Where& w, const HistoryRecord& a, const HistoryRecord& b) {
        for (const Column& c : Columns()) {
            if (!CellsDiffer(a, b, c)) continue;
            Cell from = CellValue(a, c), to = CellValue(b, c);
            if (json_) {
                Put([&](JsonWriter& j) {
                    Members(j, "changed", w, a);
                    j.Member("column", c.name);
                    j.Key("old");
                    // The visit picks the Value overload for the type the cell holds, number or
                    // string.
                    std::visit([&](const auto& v) { j.Value(v); }, from);
                    j.Key("new");
                    std::visit([&](const auto& v) { j.Value(v); }, to);
                });
            } else {
                Line(Head(w, a) + std::string(c.name) + " " + Text(from) + " -> " + Text(to));
            }
        }
    }

    // Reports a whole day with one word: "removed" or "added", or "changed" from a quiet ByIndex,
    // where only the count matters.
    void Day(const char* what, const Where& w, const HistoryRecord& r) {
        if (json_) return Put([&](JsonWriter& j) { Members(j, what, w, r); });
        Line(Head(w, r) + what);
    }

    // Counts as one change however many days share the date, so even two identical files give
    // status 1 under --by-date when a date repeats in them. A line reads: date 01/02/90: 2 days in
    // OLD (days 3, 7): not compared.
    void Duplicate(const char* side, std::string_view date, const std::vector<uint64_t>& days) {
        std::string d = Cp437AsUtf8(date);
        if (json_)
            return Put([&](JsonWriter& j) {
                j.Member("change", "duplicate_date");
                j.Member("file", side);
                j.Member("date", d);
                j.Key("days");
                j.BeginArray();
                for (uint64_t n : days) j.Value(n);
                j.EndArray();
            });
        std::string list;
        for (uint64_t n : days) list += (list.empty() ? "" : ", ") + std::to_string(n);
        Line("date " + Shown(d) + ": " + std::to_string(days.size()) + " days in " + side + " (days " + list +
             "): not compared");
    }

    void Fragments(std::span<const uint8_t> a, std::span<const uint8_t> b) {
        std::string ha, hb;
        AppendHex(ha, a.data(), a.size());
        AppendHex(hb, b.data(), b.size());
        if (json_)
            return Put([&](JsonWriter& j) {
                j.Member("change", "fragment");
                j.Member("old_bytes", static_cast<uint64_t>(a.size()));
                j.Member("new_bytes", static_cast<uint64_t>(b.size()));
                j.Member("old", ha);
                j.Member("new", hb);
            });
        auto size = [](size_t n) { return n == 0 ? std::string("none") : std::to_string(n) + " bytes"; };
        // The caller comes here only when the fragments differ, so equal sizes must mean different
        // bytes. One that is new in NEW reads: trailing fragment: none -> 12 bytes.
        Line("trailing fragment: " + size(a.size()) + " -> " + size(b.size()) +
             (a.size() == b.size() ? ", different bytes" : ""));
    }

    // Called once, after the last change. The forced flush comes first in the condition, so it is
    // tried even when an earlier one failed, and a failure at any point makes the result false.
    bool End() {
        if (json_ && !quiet_) lines_.End(buf_);
        return out_.Flush(buf_, true) && !failed_;
    }

  private:
    static std::string Shown(const std::string& s) { return s.empty() ? "(empty)" : s; }
    static std::string Text(const Cell& v) {
        return std::holds_alternative<std::string>(v) ? Shown(std::get<std::string>(v))
                                                      : std::to_string(std::get<int64_t>(v));
    }
    // A paired day that moved reads "day 5 -> 7 (01/02/90): ", one that stayed "day 5 (01/02/90):
    // ". An empty date drops the brackets.
    static std::string Head(const Where& w, const HistoryRecord& r) {
        std::string s = "day ";
        if (w.paired && w.oldDay != 0 && w.newDay != 0 && w.oldDay != w.newDay)
            s += std::to_string(w.oldDay) + " -> " + std::to_string(w.newDay);
        else
            s += std::to_string(w.oldDay != 0 ? w.oldDay : w.newDay);
        std::string d = Cp437AsUtf8(DateText(r).View());
        if (!d.empty()) s += " (" + d + ")";
        return s + ": ";
    }
    // What every change says: what it is, the day and its date.
    static void Members(JsonWriter& j, const char* what, const Where& w, const HistoryRecord& r) {
        j.Member("change", what);
        // By index there is a single "day" member. By date a side without the day has its member
        // left out, not written as 0.
        if (!w.paired) {
            j.Member("day", w.oldDay != 0 ? w.oldDay : w.newDay);
        } else {
            if (w.oldDay != 0) j.Member("old_day", w.oldDay);
            if (w.newDay != 0) j.Member("new_day", w.newDay);
        }
        j.Member("date", Cp437AsUtf8(DateText(r).View()));
    }
    void Line(const std::string& s) {
        // Counted before the quiet test, or -q would find nothing to base its status on.
        ++count_;
        if (quiet_) return;
        buf_ += s;
        buf_ += '\n';
        Flush();
    }
    // One change as an object of the members `write` writes.
    template <typename Write>
    void Put(Write&& write) {
        ++count_;
        if (quiet_) return;
        lines_.Next(buf_);
        {
            // The inner block ends the writer's life before Flush is handed the buffer it writes
            // to.
            JsonWriter j(buf_);
            j.BeginObject();
            write(j);
            j.EndObject();
        }
        Flush();
    }
    void Flush() {
        // Once set, the flag stays: a later flush that succeeds does not hide text lost earlier.
        // ByIndex looks at it to stop early.
        if (!out_.Flush(buf_)) failed_ = true;
    }

    bool json_, quiet_;
    Output& out_;
    std::string buf_;
    uint64_t count_ = 0;
    bool failed_ = false;
    JsonLines lines_;
};

// The records of a reader one at a time, a block read whenever one is used up.
class Days {
  public:
    Days(HistoryReader& r, std::string* error) : r_(r), error_(error) {}
    // The records left in the block, refilled when none are; 0 at the end.
    uint32_t Available() {
        // A 0 from Next is remembered in ended_, so the reader is not asked again after its end or
        // a failure. The two look alike here; only the error string tells them apart.
        if (left_ == 0 && !ended_) {
            left_ = r_.Next(&at_, error_);
            ended_ = left_ == 0;
        }
        return left_;
    }
    const HistoryRecord* at() const { return at_; }
    // n may not exceed what Available last returned, or left_ wraps around and at_ leaves the
    // block. As taken_ counts the records before at_, the record at()[k] is day taken() + k + 1.
    void Take(uint32_t n) {
        at_ += n;
        left_ -= n;
        taken_ += n;
    }
    uint64_t taken() const { return taken_; }

  private:
    HistoryReader& r_;
    std::string* error_;
    const HistoryRecord* at_ = nullptr;
    uint32_t left_ = 0;
    uint64_t taken_ = 0;
    bool ended_ = false;
};

// Both files side by side: only blocks that differ are looked into.
bool ByIndex(HistoryReader& a, HistoryReader& b, Changes& changes, bool quiet, std::string* error) {
    Days da(a, error), db(b, error);
    for (;;) {
        uint32_t na = da.Available(), nb = db.Available();
        // Tested before the zero counts: otherwise a failed read would pass for the end of a
        // shorter file, and the other side's days would be listed as added or removed.
        if (!error->empty()) return false;
        if (na == 0 || nb == 0) break;
        // The readers need not hand out equally long blocks, so only the shared part is compared.
        // With 100 and 60 records left, 60 are compared; then one side keeps 40 and the other
        // reads its next block.
        uint32_t n = na < nb ? na : nb;
        if (std::memcmp(da.at(), db.at(), n * sizeof(HistoryRecord)) != 0) {
            // One difference settles the status. The record passed is merely the first of the
            // block, not necessarily the changed one, which does no harm as nothing is printed.
            if (quiet) {
                changes.Day("changed", {}, *da.at());
                return true;
            }
            // The whole block differed somewhere; now the single records are found. With 200
            // taken, k = 4 is day 205.
            for (uint32_t k = 0; k < n; ++k)
                if (std::memcmp(da.at() + k, db.at() + k, sizeof(HistoryRecord)) != 0)
                    changes.Fields({da.taken() + k + 1, 0, false}, da.at()[k], db.at()[k]);
        }
        da.Take(n);
        db.Take(n);
        // True although output failed, because false stands for a read error here. End reports the
        // failed output later.
        if (changes.failed()) return true;
    }
    // What is left on one side only.
    for (auto [d, what] : {std::pair{&da, "removed"}, std::pair{&db, "added"}}) {
        // The loop above ended with one side used up, so at most one of these two rounds finds
        // records.
        while (uint32_t n = d->Available()) {
            if (quiet) {
                changes.Day(what, {}, *d->at());
                return true;
            }
            for (uint32_t k = 0; k < n; ++k) changes.Day(what, {d->taken() + k + 1, 0, false}, d->at()[k]);
            d->Take(n);
            if (changes.failed()) return true;
        }
        if (!error->empty()) return false;
    }
    return true;
}

// The shown date of a day, packed, as the key --by-date matches on.
struct DateKey {
    // The characters are copied in memory order and the bytes not used stay 0, so equal dates give
    // equal keys and ByDate can read the text back out of them. The length keeps a short text
    // apart from one padded with zero bytes.
    uint64_t chars = 0;
    uint8_t len = 0;
    bool operator==(const DateKey&) const = default;
};
struct DateKeyHash {
    size_t operator()(const DateKey& k) const { return std::hash<uint64_t>()(k.chars * 31 + k.len); }
};
DateKey KeyOf(const HistoryRecord& r) {
    DateKey k;
    // Held in a local so that the text d views lives through the copy. The copy relies on a date
    // having at most 8 characters, the size of chars.
    const ShortString text = DateText(r);
    std::string_view d = text.View();
    std::memcpy(&k.chars, d.data(), d.size());
    k.len = static_cast<uint8_t>(d.size());
    return k;
}

struct Seen {
    // A place to pair with only while count is 1; for a repeated date it is just the first of
    // several.
    uint64_t day = 0;  // the first with the date, from 1
    uint32_t count = 0;
};
using DateTable = std::unordered_map<DateKey, Seen, DateKeyHash>;

// Every day of a reader through `each(record, day)`.
template <typename F>
bool EachDay(HistoryReader& r, std::string* error, F each) {
    const HistoryRecord* block = nullptr;
    // Runs on across blocks, so that the numbers are places in the file, from 1.
    uint64_t day = 0;
    while (uint32_t n = r.Next(&block, error))
        for (uint32_t k = 0; k < n; ++k) each(block[k], ++day);
    return error->empty();
}

// Days matched by their date: NEW is held, OLD read twice (its dates, then
// its days against NEW's).
bool ByDate(const std::string& oldFile, HistoryReader& a, HistoryReader& b, Changes& changes, std::string* error) {
    // NEW's records are all kept in memory, while of OLD only the keys are. Entry i of newDays and
    // of either key list belongs to day i + 1.
    std::vector<HistoryRecord> newDays;
    std::vector<DateKey> oldKeys, newKeys;
    DateTable oldDates, newDates;
    auto count = [](DateTable& t, std::vector<DateKey>& keys, const HistoryRecord& r, uint64_t day) {
        DateKey k = KeyOf(r);
        keys.push_back(k);
        Seen& s = t[k];
        // Dates A, B, A give A day 1 with count 2, and B day 2 with count 1.
        if (s.count++ == 0) s.day = day;
    };
    if (!EachDay(b, error, [&](const HistoryRecord& r, uint64_t day) {
            newDays.push_back(r);
            count(newDates, newKeys, r, day);
        }) ||
        !EachDay(a, error, [&](const HistoryRecord& r, uint64_t day) { count(oldDates, oldKeys, r, day); }))
        return false;
    auto twice = [](const DateTable& t, const DateKey& k) {
        auto it = t.find(k);
        return it != t.end() && it->second.count > 1;
    };

    // Each date that comes more than once, with every day that has it, in
    // the order of their first days.
    for (auto [side, keys, table] : {std::tuple{"OLD", &oldKeys, &oldDates}, std::tuple{"NEW", &newKeys, &newDates}}) {
        std::unordered_map<DateKey, std::vector<uint64_t>, DateKeyHash> days;
        std::vector<DateKey> order;
        // The table knows only a first day and a count, so the keys are walked again to gather the
        // numbers. The map has no order of its own, hence the separate list: A, B, A, B gives A
        // with 1 and 3, then B with 2 and 4.
        for (size_t i = 0; i < keys->size(); ++i) {
            const DateKey& k = (*keys)[i];
            if (!twice(*table, k)) continue;
            auto& v = days[k];
            if (v.empty()) order.push_back(k);
            v.push_back(i + 1);
        }
        for (const DateKey& k : order)
            changes.Duplicate(side, std::string_view(reinterpret_cast<const char*>(&k.chars), k.len), days[k]);
    }

    // The first pass has read `a` to its end, so OLD is opened afresh under the file name OpenSide
    // found.
    HistoryReader again;
    if (!again.Open(oldFile, error)) return false;
    if (!EachDay(again, error, [&](const HistoryRecord& r, uint64_t day) {
            DateKey k = KeyOf(r);
            // A date repeated on either side has no sure partner, and it has already been reported
            // as a duplicate above.
            if (twice(oldDates, k) || twice(newDates, k)) return;
            auto it = newDates.find(k);
            if (it == newDates.end()) return changes.Day("removed", {day, 0, true}, r);
            // Past the duplicate test the date stands once in NEW, so the stored day is its only
            // one; days count from 1 and the vector from 0.
            const HistoryRecord& n = newDays[it->second.day - 1];
            // A day that only moved is no change.
            if (std::memcmp(&r, &n, sizeof r) != 0) changes.Fields({day, it->second.day, true}, r, n);
        }))
        return false;
    // Added days come after all removed and changed ones, in NEW's order. A date that OLD has
    // several times is found in oldDates and so is not taken for added.
    for (size_t i = 0; i < newDays.size(); ++i) {
        const DateKey& k = newKeys[i];
        if (!twice(newDates, k) && oldDates.find(k) == oldDates.end())
            changes.Day("added", {0, i + 1, true}, newDays[i]);
    }
    return true;
}

}  // namespace

void SetUpDiff(CLI::App& app) {
    auto o = std::make_shared<DiffOptions>();
    CLI::App* cmd = app.add_subcommand("diff", "what changed from OLD to NEW, day by day; status 1 if anything");
    cmd->add_option("OLD", o->oldPath, "a board's directory or a history file")->required();
    cmd->add_option("NEW", o->newPath, "a board's directory or a history file")->required();
    cmd->add_flag("--by-date", o->byDate, "match days by their dates, not their numbers");
    AddTextFormat(cmd, o->json);
    cmd->add_flag("-q,--quiet", o->quiet, "print nothing; only the status says");
    AddOutput(cmd, o->output, "write to FILE instead of standard output (-, the default)");
    cmd->callback([o] { Finish(RunDiff(*o)); });
}

int RunDiff(const DiffOptions& o) {
    HistoryReader a, b;
    std::string error, oldFile, newFile;
    std::vector<std::string> kept;
    // Both inputs are opened, and their files put in `kept`, before the output is, so that -o
    // cannot replace a file being compared.
    if (!OpenSide(o.oldPath, &a, &oldFile, &kept, &error) || !OpenSide(o.newPath, &b, &newFile, &kept, &error)) {
        Complain(error);
        return kStatusIo;
    }
    Output out;
    // A quiet run drops the -o name, so that no file of that name is asked for.
    if (int status = out.Open(o.quiet ? std::string() : o.output, kept, &error)) {
        Complain(error);
        return status;
    }
    Changes changes(o, out);
    // Files of different lengths differ: -q need not read them.
    if (o.quiet && !o.byDate && a.fileSize() != b.fileSize()) return kStatusFindings;
    bool ok = o.byDate ? ByDate(oldFile, a, b, changes, &error) : ByIndex(a, b, changes, o.quiet, &error);
    if (!ok) {  // what was written is not renamed in
        Complain(error);
        return kStatusIo;
    }
    // The fragments come last, once the records have been read through. A quiet run that found a
    // change may have stopped before that, and its status is settled anyway. Sizes are compared
    // first, so memcmp runs over equal lengths.
    if (!(o.quiet && changes.count() != 0)) {
        auto fa = a.fragment(), fb = b.fragment();
        if (fa.size() != fb.size() || std::memcmp(fa.data(), fb.data(), fa.size()) != 0) changes.Fragments(fa, fb);
    }
    // End has to precede Close: it hands over the last buffered text, which must be in the file
    // before that is finished.
    if (!changes.End() || !out.Close(&error)) {
        Complain(error);
        return kStatusIo;
    }
    return changes.count() == 0 ? 0 : kStatusFindings;
}

}  // namespace ds::datatool
