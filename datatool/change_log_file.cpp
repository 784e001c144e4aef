/*
 * Reads the board's change log, words its entries and adds new ones. ReadChangeLog joins the older
 * log and the current one through ReadOne, turns the order round and gathers the lines it could
 * not use as problems, which do not make the read fail. EntryText words one entry. LogAhead goes
 * the other way: it appends the entry of a change that is still to be made, and its result decides
 * whether the change may go on.
 */
#include "datatool/change_log_file.h"

#include <algorithm>

#include "datatool/columns.h"
#include "datatool/commands.h"
#include "datatool/text.h"

namespace ds::datatool {

namespace {

std::string SidePath(const BoardConfig& board, const char* name) {
    char path[300];
    SidePathOf(board.historyPath.c_str(), name, path, sizeof path);
    return path;
}

// One log's entries, oldest first. A log that is not there has none.
bool ReadOne(const std::string& path, ChangeLogRead* out, std::string* error) {
    OsHandle h = kNoHandle;
    int api = 0;
    int rc = OsOpen(path.c_str(), OpenMode::ReadOnly, false, &h, &api);
    // Success with nothing added: a board without an older log, or with no log yet, is an ordinary
    // case. Other failures to open are errors.
    if (rc == kErrFileNotFound) return true;
    if (rc != 0) {
        *error = Failure(path, rc, api);
        return false;
    }
    std::string text;
    char block[65536];
    size_t got = 0;
    while ((rc = OsRead(h, block, sizeof block, &got, &api)) == 0 && got > 0) text.append(block, got);
    int closeApi = 0;
    OsClose(h, &closeApi);
    if (rc != 0) {
        *error = Failure(path, rc, api);
        return false;
    }
    size_t line = 0;
    for (size_t at = 0; at < text.size();) {
        // Counts the unusable lines too, so the number in a problem is the line's place in the
        // file.
        ++line;
        size_t end = text.find('\n', at);
        LogEntry e;
        if (end == std::string::npos || !ParseLogLine(std::string_view(text).substr(at, end - at), &e)) {
            out->problems.push_back(ShownPath(path) + ":" + std::to_string(line) +
                                    (end == std::string::npos ? ": an entry cut short" : ": not an entry") +
                                    ", left out");
        } else {
            out->entries.push_back(e);
        }
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return true;
}

// Entries count days from 0, messages from 1: index 0 is shown as day 1.
std::string DayText(int64_t index, const HistoryRecord& r) {
    return "day " + std::to_string(index + 1) + " (" + Cp437AsUtf8(DateText(r).View()) + ")";
}

// Only the number columns are searched, by the offset they start at. An offset that none of them
// starts at is shown as a byte number, so the entry can still be read.
std::string FieldName(uint32_t offset) {
    for (const Column& c : Columns())
        if ((c.kind == ColumnKind::Word || c.kind == ColumnKind::Long) && c.field.offset == offset)
            return std::string(c.name);
    return "byte " + std::to_string(offset);
}

}  // namespace

bool ReadChangeLog(const BoardConfig& board, ChangeLogRead* out, std::string* error) {
    *out = ChangeLogRead{};
    ChangeLogRead newer;
    if (!ReadOne(SidePath(board, kOlderLogName), out, error) || !ReadOne(SidePath(board, kChangeLogName), &newer, error))
        return false;
    // Both logs run oldest first, so the current one goes after the older before the whole is
    // reversed: 1, 2 and 3, 4 become 4, 3, 2, 1. The problems are not reversed and stay in file
    // order.
    out->entries.insert(out->entries.end(), newer.entries.begin(), newer.entries.end());
    out->problems.insert(out->problems.end(), newer.problems.begin(), newer.problems.end());
    std::reverse(out->entries.begin(), out->entries.end());
    OsHandle h = kNoHandle;
    int api = 0;
    const std::string aside = SidePath(board, kDamagedLogName);
    // Opened only to learn whether it is there. A failure to open, whatever the reason, counts as
    // no log set aside.
    if (OsOpen(aside.c_str(), OpenMode::ReadOnly, false, &h, &api) == 0) {
        OsClose(h, &api);
        out->problems.push_back(ShownPath(aside) + ": a damaged change log, set aside; its entries are not shown");
    }
    return true;
}

std::string EntryText(const LogEntry& e) {
    const LogChange& c = e.change;
    switch (c.kind) {
    case LogKind::Edit: {
        // The old and the new value are read at the same offset and size, from the record before
        // the change and the record after it.
        const HistoryField f{"", c.offset, c.size};
        return DayText(c.index, c.day) + ": " + FieldName(c.offset) + " " + std::to_string(FieldValue(c.day, f)) +
               " -> " + std::to_string(FieldValue(c.next, f));
    }
    case LogKind::Insert: return DayText(c.index, c.day) + " inserted";
    case LogKind::Delete: return DayText(c.index, c.day) + " deleted";
    case LogKind::Import: {
        std::string s = "import: " + std::to_string(c.changed) + " changed, " + std::to_string(c.added) +
                        " added, " + std::to_string(c.removed) + " removed";
        if (c.fragment != 0) s += ", " + std::to_string(c.fragment) + " bytes after the last day dropped";
        return s + "; " + std::to_string(c.count) + " days";
    }
    case LogKind::Undo: {
        std::string s = "undo of #";
        s += std::to_string(c.first);
        // A single entry undone reads "undo of #7", a run of them "undo of #7 to #9".
        if (c.last != c.first) s += " to #" + std::to_string(c.last);
        return s + "; " + std::to_string(c.count) + " days";
    }
    }
    // Reached only by a kind that has no case above.
    return "?";
}

bool LogAhead(const BoardConfig& board, const LogChange& change) {
    SetLogAuthor("daystats-data", "tool");
    LogFault f;
    LogAppended done;
    const std::string log = SidePath(board, kChangeLogName);
    // The author must be set before this call. On failure the message is printed here, so the
    // caller has only to stop.
    if (!AppendToLog(board.historyPath.c_str(), change, &f, &done)) {
        Complain(Failure(log, f.code, f.api) + ": the change log cannot be written, so nothing was changed");
        return false;
    }
    // A damaged log does not hold the change up: the entry is already in the new log, and this
    // only tells where the old one went.
    if (done.setAside)
        Complain(ShownPath(log) + " was damaged: set aside as " + ShownPath(SidePath(board, kDamagedLogName)) +
                 ", a new one begun");
    return true;
}

}  // namespace ds::datatool
