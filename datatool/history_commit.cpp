#include "datatool/history_commit.h"

#include <filesystem>

#include "data/move_record.h"
#include "datatool/commands.h"

namespace ds::datatool {

HistoryCommit::~HistoryCommit() { Release(); }

void HistoryCommit::Release() {
    if (held_ != kNoHandle) {
        int api = 0;
        OsClose(held_, &api);
        held_ = kNoHandle;
    }
}

int HistoryCommit::Open(const BoardConfig& board, bool dryRun) {
    std::string error;
    if (!HostPath(board.historyPath, &dat_, &error)) {
        Complain(error);
        return kStatusIo;
    }
    dat_ = HostForm(dat_);
    if (!FinalPath(dat_, &final_, &error)) {
        Complain(dat_ + " is a symbolic link that cannot be followed (" + error + "): nothing was changed");
        return kStatusIo;
    }
    bak_ = BackupPathOf(final_);
    // From here to the rename the file is held: no editor opens it for
    // writing, and its stamp says whether anyone else wrote to it.
    int api = 0;
    int rc = OsOpen(board.historyPath.c_str(), dryRun ? OpenMode::ReadOnly : OpenMode::ReadWrite, !dryRun, &held_,
                    &api);
    if (rc != 0) {
        if (api == kErrSharingViolation) {
            Complain(dat_ + " is open in an editor (daystats or daystats-os2): quit it there first; nothing was changed");
            return kStatusFindings;
        }
        std::error_code ec;
        if (final_ != dat_ && !std::filesystem::exists(final_, ec))
            Complain(dat_ + " is a symbolic link to " + final_ + ", which does not exist: nothing was changed");
        else
            Complain(Failure(board.historyPath, rc, api));
        return kStatusIo;
    }
    // A move the editor left half made is finished first, or, for a dry run
    // that changes nothing, refused.
    if (dryRun && MoveLeftBehind(board.historyPath.c_str())) {
        Complain(MoveLeftBehindText(dat_));
        return kStatusIo;
    }
    MoveFault fault;
    if (!dryRun && !FinishLeftMove(board.historyPath.c_str(), held_, &fault)) {
        Complain(dat_ + ": a move cut short could not be finished: " +
                 (fault.api != 0 ? SystemReason(fault.api) : DosErrorText(fault.code)) + "; nothing was changed");
        return kStatusIo;
    }
    if (!StampOf(held_, &start_, &error)) {
        Complain(dat_ + ": " + error);
        return kStatusIo;
    }
    if (!StillNamed(final_, held_)) {
        Complain(dat_ + " changed while the import began: nothing was changed; run the import again");
        return kStatusFindings;
    }
    // Temporary files an import killed midway left: none runs while this
    // one holds the file.
    if (!dryRun) OsRemoveLeftovers(final_.c_str(), kToolTempPrefix, kImportTempSuffix);
    return 0;
}

bool HistoryCommit::Write(const void* data, size_t n) {
    std::string error;
    if (!created_) {
        created_ = true;
        if (!next_.Create(final_, start_, &error)) {
            Complain(error + ": nothing was changed");
            return false;
        }
    }
    if (!next_.Write(data, n, &error)) {
        Complain(error + ": nothing was changed");
        return false;
    }
    return true;
}

bool HistoryCommit::ChangedMeanwhile() {
    FileStamp now;
    std::string error;
    if (StampOf(held_, &now, &error) && now == start_ && StillNamed(final_, held_)) return false;
    Complain(dat_ + " changed while the import ran (the board may have added a day): nothing was changed; "
                    "run the import again");
    return true;
}

// Every byte of the held file, from its start.
bool HistoryCommit::CopyHeld(ReplacementFile* to, std::string* error) {
    int api = 0;
    if (int rc = OsSeek(held_, 0, &api); rc != 0) {
        *error = Failure(dat_, rc, api);
        return false;
    }
    static char block[1 << 16];
    for (;;) {
        size_t got = 0;
        if (int rc = OsRead(held_, block, sizeof block, &got, &api); rc != 0) {
            *error = Failure(dat_, rc, api);
            return false;
        }
        if (got > 0 && !to->Write(block, got, error)) return false;
        if (got < sizeof block) return true;
    }
}

int HistoryCommit::Commit() {
    std::string error;
    if (!created_ && !Write(nullptr, 0)) return kStatusIo;
    auto fail = [&](const std::string& e) {
        Complain(e + ": nothing was changed");
        return kStatusIo;
    };
    // In this order: the new file on disk; the old file under a temporary
    // name beside the backup (a second name where the file system has them,
    // else a copy on disk); the new file renamed over HISTORY.DAT; then the
    // old one over the backup. A stop before the first rename leaves the
    // board as it was, one between them the new file and the previous
    // backup; a later import removes the temporary names.
    if (!next_.Ready(&error)) return fail(error);
    if (ChangedMeanwhile()) return kStatusFindings;
    ReplacementFile old;
    bool unsupported = false;
    if (!old.LinkOf(held_, bak_, &unsupported, &error)) {
        if (!unsupported) return fail(error);
        if (!old.Create(bak_, start_, &error) || !CopyHeld(&old, &error) || !old.Ready(&error)) return fail(error);
    }
    if (ChangedMeanwhile()) return kStatusFindings;
    if (!next_.Commit(&held_, &error)) return fail(error);
    // A writer that ignores the locks may still have appended between the
    // last look and the rename, into the file now replaced: then that file,
    // its new day included, goes back.
    FileStamp after;
    if (held_ != kNoHandle && StampOf(held_, &after, &error) && !(after == start_)) return Undo(after, old);
    // Not flushed: lost in a crash, it leaves the previous backup and the
    // old file under its temporary name, as a stop before it would.
    if (!old.Commit(nullptr, &error, false)) {
        Complain(dat_ + " holds the new days, but " + bak_ + " could not be replaced (" + error +
                 "): the old file is " + old.tempPath() + " until the next import");
        old.Keep();
        return kStatusIo;
    }
    Release();
    return 0;
}

int HistoryCommit::Undo(const FileStamp& after, ReplacementFile& old) {
    ReplacementFile undo;
    std::string error, ignored;
    if (!undo.Create(final_, after, &error) || !CopyHeld(&undo, &error) || !undo.Commit(&held_, &error)) {
        bool kept = old.Commit(nullptr, &ignored);
        Complain(dat_ + " changed while it was replaced, and could not be put back (" + error + "): it holds the new days; " +
                 (kept ? "the old file is " + bak_ : "the old file is lost"));
        return kStatusIo;
    }
    Complain(dat_ + " changed while the import ran (the board may have added a day): the file is as it was, "
                    "with that change; nothing else was changed; run the import again");
    return kStatusFindings;
}

}  // namespace ds::datatool
