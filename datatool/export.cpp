#include <chrono>
#include <cstdio>
#include <filesystem>

#include "datatool/board_files.h"
#include "datatool/commands.h"
#include "datatool/dates.h"
#include "datatool/output.h"
#include "datatool/sqlite_days.h"
#include "datatool/text.h"
#include "os/os.h"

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
            ++*index;
            if (o.range.any()) {
                auto day = BoardDay(block[k], o.pivot);
                if (!day || !o.range.Holds(*day)) continue;
            }
            if (!f(block[k], *index)) return true;
        }
    }
    return error->empty();
}

// When the export is made: SOURCE_DATE_EPOCH where set, for a file that is
// the same every time.
bool ExportTime(int64_t* out, std::string* error) {
    char v[32];
    OsGetEnv("SOURCE_DATE_EPOCH", v, sizeof v);
    if (v[0] == '\0') {
        *out = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                   .count();
        return true;
    }
    char* end = nullptr;
    long long s = std::strtoll(v, &end, 10);
    if (*end != '\0' || s < 0) {
        *error = std::string("SOURCE_DATE_EPOCH is \"") + v + "\", not a number of seconds";
        return false;
    }
    *out = s;
    return true;
}

int ExportSqlite(const ExportOptions& o, const BoardConfig& board, HistoryReader& history, uint64_t* index,
                 std::string* error) {
    BoardFacts facts;
    if (!ExportTime(&facts.exportedAt, error)) return kStatusUsage;
    facts.footer1 = Cp437AsUtf8(ConfigText(board.config, kFooterText1Offset).View());
    facts.footer2 = Cp437AsUtf8(ConfigText(board.config, kFooterText2Offset).View());
    facts.historyPath = Cp437AsUtf8(board.historyPath);
    // Made whole beside the target and renamed over it: an existing
    // database is replaced or left as it was.
    namespace fs = std::filesystem;
    fs::path target(o.output);
    std::string temp = (target.parent_path() / (".daystats-data-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".tmp")).string();
    std::error_code ec;
    fs::remove(temp, ec);
    bool ok;
    {
        SqliteWriter db;
        ok = db.Create(temp, error) &&
             EachDay(history, o, index, error,
                     [&](const HistoryRecord& r, uint64_t day) { return db.Add(r, day, o.pivot, error); }) &&
             error->empty() && db.Finish(facts, error);
    }
    if (ok) {
        fs::rename(temp, target, ec);
        if (ec) {
            *error = o.output + ": " + ec.message();
            ok = false;
        }
    }
    if (!ok) fs::remove(temp, ec);
    return ok ? 0 : kStatusIo;
}

}  // namespace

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
        if (!out.Open(o.output, &error)) {
            Complain(error);
            return kStatusIo;
        }
        std::string buf;
        buf.reserve(1u << 17);
        AppendStart(buf, o.format);
        bool first = true;
        bool read = EachDay(history, o, &index, &error, [&](const HistoryRecord& r, uint64_t day) {
            AppendRow(buf, o.format, r, day, first, o.pivot);
            first = false;
            return out.Flush(buf);
        });
        AppendEnd(buf, o.format, !first);
        out.Flush(buf, true);
        if (!read) {
            Complain(error);
            out.Close(&error);
            return kStatusIo;
        }
        if (!out.Close(&error)) {
            Complain(error);
            return kStatusIo;
        }
    }
    if (history.fragmentBytes() != 0)
        Complain(board.historyPath + " ends in " + std::to_string(history.fragmentBytes()) +
                 " bytes after record " + std::to_string(index) + ", less than a record: left out");
    return 0;
}

}  // namespace ds::datatool
