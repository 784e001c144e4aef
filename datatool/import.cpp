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

// The held file's days beside the new ones as they come, a block at a time.
class Comparison {
  public:
    explicit Comparison(OsHandle h) : h_(h) {}

    bool Next(const HistoryRecord& r, uint64_t index, std::string* error) {
        if (at_ == got_ && !Read(error)) return false;
        if (at_ == got_) return true;  // a day added
        if (std::memcmp(&block_[at_], &r, sizeof r) != 0) {
            ++c_.changed;
            if (c_.firstChanged.size() < 10) c_.firstChanged.push_back(index);
        }
        ++at_;
        return true;
    }
    // The rest of the held file counted; `now` days in the new one.
    bool Finish(uint64_t now, Changes* out, std::string* error) {
        while (!ended_)
            if (!Read(error)) return false;
        c_.before = read_;
        c_.added = now > read_ ? now - read_ : 0;
        c_.removed = read_ > now ? read_ - now : 0;
        *out = c_;
        return true;
    }

  private:
    bool Read(std::string* error) {
        int api = 0;
        if (!started_) {
            started_ = true;
            if (int rc = OsSeek(h_, 0, &api); rc != 0) return Failed(rc, error);
        }
        at_ = got_ = 0;
        if (ended_) return true;
        size_t bytes = 0;
        if (int rc = OsRead(h_, block_, sizeof block_, &bytes, &api); rc != 0) return Failed(rc, error);
        got_ = bytes / sizeof(HistoryRecord);
        read_ += got_;
        ended_ = bytes < sizeof block_;
        return true;
    }
    bool Failed(int rc, std::string* error) {
        *error = DosErrorText(rc);
        return false;
    }

    OsHandle h_;
    HistoryRecord block_[HistoryReader::kBlockRecords];
    size_t at_ = 0, got_ = 0;
    uint64_t read_ = 0;
    bool started_ = false, ended_ = false;
    Changes c_;
};

// Every byte of the held file, from its start, into `to`.
bool CopyHeld(OsHandle h, ReplacementFile* to, std::string* error) {
    static char block[1 << 16];
    int api = 0;
    if (int rc = OsSeek(h, 0, &api); rc != 0) {
        *error = DosErrorText(rc);
        return false;
    }
    for (;;) {
        size_t got = 0;
        if (int rc = OsRead(h, block, sizeof block, &got, &api); rc != 0) {
            *error = DosErrorText(rc);
            return false;
        }
        if (got > 0 && !to->Write(block, got, error)) return false;
        if (got < sizeof block) return true;
    }
}

// Where the input's days go as they are read: compared with the held file
// and written into the new one, until a cell is found bad; from then on
// they are only checked. Each error is printed as it is found.
class Importer : public DaySink {
  public:
    Importer(OsHandle held, ReplacementFile* next) : compare_(held), next_(next) {
        if (next_ != nullptr) block_.resize(kWriteDays);
    }

    void Day(const HistoryRecord& r) override {
        if (errors_ != 0) return;
        ++days_;
        if (readError_.empty()) compare_.Next(r, days_, &readError_);
        if (next_ == nullptr || !writeError_.empty()) return;
        block_[used_++] = r;
        if (used_ == block_.size()) Flush();
    }
    void Error(const std::string& message) override {
        ++errors_;
        std::fprintf(stderr, "%s\n", message.c_str());
    }

    // The last days written and the rest of the held file compared: false
    // with *readError (the held file's) or *writeError (the new one's).
    bool Finish(Changes* c, std::string* readError, std::string* writeError) {
        if (next_ != nullptr && writeError_.empty()) Flush();
        if (readError_.empty()) compare_.Finish(days_, c, &readError_);
        *readError = readError_;
        *writeError = writeError_;
        return readError_.empty() && writeError_.empty();
    }
    uint64_t days() const { return days_; }

  private:
    void Flush() {
        if (used_ > 0) next_->Write(block_.data(), used_ * sizeof(HistoryRecord), &writeError_);
        used_ = 0;
    }

