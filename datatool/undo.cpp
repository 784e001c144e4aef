// undo BOARD [N | --to TIME]: the last changes on record taken back, newest
// first, each only where the file still holds what it left; the result put
// in place as an import puts its file, and itself on record.
#include <cstdio>
#include <fstream>
#include <memory>

#include "datatool/change_log_file.h"
#include "datatool/cli.h"
#include "datatool/commands.h"
#include "datatool/history_commit.h"

namespace ds::datatool {

namespace {

constexpr size_t kRs = kHistoryRecordSize;

// HISTORY.DAT as it is, in memory, changed entry by entry.
struct Days {
    std::vector<uint8_t> bytes;  // whole records, then the fragment
    // Bytes after the last whole record, fewer than one record. They are not counted as a day but
    // stay at the end through edits, inserts and deletes.
    size_t fragment = 0;
    size_t count() const { return (bytes.size() - fragment) / kRs; }
    // Compares the whole record byte for byte; an index that is negative or past the last whole
    // record holds nothing.
    bool Holds(int64_t index, const HistoryRecord& r) const {
        return index >= 0 && static_cast<size_t>(index) < count() &&
               std::memcmp(bytes.data() + static_cast<size_t>(index) * kRs, &r, kRs) == 0;
    }
    FileId Id() const {
        FileHasher h;
        h.Add(bytes.data(), bytes.size());
        return h.Id();
    }
};

// Reads through the handle that `history` holds, so the bytes compared are those of the held file.
// An empty file is valid and skips the read; fewer bytes than the size promised is an error.
bool ReadHeld(const HistoryCommit& history, Days* days, std::string* error) {
    int api = 0;
    int64_t size = 0;
    int rc = OsSize(history.held(), &size, &api);
    if (rc == 0) {
        days->bytes.resize(static_cast<size_t>(size));
        size_t got = 0;
        rc = days->bytes.empty() ? 0 : OsReadAt(history.held(), 0, days->bytes.data(), days->bytes.size(), &got, &api);
        if (rc == 0 && got != days->bytes.size()) rc = kErrReadPastEnd;
    }
    if (rc != 0) {
        *error = history.path() + ": " + (api != 0 ? SystemReason(api) : DosErrorText(rc));
        return false;
    }
    days->fragment = days->bytes.size() % kRs;
    return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Undone means `days` was changed. NeverMade means the entry is on record but the file still shows
// the state before it, which can happen because a change is logged before it is made. Blocked
// leaves `days` as it was.
enum class Step { Undone, NeverMade, Blocked };

// One entry taken back from `days`; *why says what stops it.
Step TakeBack(const LogEntry& e, bool newest, const HistoryCommit& history, Days* days, std::string* why) {
    const LogChange& c = e.change;
    const std::string what = "#" + std::to_string(e.number) + " (" + EntryText(e) + ")";
    // An index equal to count() is allowed for inserting: it is the place just before the
    // fragment.
    auto at = [&](int64_t i) { return days->bytes.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(i) * kRs); };
    switch (c.kind) {
    case LogKind::Edit:
        if (days->Holds(c.index, c.next)) {
            std::memcpy(&*at(c.index), &c.day, kRs);
            return Step::Undone;
        }
        // Only the newest entry may count as never made; under an older one, finding the earlier
        // state means that something else changed the file.
        if (newest && days->Holds(c.index, c.day)) return Step::NeverMade;
        *why = "day " + std::to_string(c.index + 1) + " is no longer what " + what + " left: it was changed since";
        return Step::Blocked;
    case LogKind::Insert:
        // Equal records can stand side by side, so finding the day is not enough: the count must
        // also exceed the one recorded before the insert. With 10 recorded, 11 days allow the
        // removal, while 10 mean that the insert never happened.
        if (days->Holds(c.index, c.day) && days->count() > static_cast<size_t>(c.count)) {
            days->bytes.erase(at(c.index), at(c.index + 1));
            return Step::Undone;
        }
        if (newest && static_cast<int64_t>(days->count()) == c.count) return Step::NeverMade;
        *why = "day " + std::to_string(c.index + 1) + " is no longer the day " + what + " inserted";
        return Step::Blocked;
    case LogKind::Delete: {
        // After a delete, the day that followed has moved up to its index; where none followed,
        // the file now ends there.
        const bool left = c.hasNext ? days->Holds(c.index, c.next)
                                    : static_cast<int64_t>(days->count()) == c.index;
        // Has to come before the undo below. When the deleted day and its successor are equal,
        // both tests match, and only the unchanged count shows that the delete did not take place.
        if (newest && days->Holds(c.index, c.day) && static_cast<int64_t>(days->count()) == c.count)
            return Step::NeverMade;
        if (left && c.index >= 0 && static_cast<size_t>(c.index) <= days->count()) {
            const auto* p = reinterpret_cast<const uint8_t*>(&c.day);
            days->bytes.insert(at(c.index), p, p + kRs);
            return Step::Undone;
        }
        *why = "day " + std::to_string(c.index + 1) + " is no longer what " + what + " left there";
        return Step::Blocked;
    }
    case LogKind::Import:
    case LogKind::Undo: {
        // These kinds replace the whole file, so it is recognized by its hash: `result` is the
        // file they left and `backup` the one before.
        if (days->Id() != c.result) {
            if (newest && days->Id() == c.backup) return Step::NeverMade;
            *why = history.path() + " is no longer the file " + what + " left: it was changed since";
            return Step::Blocked;
        }
        std::vector<uint8_t> bak;
        FileHasher h;
        const bool read = ReadFile(history.backupPath(), &bak);
        h.Add(bak.data(), bak.size());
        // The backup must match the recorded hash before it replaces the bytes in memory; an
        // unreadable one is refused in the same way.
        if (!read || h.Id() != c.backup) {
            *why = history.backupPath() + " is no longer the backup " + what + " made (a later import or undo " +
                   "replaced it), so it cannot be taken back";
            return Step::Blocked;
        }
        // Older entries are from here on compared with the restored content, so the fragment must
        // be worked out afresh.
        days->bytes = std::move(bak);
        days->fragment = days->bytes.size() % kRs;
        return Step::Undone;
    }
    }
    *why = what + " is of a kind this program does not know";
    return Step::Blocked;
}

}  // namespace

void SetUpUndo(CLI::App& app) {
    auto o = std::make_shared<UndoOptions>();
    CLI::App* cmd = app.add_subcommand("undo", "take back the last change on record (or the last N, or those since TIME)");
    AddBoard(cmd, o->board);
    cmd->add_option("N", o->count, "how many of the last changes (1 when left out)")->check(CLI::PositiveNumber);
    auto* to = AddLogTime(cmd, "--to", o->to, "every change from TIME on: YYYY-MM-DD[THH:MM[:SS]], UTC");
    // Both options set where to stop, so giving them together is refused.
    to->excludes(cmd->get_option("N"));
    cmd->add_flag("--dry-run", o->dryRun, "say what would be taken back, change nothing");
    cmd->callback([o] {
        Finish(RunUndo(*o));
    });
}

int RunUndo(const UndoOptions& o) {
    BoardConfig board;
    std::string error;
    // Held as an import holds it: no editor writes while the days are compared.
    HistoryCommit history;
    if (int status = OpenBoardToChange(o.board, o.dryRun, &board, &history)) return status;
    ChangeLogRead log;
    if (!ReadChangeLog(board, &log, &error)) {
        Complain(error + ": nothing was changed");
        return kStatusIo;
    }
    for (const std::string& p : log.problems) Complain(p);
    Days days;
    if (!ReadHeld(history, &days, &error)) {
        Complain(error + ": nothing was changed");
        return kStatusIo;
    }
    // Taken before any entry is undone; it goes on record as the backup's hash, by which this undo
    // can be taken back later.
    const FileId before = days.Id();
    const char* would = o.dryRun ? "would take back " : "taking back ";
    // A change never made is passed over, not counted among the N.
    uint64_t taken = 0, first = 0, last = 0, seen = 0;
    std::string blocked;
    for (size_t i = 0; i < log.entries.size(); ++i) {
        const LogEntry& e = log.entries[i];
        // Entries come newest first, so the first one earlier than --to ends the loop. The times
        // are compared as text, which for ISO times of one form is also their order in time.
        if (o.to.empty() ? taken == o.count : std::string_view(e.time) < o.to) break;
        ++seen;
        const Step s = TakeBack(e, i == 0, history, &days, &blocked);
        // What was taken back before the blocked entry is kept and still gets written; the status
        // then reports findings.
        if (s == Step::Blocked) break;
        std::printf("%s#%llu  %s\n", s == Step::NeverMade ? "never made, passed over: " : would,
                    static_cast<unsigned long long>(e.number), EntryText(e).c_str());
        if (s == Step::Undone) ++taken;
        // The first entry passed is the newest and sets `last`, while `first` follows down to the
        // oldest: #9, #8, #7 give last 9 and first 7. Zero stands for not yet set.
        if (last == 0) last = e.number;
        first = e.number;
    }
    if (!blocked.empty()) Complain(blocked + ": nothing from there on was taken back");
    if (seen == 0) {
        Complain("no change on record to take back: nothing was changed");
        return kStatusFindings;
    }
    // Reached when the first entry to matter was blocked, or when all those passed had never been
    // made; only the former is a finding.
    if (taken == 0) {
        Complain("nothing was changed");
        return blocked.empty() ? 0 : kStatusFindings;
    }
    // So far only the copy in memory has changed, so leaving here touches neither the log nor the
    // file.
    if (o.dryRun) {
        std::printf("dry run: nothing was changed\n");
        return blocked.empty() ? 0 : kStatusFindings;
    }
    LogChange entry;
    entry.kind = LogKind::Undo;
    entry.first = first;
    entry.last = last;
    entry.count = static_cast<int64_t>(days.count());
    entry.backup = before;
    entry.result = days.Id();
    // The log entry goes first. If the run stops before the commit, the file still has the hash in
    // `backup`, and the next undo passes this entry over as never made.
    if (!LogAhead(board, entry)) return kStatusIo;
    // With no bytes left there is nothing to write, and the commit follows directly.
    if (!days.bytes.empty() && !history.Write(days.bytes.data(), days.bytes.size())) return kStatusIo;
    if (int status = history.Commit()) return status;
    std::printf("%s: %zu days; the file before is %s\n", history.path().c_str(), days.count(),
                history.backupPath().c_str());
    return blocked.empty() ? 0 : kStatusFindings;
}

}  // namespace ds::datatool
