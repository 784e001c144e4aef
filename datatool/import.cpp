#include <cstdio>
#include <cstring>
#include <memory>

#include "datatool/board_files.h"
#include "datatool/cli.h"
#include "datatool/commands.h"
#include "datatool/history_commit.h"
#include "datatool/input_file.h"
#include "datatool/replace.h"
#include "datatool/rows_in.h"
#include "datatool/sqlite_days.h"

namespace ds::datatool {

namespace {

struct Changes {
    uint64_t before = 0, added = 0, removed = 0, changed = 0;
    int64_t fragment = 0;  // bytes after the last whole day, which the new file has not
    std::vector<uint64_t> firstChanged;  // numbers of the first changed days
};

// Reads the held file from its start: its days beside the new ones.
bool Compare(const std::string& dat, OsHandle h, int64_t size, const std::vector<HistoryRecord>& now, Changes* c, std::string* error) {
    int api = 0;
    if (int rc = OsSeek(h, 0, &api); rc != 0) {
        *error = Failure(dat, rc, api);
        return false;
    }
    static HistoryRecord block[HistoryReader::kBlockRecords];
    uint64_t index = 0;
    for (;;) {
        size_t got = 0;
        if (int rc = OsRead(h, block, sizeof block, &got, &api); rc != 0) {
            *error = Failure(dat, rc, api);
            return false;
        }
        for (size_t k = 0; k < got / sizeof(HistoryRecord); ++k, ++index) {
            if (index >= now.size()) continue;
            if (std::memcmp(&block[k], &now[index], sizeof(HistoryRecord)) != 0) {
                ++c->changed;
                if (c->firstChanged.size() < 10) c->firstChanged.push_back(index + 1);
            }
        }
        if (got < sizeof block) break;
    }
    c->before = index;
    c->added = now.size() > index ? now.size() - index : 0;
    c->removed = index > now.size() ? index - now.size() : 0;
    c->fragment = size % static_cast<int64_t>(kHistoryRecordSize);
    return true;
}

std::string Describe(const Changes& c, bool done) {
    std::string s = std::to_string(c.added) + " added, " + std::to_string(c.removed) + " removed, " +
                    std::to_string(c.changed) + " changed";
    if (!c.firstChanged.empty()) {
        s += c.changed == 1 ? " (day " : " (days ";
        for (size_t i = 0; i < c.firstChanged.size(); ++i) s += (i ? ", " : "") + std::to_string(c.firstChanged[i]);
        s += c.changed > c.firstChanged.size() ? ", ...)" : ")";
    }
    if (c.fragment != 0)
        s += ", and the " + std::to_string(c.fragment) + " bytes after the last whole day " +
             (done ? "dropped" : "would be dropped");
    return s;
}

}  // namespace

void SetUpImport(CLI::App& app) {
    auto o = std::make_shared<ImportOptions>();
    CLI::App* cmd = app.add_subcommand("import", "make HISTORY.DAT hold exactly the days of FILE, in its order");
    AddBoard(cmd, o->board);
    cmd->add_option("FILE", o->input, "an export, maybe edited (a database for --format sqlite)")->required();
    AddFormat(cmd, o->format);
    cmd->add_flag("--dry-run", o->dryRun, "check FILE and say what would change, change nothing");
    cmd->callback([o] {
        if (o->format == Format::Sqlite && o->input == "-")
            throw CLI::ValidationError("FILE", "a database is read from a file, not from standard input");
        if (o->format == Format::Sqlite && !HaveSqlite()) {
            Complain(kNoSqlite);
            Finish(kStatusUsage);
        }
        Finish(RunImport(*o));
    });
}

int RunImport(const ImportOptions& o) {
    BoardConfig board;
    std::string error;
    if (!ReadBoardConfig(o.board, &board, &error)) {
        Complain(error);
        return kStatusIo;
    }
    HistoryCommit history;
    if (int status = history.Open(board, o.dryRun)) return status;
    const std::string& dat = history.path();

    ParsedDays days;
    if (o.format == Format::Sqlite) {
        if (!ReadSqliteDays(o.input, &days, &error)) {
            Complain(error);
            return kStatusIo;
        }
    } else {
        InputFile input;
        if (!input.Open(o.input, Complaint(o.input + " changed while it was read: nothing was changed"), kStatusIo,
                        &error)) {
            Complain(o.input + ": " + error + ": nothing was changed");
            return kStatusIo;
        }
        days = ParseDays(input.text(), o.format, o.input);
    }
    for (const std::string& e : days.errors) std::fprintf(stderr, "%s\n", e.c_str());
    if (!days.errors.empty()) {
        Complain(std::to_string(days.errors.size()) + (days.errors.size() == 1 ? " error" : " errors") + " in " +
                 o.input + ": nothing was changed");
        return kStatusFindings;
    }
    if (!days.zeroFilled.empty()) {
        std::string cols;
        for (const std::string& c : days.zeroFilled) cols += (cols.empty() ? "" : ", ") + c;
        Complain(o.input + " has no " + cols + ": filled with zero bytes");
    }
    if (static_cast<uint64_t>(days.records.size()) > static_cast<uint64_t>(kMostDays))
        Complain("warning: " + std::to_string(days.records.size()) + " days, more than the " +
                 std::to_string(kMostDays) + " that the editor can open");

    Changes changes;
    if (o.dryRun) {
        if (!Compare(dat, history.held(), history.oldSize(), days.records, &changes, &error)) {
            Complain(error);
            return kStatusIo;
        }
        std::printf("%s: %llu days now; with %s: %zu days, %s\n", dat.c_str(),
                    static_cast<unsigned long long>(changes.before), o.input.c_str(), days.records.size(),
                    Describe(changes, false).c_str());
        std::printf("dry run: nothing was changed\n");
        return 0;
    }
    if (!history.Write(days.records.data(), days.records.size() * sizeof(HistoryRecord))) return kStatusIo;
    // The disk works on the new file while the old one is read and compared.
    if (!Compare(dat, history.held(), history.oldSize(), days.records, &changes, &error)) {
        Complain(error + ": nothing was changed");
        return kStatusIo;
    }
    if (int status = history.Commit()) return status;
    std::printf("%s: %zu days (%s); the old file is %s\n", dat.c_str(), days.records.size(),
                Describe(changes, true).c_str(), history.backupPath().c_str());
    return 0;
}

}  // namespace ds::datatool