    // The new file is written a megabyte at a time: each write starts the
    // disk on it, and fewer, larger writes keep the flush short.
    static constexpr size_t kWriteDays = (1 << 20) / sizeof(HistoryRecord);

    Comparison compare_;
    ReplacementFile* next_;
    std::vector<HistoryRecord> block_;
    size_t used_ = 0;
    uint64_t days_ = 0, errors_ = 0;
    std::string readError_, writeError_;
};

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

// HISTORY.DAT, found through the board's CONFIG.MV and held from the first
// look to the rename: no editor opens it for writing meanwhile, and its
// stamp says whether anyone else wrote to it.
struct Target {
    std::string hostPath;  // messages name the file where this system has it
    Held held;
    FileStamp start;
};

int HoldHistory(const ImportOptions& o, Target* t) {
    BoardConfig board;
    std::string error;
    if (!ReadBoardConfig(o.board, &board, &error)) {
        Complain(error);
        return kStatusIo;
    }
    const std::string& dosPath = board.historyPath;
    if (!HostPath(dosPath, &t->hostPath, &error)) {
        Complain(error);
        return kStatusIo;
    }
    const std::string& dat = t->hostPath;
    int api = 0;
    int rc = OsOpen(dosPath.c_str(), o.dryRun ? OpenMode::ReadOnly : OpenMode::ReadWrite, !o.dryRun, &t->held.h, &api);
    if (rc != 0) {
        if (api == kErrSharingViolation)
            Complain(dat + " is open in an editor (daystats or daystats-os2): quit it there first; nothing was changed");
        else
            Complain(dat + ": " + DosErrorText(rc));
        return rc == kErrSharingViolation || api == kErrSharingViolation ? kStatusFindings : kStatusIo;
    }
    if (!StampOf(t->held.h, &t->start, &error)) {
        Complain(dat + ": " + error);
        return kStatusIo;
    }
    if (!o.dryRun) RemoveLeftovers(t->hostPath);
    return 0;
}

// What reading the input came to: 0 when every cell was good and the new
// file is whole, else the status to end with (said why).
int JudgeInput(const ImportOptions& o, const Target& t, const DaysRead& read, Importer& im, Changes* changes) {
    const std::string& dat = t.hostPath;
    if (read.unreadable) {
        Complain(o.input + ": cannot be read");
        return kStatusIo;
    }
    if (read.errors != 0) {
        Complain(std::to_string(read.errors) + (read.errors == 1 ? " error" : " errors") + " in " + o.input +
                 ": nothing was changed");
        return kStatusFindings;
    }
    std::string readError, writeError;
    if (!im.Finish(changes, &readError, &writeError)) {
        if (!readError.empty())
            Complain(dat + ": " + readError + ": it was not changed");
        else
            Complain(writeError + ": " + dat + " was not changed");
        return kStatusIo;
    }
    if (!read.zeroFilled.empty()) {
        std::string cols;
        for (const std::string& c : read.zeroFilled) cols += (cols.empty() ? "" : ", ") + c;
        Complain(o.input + " has no " + cols + ": filled with zero bytes");
    }
    if (read.days > 32767)
        Complain("warning: " + std::to_string(read.days) + " days, more than the 32767 that the editor can show");
    return 0;
}

int ReportDryRun(const ImportOptions& o, const Target& t, uint64_t days, const Changes& changes) {
    std::printf("%s: %llu days now; with %s: %llu days, %s\n", t.hostPath.c_str(),
                static_cast<unsigned long long>(changes.before), o.input.c_str(), static_cast<unsigned long long>(days),
                Describe(changes).c_str());
    if (t.start.size % static_cast<int64_t>(kHistoryRecordSize) != 0)
        std::printf("the %lld bytes after the last whole day would go\n",
                    static_cast<long long>(t.start.size % static_cast<int64_t>(kHistoryRecordSize)));
    std::printf("dry run: nothing was changed\n");
    return 0;
}

