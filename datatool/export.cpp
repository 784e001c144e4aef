/*
 * Carries an export from its options to a finished file. The command's callback settles range,
 * pivot and format, then RunExport opens the board and EachDay feeds the chosen records to a
 * DayWriter's text buffer or to an SqliteWriter. Both ways go through an Output whose Close comes
 * last, so a failed read returns before it. One index counts the records read, chosen or not; it
 * numbers the days and appears in the closing note. The complaints printed on stderr are defined
 * here too.
 */
#include <cstdio>
#include <memory>

#include "datatool/board_files.h"
#include "datatool/cli.h"
#include "datatool/commands.h"
#include "datatool/dates.h"
#include "datatool/output.h"
#include "datatool/sqlite_days.h"
#include "datatool/text.h"

namespace ds::datatool {

std::string Complaint(const std::string& message) { return "daystats-data: " + message + "\n"; }
void Complain(const std::string& message) { std::fputs(Complaint(message).c_str(), stderr); }

namespace {

// Every day in the range through `f(record, number)`, a block at a time;
// `f` returns false to stop. False when the file could not be read.
template <typename F>
bool EachDay(HistoryReader& history, const ExportOptions& o, uint64_t* index, std::string* error, F f) {
    const HistoryRecord* block = nullptr;
    while (uint32_t n = history.Next(&block, error)) {
        for (uint32_t k = 0; k < n; ++k) {
            // Counted before the range test, so a day keeps its number in the file: if the range
            // leaves out days 1 and 2, the first one written is day 3.
            ++*index;
            if (o.range.any()) {
                auto day = BoardDay(block[k], o.pivot);
                // Once a range is given, a record whose date is no real calendar date is left out;
                // without a range it is exported like the others.
                if (!day || !o.range.Holds(*day)) continue;
            }
            // A stop asked for by `f` is no read error, so callers must look for its cause
            // themselves: ExportSqlite in the error string, RunExport through Close.
            if (!f(block[k], *index)) return true;
        }
    }
    return error->empty();
}

int ExportSqlite(const ExportOptions& o, const BoardConfig& board, HistoryReader& history, uint64_t* index,
                 std::string* error) {
    BoardFacts facts;
    facts.exportedAt = MadeAtSeconds();
    facts.footer1 = Cp437AsUtf8(ConfigText(board.config, kFooterText1Offset).View());
    facts.footer2 = Cp437AsUtf8(ConfigText(board.config, kFooterText2Offset).View());
    facts.historyPath = Cp437AsUtf8(board.historyPath);
    // Made whole beside the target and renamed over it: an existing
    // database is replaced or left as it was.
    Output out;
    if (int status = out.OpenNamed(o.output, BoardFilePaths(board), error)) return status;
    {
        // The inner block destroys the database writer before Close puts the file in its place.
        SqliteWriter db;
        if (!db.Create(out.written(), error) ||
            !EachDay(history, o, index, error,
                     [&](const HistoryRecord& r, uint64_t day) { return db.Add(r, day, o.pivot, error); }) ||
            !error->empty() || !db.Finish(facts, error))
            return kStatusIo;
    }
    return out.Close(error) ? 0 : kStatusIo;
}

}  // namespace

void SetUpExport(CLI::App& app) {
    auto o = std::make_shared<ExportOptions>();
    auto dates = std::make_shared<DateArgs>();
    CLI::App* cmd = app.add_subcommand("export", "write every day, in file order, as CSV, JSON or an SQLite database");
    AddSoleBoard(cmd, o->board);
    AddFormat(cmd, o->format);
    AddOutput(cmd, o->output, "write to FILE instead of standard output (-, the default)");
    AddRange(cmd, *dates);
    cmd->callback([o, dates] {
        // Worked out in the callback, because the date arguments have their values only after
        // parsing.
        o->range = dates->Range();
        o->pivot = dates->pivot;
        if (o->format == Format::Sqlite && (o->output.empty() || o->output == "-"))
            throw CLI::ValidationError("--output", "a database is written to a file: give -o FILE");
        if (o->format == Format::Sqlite && !HaveSqlite()) {
            Complain(kNoSqlite);
            Finish(kStatusUsage);
        }
        Finish(RunExport(*o));
    });
}

int RunExport(const ExportOptions& o) {
    BoardConfig board;
    std::string error;
    HistoryReader history;
    if (!OpenBoardHistory(o.board, &board, &history, &error)) {
        Complain(error);
        return kStatusIo;
    }
    uint64_t index = 0;
    if (o.format == Format::Sqlite) {
        if (int status = ExportSqlite(o, board, history, &index, &error)) {
            Complain(error);
            return status;
        }
    } else {
        Output out;
        if (int status = out.Open(o.output, BoardFilePaths(board), &error)) {
            Complain(error);
            return status;
        }
        std::string buf;
        buf.reserve(1u << 17);
        DayWriter days(o.format, o.pivot);
        days.Start(buf);
        bool read = EachDay(history, o, &index, &error, [&](const HistoryRecord& r, uint64_t day) {
            days.Day(buf, r, day);
            // A failed flush returns false, which ends the reading early.
            return out.Flush(buf);
        });
        // Runs after a failed read as well; the return below then skips Close.
        days.End(buf);
        out.Flush(buf, true);
        if (!read) {  // what was written is not renamed in
            Complain(error);
            return kStatusIo;
        }
        if (!out.Close(&error)) {
            Complain(error);
            return kStatusIo;
        }
    }
    // A note only: the status stays 0. By now the index equals the number of whole records in the
    // file.
    if (history.fragmentBytes() != 0)
        Complain(ShownPath(board.historyPath) + " ends in " + std::to_string(history.fragmentBytes()) +
                 " bytes after record " + std::to_string(index) + ", less than a record: left out");
    return 0;
}

}  // namespace ds::datatool
