// log BOARD: every change on record, newest first.
#include <memory>

#include "datatool/change_log_file.h"
#include "datatool/cli.h"
#include "datatool/commands.h"
#include "datatool/json_writer.h"
#include "datatool/output.h"
#include "datatool/text.h"

namespace ds::datatool {

namespace {

const char* KindName(LogKind k) {
    switch (k) {
    case LogKind::Edit: return "edit";
    case LogKind::Insert: return "insert";
    case LogKind::Delete: return "delete";
    case LogKind::Import: return "import";
    case LogKind::Undo: return "undo";
    }
    return "?";
}

// Fills 16 digits from the right, four bits a step, so leading zeros stay: 0x1f gives fourteen
// zeros, then 1f.
std::string Hex(uint64_t h) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) s[static_cast<size_t>(i)] = kDigits[h & 15];
    return s;
}

void Entry(JsonWriter& j, const LogEntry& e) {
    const LogChange& c = e.change;
    j.BeginObject();
    j.Member("number", e.number);
    j.Member("time", e.time);
    j.Member("program", e.program);
    j.Member("build", e.build);
    j.Member("system", e.system);
    j.Member("user", e.user);
    j.Member("kind", KindName(c.kind));
    j.Member("text", EntryText(e));
    if (c.kind == LogKind::Edit || c.kind == LogKind::Insert || c.kind == LogKind::Delete) {
        // The index counts from 0, the printed day from 1: index 0 is day 1.
        j.Member("day", c.index + 1);
        j.Member("date", Cp437AsUtf8(DateText(c.day).View()));
    }
    if (c.kind == LogKind::Edit) {
        // A nameless field over just the edited bytes, so that old and new are taken at the same
        // offset and size from the two states of the day.
        const HistoryField f{"", c.offset, c.size};
        j.Member("offset", c.offset);
        j.Member("old", FieldValue(c.day, f));
        j.Member("new", FieldValue(c.next, f));
    }
    if (c.kind == LogKind::Import || c.kind == LogKind::Undo) {
        j.Member("days", c.count);
        if (c.kind == LogKind::Import) {
            j.Member("changed", c.changed);
            j.Member("added", c.added);
            j.Member("removed", c.removed);
        } else {
            j.Member("first", c.first);
            j.Member("last", c.last);
        }
        j.Member("backup_size", c.backup.size);
        j.Member("backup_hash", Hex(c.backup.hash));
    }
    j.EndObject();
}

}  // namespace

// Brings a typed time to one 20-character form, or gives nullopt for another shape: 2024-05-01
// becomes 2024-05-01T00:00:00Z, and 2024-05-01 12:30 becomes 2024-05-01T12:30:00Z.
std::optional<std::string> LogTime(const std::string& typed) {
    // YYYY-MM-DD, then maybe THH:MM[:SS] (or a blank for the T), maybe Z.
    std::string t = typed;
    if (!t.empty() && t.back() == 'Z') t.pop_back();
    if (t.size() > 10 && t[10] == ' ') t[10] = 'T';
    static const std::string kShape = "dddd-dd-ddTdd:dd:dd";
    if (t.size() == 10) t += "T00:00:00";
    else if (t.size() == 16) t += ":00";
    if (t.size() != kShape.size()) return std::nullopt;
    // A d in the shape takes any digit; the other characters must match exactly.
    for (size_t i = 0; i < t.size(); ++i)
        if (kShape[i] == 'd' ? t[i] < '0' || t[i] > '9' : t[i] != kShape[i]) return std::nullopt;
    return t + "Z";
}

void SetUpLog(CLI::App& app) {
    // The callback's copy of the pointer keeps the options alive for parsing, which comes after
    // this function has returned.
    auto o = std::make_shared<LogOptions>();
    CLI::App* cmd = app.add_subcommand("log", "every change made to HISTORY.DAT, newest first");
    AddSoleBoard(cmd, o->board);
    AddTextFormat(cmd, o->json);
    AddLogTime(cmd, "--since", o->since, "only changes from TIME on: YYYY-MM-DD[THH:MM[:SS]], UTC");
    AddOutput(cmd, o->output, "write to FILE instead of standard output (-, the default)");
    cmd->callback([o] {
        Finish(RunLog(*o));
    });
}

int RunLog(const LogOptions& o) {
    BoardConfig board;
    std::string error;
    Output out;
    if (int status = OpenBoardAndOutput(o.board, o.output, &board, &out)) return status;
    ChangeLogRead log;
    if (!ReadChangeLog(board, &log, &error)) {
        Complain(error);
        return kStatusIo;
    }
    for (const std::string& p : log.problems) Complain(p);
    std::string buf;
    JsonLines lines;
    if (o.json) lines.Start(buf);
    bool ok = true;
    for (const LogEntry& e : log.entries) {
        // In the form LogTime gives, the text runs from year down to second at fixed width, so
        // text order is time order; an entry at exactly that time is kept. Skipping before Next
        // leaves no stray comma.
        if (!o.since.empty() && std::string_view(e.time) < o.since) continue;
        if (o.json) {
            lines.Next(buf);
            // Its destructor moves the last buffered bytes into buf at the end of this block,
            // before buf is flushed below.
            JsonWriter j(buf);
            Entry(j, e);
        } else {
            std::string t = e.time;
            // 2024-05-01T12:30:00Z is shown as 2024-05-01 12:30:00; a time of another length is
            // shown as it stands.
            if (t.size() == 20) t = t.substr(0, 10) + " " + t.substr(11, 8);
            buf += "#" + std::to_string(e.number) + "  " + t + "  " + e.program + " (" + e.build + ", " + e.system +
                   ", " + e.user + ")  " + EntryText(e) + "\n";
        }
        // Flush stands first so that it still runs after an earlier failure, while one failure
        // keeps ok false to the end.
        ok = out.Flush(buf) && ok;
    }
    if (o.json) lines.End(buf);
    ok = out.Flush(buf, true) && ok;
    if (!out.Close(&error) || !ok) {
        Complain(error);
        return kStatusIo;
    }
    return 0;
}

}  // namespace ds::datatool