// Whether HISTORY.DAT is still the file first held, as it was then.
bool ChangedMeanwhile(Target& t) {
    FileStamp now;
    std::string error;
    if (StampOf(t.held.h, &now, &error) && now == t.start && StillNamed(t.hostPath, t.held.h)) return false;
    Complain(t.hostPath + " changed while the import ran (the board may have added a day): nothing was changed; "
                          "run the import again");
    return true;
}

// The old file whole as HISTORY.BAK: the file itself under a second name
// where the file system allows, else a copy. 0, or the status to end with.
int KeepOld(Target& t, const std::string& bak) {
    if (ChangedMeanwhile(t)) return kStatusFindings;
    bool unsupported = false;
    std::string error;
    if (LinkBackup(t.held.h, t.hostPath, bak, &unsupported, &error)) return 0;
    if (!unsupported) {
        Complain(error + ": nothing was changed");
        return kStatusIo;
    }
    ReplacementFile backup;
    if (!backup.Create(bak, t.start, &error) || !CopyHeld(t.held.h, &backup, &error)) {
        Complain(error + ": nothing was changed");
        return kStatusIo;
    }
    if (ChangedMeanwhile(t)) return kStatusFindings;
    if (!backup.Commit(nullptr, &error)) {
        Complain(error + ": nothing was changed");
        return kStatusIo;
    }
    return 0;
}

// The old file kept as HISTORY.BAK, then the new one, flushed, renamed over
// HISTORY.DAT: whatever stops it midway leaves HISTORY.DAT as it was.
int Commit(Target& t, ReplacementFile& next, uint64_t days, const Changes& changes) {
    const std::string& dat = t.hostPath;
    std::string bak = BackupPath(dat), error;
    if (int status = KeepOld(t, bak)) return status;
    if (ChangedMeanwhile(t)) return kStatusFindings;
    if (!next.Commit(&t.held.h, &error)) {
        Complain(error + ": " + dat + " was not changed");
        return kStatusIo;
    }
    // A writer that ignores the locks may still have appended between the
    // last look and the rename, into the file now replaced: then that file,
    // its new day included, goes back.
    FileStamp after;
    if (t.held.h != kNoHandle && StampOf(t.held.h, &after, &error) && !(after == t.start)) {
        ReplacementFile undo;
        if (!undo.Create(dat, after, &error) || !CopyHeld(t.held.h, &undo, &error) || !undo.Commit(&t.held.h, &error)) {
            Complain(dat + " changed while it was replaced, and the old file could not be put back (" + error +
                     "): the old file is " + bak);
            return kStatusIo;
        }
        Complain(dat + " changed while the import ran (the board may have added a day): the file is as it was, "
                       "with that change; run the import again");
        return kStatusFindings;
    }
    t.held.Close();
    std::printf("%s: %llu days (%s); the old file is %s\n", dat.c_str(), static_cast<unsigned long long>(days),
                Describe(changes).c_str(), bak.c_str());
    return 0;
}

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

// The input is read once, as it streams in: each day checked, compared
// with the held file and written into the new file beside HISTORY.DAT,
// which is renamed over it only when every cell was good.
int RunImport(const ImportOptions& o) {
    Target t;
    if (int status = HoldHistory(o, &t)) return status;
    InputFile input;
    if (!input.Open(o.input)) {
        Complain(o.input + ": cannot be read");
        return kStatusIo;
    }
    ReplacementFile next;
    std::string error;
    if (!o.dryRun && !next.Create(t.hostPath, t.start, &error)) {
        Complain(error + ": " + t.hostPath + " was not changed");
        return kStatusIo;
    }
    Importer im(t.held.h, o.dryRun ? nullptr : &next);
    DaysRead read = ReadDays(input, o.format, o.input, im);
    Changes changes;
    if (int status = JudgeInput(o, t, read, im, &changes)) return status;
    if (o.dryRun) return ReportDryRun(o, t, read.days, changes);
    return Commit(t, next, read.days, changes);
}

}  // namespace ds::datatool
