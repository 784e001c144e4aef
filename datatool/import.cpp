#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "data/change_log.h"
#include "datatool/board_files.h"
#include "datatool/change_log_file.h"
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

// The held file's days beside the new ones as they come, a block at a time.
class Comparison {
  public:
    Comparison(const HistoryCommit& history) : history_(history) {}

    // The next new day, the index-th.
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
    // The rest of the held file counted; the new one has `now` days.
    // The held file's identity, once Finish has read it all: the backup's.
    FileId oldId() const { return old_.Id(); }
    bool Finish(uint64_t now, Changes* out, std::string* error) {
        while (!ended_)
            if (!Read(error)) return false;
        c_.before = read_;
        c_.added = now > read_ ? now - read_ : 0;
        c_.removed = read_ > now ? read_ - now : 0;
        c_.fragment = history_.oldSize() % static_cast<int64_t>(kHistoryRecordSize);
        *out = c_;
        return true;
    }

  private:
    bool Read(std::string* error) {
        int api = 0;
        if (!started_) {
            started_ = true;
            if (int rc = OsSeek(history_.held(), 0, &api); rc != 0) return Failed(rc, api, error);
        }
        at_ = got_ = 0;
        if (ended_) return true;
        size_t bytes = 0;
        if (int rc = OsRead(history_.held(), block_, sizeof block_, &bytes, &api); rc != 0)
            return Failed(rc, api, error);
        old_.Add(block_, bytes);
        got_ = bytes / sizeof(HistoryRecord);
        read_ += got_;
        ended_ = bytes < sizeof block_;
        return true;
    }
    bool Failed(int rc, int api, std::string* error) {
        *error = Failure(history_.path(), rc, api);
        return false;
    }

    const HistoryCommit& history_;
    HistoryRecord block_[HistoryReader::kBlockRecords];
    size_t at_ = 0, got_ = 0;
    uint64_t read_ = 0;
    bool started_ = false, ended_ = false;
    Changes c_;
    FileHasher old_;
};

// Where the input's days go as they are read: compared with the held file
// and, but for a dry run, written into the new one, until a cell is found
// bad; from then on they are only checked. Each error is printed as it is
// found.
class Importer : public DaySink {
  public:
    Importer(HistoryCommit& history, bool dryRun) : history_(history), compare_(history) {
        if (!dryRun) block_.resize(kWriteDays);
    }

    void Day(const HistoryRecord& r) override {
        if (errors_ != 0) return;
        ++days_;
        if (readError_.empty()) compare_.Next(r, days_, &readError_);
        if (block_.empty() || writeFailed_) return;
        block_[used_++] = r;
        if (used_ == block_.size()) Flush();
    }
    void Error(const std::string& message) override {
        ++errors_;
        std::fprintf(stderr, "%s\n", message.c_str());
    }

    // The last days written and the rest of the held file compared. 0, or
    // the status to end with (said why).
    int Finish(Changes* c) {
        if (!block_.empty() && !writeFailed_) Flush();
        if (writeFailed_) return kStatusIo;  // said by the commit
        if (readError_.empty()) compare_.Finish(days_, c, &readError_);
        if (readError_.empty()) return 0;
        Complain(readError_ + ": nothing was changed");
        return kStatusIo;
    }
    uint64_t days() const { return days_; }
    FileId oldId() const { return compare_.oldId(); }
    FileId newId() const { return new_.Id(); }

  private:
    void Flush() {
        new_.Add(block_.data(), used_ * sizeof(HistoryRecord));
        if (used_ > 0 && !history_.Write(block_.data(), used_ * sizeof(HistoryRecord))) writeFailed_ = true;
        used_ = 0;
    }

    // The new file is written a megabyte at a time: each write starts the
    // disk on it, and fewer, larger writes keep the flush short.
    static constexpr size_t kWriteDays = (1 << 20) / sizeof(HistoryRecord);

