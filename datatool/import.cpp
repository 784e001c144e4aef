#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "datatool/board_files.h"
#include "datatool/cli.h"
#include "datatool/commands.h"
#include "datatool/input_file.h"
#include "datatool/replace.h"
#include "datatool/rows_in.h"

namespace ds::datatool {

namespace {

// HISTORY.BAK beside HISTORY.DAT, in the case the file's own name has.
std::string BackupPath(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of("/\\");
    size_t dot = hostPath.rfind('.');
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                           ? hostPath.substr(0, dot)
                           : hostPath;
    bool lower = dot != std::string::npos && dot + 1 < hostPath.size() && hostPath[dot + 1] >= 'a' &&
                 hostPath[dot + 1] <= 'z';
    return stem + (lower ? ".bak" : ".BAK");
}

struct Changes {
    uint64_t before = 0, added = 0, removed = 0, changed = 0;
    std::vector<uint64_t> firstChanged;  // numbers of the first changed days
};

// Reads the held file from its start: its days beside the new ones, and
// optionally every byte of it into `copy`.
bool Compare(OsHandle h, const std::vector<HistoryRecord>& now, Changes* c, ReplacementFile* copy,
             std::string* error) {
    int api = 0;
    if (int rc = OsSeek(h, 0, &api); rc != 0) {
        *error = DosErrorText(rc);
        return false;
    }
    static HistoryRecord block[HistoryReader::kBlockRecords];
    uint64_t index = 0;
    for (;;) {
        size_t got = 0;
        if (int rc = OsRead(h, block, sizeof block, &got, &api); rc != 0) {
            *error = DosErrorText(rc);
            return false;
        }
        if (copy != nullptr && got > 0 && !copy->Write(block, got, error)) return false;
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
    return true;
}

std::string Describe(const Changes& c) {
    std::string s = std::to_string(c.added) + " added, " + std::to_string(c.removed) + " removed, " +
                    std::to_string(c.changed) + " changed";
    if (!c.firstChanged.empty()) {
        s += c.changed == 1 ? " (day " : " (days ";
        for (size_t i = 0; i < c.firstChanged.size(); ++i) s += (i ? ", " : "") + std::to_string(c.firstChanged[i]);
        s += c.changed > c.firstChanged.size() ? ", ...)" : ")";
    }
    return s;
}

// Temporary files an import killed midway left beside HISTORY.DAT. Only
// while the file is held: no other import is running then.
void RemoveLeftovers(const std::string& hostPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = fs::path(hostPath).parent_path();
    if (dir.empty()) dir = ".";
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind(".daystats-data-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
            std::error_code gone;
            fs::remove(it->path(), gone);
        }
    }
}

class Held {
  public:
    ~Held() { Close(); }
    OsHandle h = kNoHandle;
    void Close() {
        if (h != kNoHandle) {
            int api = 0;
            OsClose(h, &api);
            h = kNoHandle;
        }
    }
};

}  // namespace

void SetUpImport(CLI::App& app) {
    auto o = std::make_shared<ImportOptions>();
    CLI::App* cmd = app.add_subcommand("import", "make HISTORY.DAT hold exactly the days of FILE, in its order");
    AddBoard(cmd, o->board);
    cmd->add_option("FILE", o->input, "an export, maybe edited")->required();
    AddFormat(cmd, o->format);
    cmd->add_flag("--dry-run", o->dryRun, "check FILE and say what would change, change nothing");
    cmd->callback([o] { Finish(RunImport(*o)); });
}

int RunImport(const ImportOptions& o) {
    BoardConfig board;
    std::string error;
    if (!ReadBoardConfig(o.board, &board, &error)) {
        Complain(error);
        return kStatusIo;
    }
    const std::string& dosPath = board.historyPath;
    std::string hostPath;
    if (!HostPath(dosPath, &hostPath, &error)) {
        Complain(error);
        return kStatusIo;
    }
    // Messages name the file where this system has it.
    const std::string& dat = hostPath;

    // From here to the rename the file is held: no editor opens it for
    // writing, and its stamp says whether anyone else wrote to it.
    Held held;
    int api = 0;
    int rc = OsOpen(dosPath.c_str(), o.dryRun ? OpenMode::ReadOnly : OpenMode::ReadWrite, !o.dryRun, &held.h, &api);
    if (rc != 0) {
        if (api == kErrSharingViolation)
            Complain(dat + " is open in an editor (daystats or daystats-os2): quit it there first; nothing was changed");
        else
            Complain(dat + ": " + DosErrorText(rc));
        return rc == kErrSharingViolation || api == kErrSharingViolation ? kStatusFindings : kStatusIo;
    }
    FileStamp start;
    if (!StampOf(held.h, &start, &error)) {
        Complain(dat + ": " + error);
        return kStatusIo;
    }
    if (!o.dryRun) RemoveLeftovers(hostPath);

    ParsedDays days;
    {
        InputFile input;
        if (!input.Open(o.input, Complaint(o.input + " changed while it was read: nothing was changed"), kStatusIo)) {
            Complain(o.input + ": cannot be read");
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
    if (days.records.size() > 32767)
        Complain("warning: " + std::to_string(days.records.size()) +
                 " days, more than the 32767 that the editor can show");

    Changes changes;
    if (o.dryRun) {
        if (!Compare(held.h, days.records, &changes, nullptr, &error)) {
            Complain(dat + ": " + error);
            return kStatusIo;
        }
        std::printf("%s: %llu days now; with %s: %zu days, %s\n", dat.c_str(),
                    static_cast<unsigned long long>(changes.before), o.input.c_str(), days.records.size(),
                    Describe(changes).c_str());
        if (start.size % static_cast<int64_t>(kHistoryRecordSize) != 0)
            std::printf("the %lld bytes after the last whole day would go\n",
                        static_cast<long long>(start.size % static_cast<int64_t>(kHistoryRecordSize)));
        std::printf("dry run: nothing was changed\n");
        return 0;
    }

    auto changedMeanwhile = [&]() {
        FileStamp now;
        if (StampOf(held.h, &now, &error) && now == start && StillNamed(hostPath, held.h)) return false;
        Complain(dat + " changed while the import ran (the board may have added a day): nothing was changed; "
                       "run the import again");
        return true;
    };

    // The new file, the old one whole as HISTORY.BAK, then the new file,
    // flushed, renamed over HISTORY.DAT: whatever stops it midway leaves
    // HISTORY.DAT as it was.
    std::string bak = BackupPath(hostPath);
    // The old file as HISTORY.BAK: the file itself under a second name
    // where the file system allows, else a copy. 0, or the status to end with.
    auto keepOld = [&]() -> int {
        if (changedMeanwhile()) return kStatusFindings;
        bool unsupported = false;
        if (LinkBackup(held.h, hostPath, bak, &unsupported, &error)) return 0;
        if (!unsupported) {
            Complain(error + ": nothing was changed");
            return kStatusIo;
        }
        ReplacementFile backup;
        Changes again;
        if (!backup.Create(bak, start, &error) || !Compare(held.h, days.records, &again, &backup, &error)) {
            Complain(error + ": nothing was changed");
            return kStatusIo;
        }
        if (changedMeanwhile()) return kStatusFindings;
        if (!backup.Commit(nullptr, &error)) {
            Complain(error + ": nothing was changed");
            return kStatusIo;
        }
        return 0;
    };
    // The new file is the old backup written over where it can be: nothing
    // is freed, nothing allocated. That is written only once HISTORY.BAK
    // names the old file; a new file at once, so that a full disk stops the
    // import before HISTORY.BAK changes.
    ReplacementFile next;
    bool reuse = next.Recycle(hostPath, bak, start);
    if (reuse) {
        if (int status = keepOld()) return status;
    } else if (!next.Create(hostPath, start, &error)) {
        Complain(error + ": " + dat + " was not changed");
        return kStatusIo;
    }
    if (!next.Write(days.records.data(), days.records.size() * sizeof(HistoryRecord), &error)) {
        Complain(error + ": " + dat + " was not changed");
        return kStatusIo;
    }
    // The disk works on the new file while the old one is read and compared.
    if (!Compare(held.h, days.records, &changes, nullptr, &error)) {
        Complain(dat + ": " + error + ": it was not changed");
        return kStatusIo;
    }
    if (!reuse) {
        if (int status = keepOld()) return status;
    }
    if (changedMeanwhile()) return kStatusFindings;
    if (!next.Commit(&held.h, &error)) {
        Complain(error + ": " + dat + " was not changed");
        return kStatusIo;
    }
    // A writer that ignores the locks may still have appended between the
    // last look and the rename, into the file now replaced: then that file,
    // its new day included, goes back.
    FileStamp after;
    if (held.h != kNoHandle && StampOf(held.h, &after, &error) && !(after == start)) {
        ReplacementFile undo;
        Changes ignored;
        if (!undo.Create(hostPath, after, &error) || !Compare(held.h, {}, &ignored, &undo, &error) ||
            !undo.Commit(&held.h, &error)) {
            Complain(dat + " changed while it was replaced, and the old file could not be put back (" + error +
                     "): the old file is " + bak);
            return kStatusIo;
        }
        Complain(dat + " changed while the import ran (the board may have added a day): the file is as it was, "
                       "with that change; run the import again");
        return kStatusFindings;
    }
    held.Close();
    std::printf("%s: %zu days (%s); the old file is %s\n", dat.c_str(), days.records.size(),
                Describe(changes).c_str(), bak.c_str());
    return 0;
}

}  // namespace ds::datatool
