/*
 * Finds a board's files and reads its history. ReadBoardConfig loads CONFIG.MV and derives the
 * path of HISTORY.DAT from it; OpenBoardHistory adds the test for a half-made move and opens a
 * HistoryReader, which hands out whole records block by block. Paths are kept as the board writes
 * them and turned into the host's form for messages and for the list of board files. Failures come
 * back as text through `error`, mostly worded by Failure.
 */
#include "datatool/board_files.h"

#include <cstring>

#include "data/board.h"
#include "data/move_record.h"
#include "datatool/replace.h"

namespace ds::datatool {

std::string DosErrorText(int code) {
    switch (code) {
    case kErrFileNotFound: return "file not found";
    case kErrPathNotFound: return "path not found";
    case kErrTooManyOpen: return "too many open files";
    case kErrAccessDenied: return "access denied";
    case kErrReadPastEnd: return "read past the end";
    case kErrDiskWrite: return "disk write error";
    case kErrFileNotOpen: return "file not open";
    default: return "DOS error " + std::to_string(code);
    }
}

std::string ShownPath(const std::string& dosPath) {
    std::string host, ignored;
    // A path that HostPath cannot resolve is shown as the board wrote it, so a message still names
    // something.
    return HostPath(dosPath, &host, &ignored) ? HostForm(host) : HostForm(dosPath);
}

std::string Failure(const std::string& dosPath, int code, int api) {
    std::string host = ShownPath(dosPath);
    // What the path turns out to be comes before the error code, as it explains the failure better
    // than the code would.
    std::string kind = NotAFile(host);
    if (!kind.empty()) return host + ": " + kind;
    // A sharing violation is worded from the DOS code although the system gave a reason; so is a
    // failure with no system code.
    return host + ": " + (api != 0 && api != kErrSharingViolation ? SystemReason(api) : DosErrorText(code));
}

std::string BackupPathOf(const std::string& finalPath) {
    size_t slash = finalPath.find_last_of("/\\");
    size_t dot = finalPath.rfind('.');
    // A dot counts only in the last part of the path: `a.b/HISTORY` has no extension and becomes
    // `a.b/HISTORY.BAK`. The first letter after the dot sets the case, so `HISTORY.DAT` gives
    // `HISTORY.BAK` and `history.dat` gives `history.bak`.
    bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string stem = hasDot ? finalPath.substr(0, dot) : finalPath;
    bool lower = hasDot && dot + 1 < finalPath.size() && finalPath[dot + 1] >= 'a' && finalPath[dot + 1] <= 'z';
    return stem + (lower ? ".bak" : ".BAK");
}

std::vector<std::string> BoardFilePaths(const BoardConfig& board) {
    std::vector<std::string> files;
    std::string host, ignored;
    auto add = [&](const std::string& dosPath) {
        if (HostPath(dosPath, &host, &ignored)) files.push_back(host);
    };
    add(board.configPath);
    add(board.historyPath);
    if (HostPath(board.historyPath, &host, &ignored)) {
        std::string final;
        // The backup lies beside the file that links lead to, which may be in another directory
        // than the path in the configuration.
        if (FinalPath(host, &final, &ignored)) files.push_back(BackupPathOf(final));
    }
    // Cuts the file name off by its length and keeps the separator before it, so historyPath must
    // end in kHistoryFileName.
    std::string dir = board.historyPath.substr(0, board.historyPath.size() - std::strlen(kHistoryFileName));
    for (std::string_view side : kHistorySideFiles) add(dir + std::string(side));
    add(kHelpFileName);
    return files;
}

bool ReadBoardConfig(const std::string& boardDir, BoardConfig* out, std::string* error) {
    ShortString dir(boardDir);
    if (boardDir.size() > 255) {
        *error = "the board's directory is longer than 255 characters";
        return false;
    }
    out->configPath = std::string(ConfigPathOf(dir).View());
    OsHandle h = kNoHandle;
    int api = 0;
    int rc = OsOpen(out->configPath.c_str(), OpenMode::ReadOnly, false, &h, &api);
    if (rc != 0) {
        *error = Failure(out->configPath, rc, api);
        return false;
    }
    size_t got = 0;
    rc = OsRead(h, out->config.bytes, sizeof out->config.bytes, &got, &api);
    // The close gets its own variable, so that it cannot overwrite the reason of a failed read
    // before the message is made.
    int closeApi = 0;
    OsClose(h, &closeApi);
    if (rc != 0) {
        *error = Failure(out->configPath, rc, api);
        return false;
    }
    // Only a shorter file is refused; bytes after the first record's length are not looked at.
    if (got < sizeof out->config.bytes) {
        *error = ShownPath(out->configPath) + ": " + std::to_string(got) + " bytes, shorter than the " +
                 std::to_string(kConfigRecordSize) + " of a configuration record";
        return false;
    }
    out->historyPath = std::string(HistoryPathOf(out->config).View());
    return true;
}

HistoryReader::~HistoryReader() {
    if (handle_ != kNoHandle) {
        int api = 0;
        OsClose(handle_, &api);
    }
}

bool HistoryReader::Open(const std::string& path, std::string* error) {
    path_ = path;
    int api = 0;
    int rc = OsOpen(path.c_str(), OpenMode::ReadOnly, false, &handle_, &api);
    // The size is taken once, at opening. If this fails the handle stays open until the destructor
    // closes it.
    if (rc == 0) rc = OsSize(handle_, &size_, &api);
    if (rc != 0) {
        *error = Failure(path, rc, api);
        return false;
    }
    return true;
}

// Returns 0 both at the end and on failure, so the caller must pass an empty `error` and look at
// it after the last call. The records lie in block_ and are overwritten by the next call that
// reads any.
uint32_t HistoryReader::Next(const HistoryRecord** records, std::string* error) {
    size_t got = 0;
    int api = 0;
    int rc = OsRead(handle_, block_, sizeof block_, &got, &api);
    if (rc != 0) {
        *error = Failure(path_, rc, api);
        return 0;
    }
    auto n = static_cast<uint32_t>(got / kHistoryRecordSize);
    // With records of 103 bytes, a last read of 250 bytes gives 2 records and a fragment of 44
    // that starts at block_[2]. The read after it brings no bytes and leaves the fragment in place
    // for fragment().
    if (got % kHistoryRecordSize != 0) {
        fragment_ = static_cast<uint32_t>(got % kHistoryRecordSize);
        fragmentAt_ = n;
    }
    read_ += n;
    *records = block_;
    return n;
}

std::string MoveLeftBehindText(const std::string& dat) {
    return dat + ": an insertion or deletion was cut short (" + kMoveRecordName +
           " beside it records it), so some day may be there twice; start daystats on the board, or run "
           "daystats-data import, to finish it: nothing was read";
}

bool OpenBoardHistory(const std::string& boardDir, BoardConfig* board, HistoryReader* history, std::string* error) {
    if (!ReadBoardConfig(boardDir, board, error)) return false;
    // Tested before the history is opened, so that no caller works on records in which a day may
    // stand twice.
    if (MoveLeftBehind(board->historyPath.c_str())) {
        *error = MoveLeftBehindText(ShownPath(board->historyPath));
        return false;
    }
    return history->Open(board->historyPath, error);
}

}  // namespace ds::datatool