    HistoryCommit& history_;
    Comparison compare_;
    std::vector<HistoryRecord> block_;  // empty for a dry run
    size_t used_ = 0;
    uint64_t days_ = 0, errors_ = 0;
    bool writeFailed_ = false;
    std::string readError_;
    FileHasher new_;
};

// What reading the input came to: 0 when every cell was good, else the
// status to end with (said why). Warnings about good input after that.
int JudgeInput(const ImportOptions& o, const InputFile& input, const DaysRead& read) {
    if (read.unreadable) {
        Complain(o.InputName() + ": " + input.reason() + ": nothing was changed");
        return kStatusIo;
    }
    if (input.ChangedSinceOpen()) {
        Complain(o.InputName() + " changed while it was read: nothing was changed");
        return kStatusIo;
    }
    if (read.errors != 0) {
        Complain(std::to_string(read.errors) + (read.errors == 1 ? " error" : " errors") + " in " + o.InputName() +
                 ": nothing was changed");
        return kStatusFindings;
    }
    if (!read.zeroFilled.empty()) {
        std::string cols;
        for (const std::string& c : read.zeroFilled) cols += (cols.empty() ? "" : ", ") + c;
        Complain(o.InputName() + " has no " + cols + ": filled with zero bytes");
    }
    if (read.days > static_cast<uint64_t>(kMostDays))
        Complain("warning: " + std::to_string(read.days) + " days, more than the " + std::to_string(kMostDays) +
                 " that the editor can open");
    return 0;
}

}  // namespace

void SetUpImport(CLI::App& app) {
    auto o = std::make_shared<ImportOptions>();
    CLI::App* cmd = app.add_subcommand("import", "make HISTORY.DAT hold exactly the days of FILE, in its order");
    AddBoard(cmd, o->board);
    cmd->add_option("FILE", o->input, "an export, maybe edited (a database for --format sqlite); - for standard input")->required();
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

// The input is read once, as it streams in: each day checked, compared with
// the held file and written into the new file beside HISTORY.DAT, which
// the commit puts in its place only when every cell was good.
int RunImport(const ImportOptions& o) {
    BoardConfig board;
    std::string error;
    HistoryCommit history;
    if (int status = OpenBoardToChange(o.board, o.dryRun, &board, &history)) return status;
    const std::string& dat = history.path();

    Importer importer(history, o.dryRun);
    InputFile input;
    DaysRead read;
    if (o.format == Format::Sqlite) {
        if (!ReadSqliteDays(o.input, importer, &read, &error)) {
            Complain(error);
            return kStatusIo;
        }
    } else {
        if (!input.Open(o.input, &error)) {
            Complain(o.InputName() + ": " + error + ": nothing was changed");
            return kStatusIo;
        }
        read = ReadDays(input, o.format, o.InputName(), importer);
    }
    if (int status = JudgeInput(o, input, read)) return status;
    Changes changes;
    if (int status = importer.Finish(&changes)) return status;

    if (o.dryRun) {
        std::printf("%s: %llu days now; with %s: %llu days, %s\n", dat.c_str(),
                    static_cast<unsigned long long>(changes.before), o.InputName().c_str(),
                    static_cast<unsigned long long>(read.days), Describe(changes, false).c_str());
        std::printf("dry run: nothing was changed\n");
        return 0;
    }
    // On record before the new file goes in: the backup it makes, and itself.
    LogChange entry;
    entry.kind = LogKind::Import;
    entry.count = static_cast<int64_t>(read.days);
    entry.added = changes.added;
    entry.removed = changes.removed;
    entry.changed = changes.changed;
    entry.fragment = changes.fragment;
    entry.backup = importer.oldId();
    entry.result = importer.newId();
    if (!LogAhead(board, entry)) return kStatusIo;
    if (int status = history.Commit()) return status;
    std::printf("%s: %llu days (%s); the old file is %s\n", dat.c_str(), static_cast<unsigned long long>(read.days),
                Describe(changes, true).c_str(), history.backupPath().c_str());
    return 0;
}

}  // namespace ds::datatool
