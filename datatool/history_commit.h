// An import's HISTORY.DAT, from the first look to the commit. The file is
// held, so that no editor opens it for writing, and its stamp tells whether
// anyone else wrote to it; the new file is written beside the file
// HISTORY.DAT is (a link followed, the link left as it is). The commit keeps
// the old file as the backup and puts the new one in, in an order that leaves,
// whatever stops it, HISTORY.DAT the whole old or the whole new file, and the
// backup the previous one until the new file is in place: never another name
// of the live file.
#pragma once
#include <cstdint>
#include <string>

#include "datatool/board_files.h"
#include "datatool/replace.h"

namespace ds::datatool {

class HistoryCommit {
  public:
    HistoryCommit() = default;
    HistoryCommit(const HistoryCommit&) = delete;
    HistoryCommit& operator=(const HistoryCommit&) = delete;
    ~HistoryCommit();

    // Holds the file, for reading only with `dryRun`; without, removes what
    // an import killed midway left. 0, or the exit status with the message
    // printed.
    int Open(const BoardConfig& board, bool dryRun);
    // HISTORY.DAT as this host names it (for messages), the file it is, and
    // where the old one is kept.
    const std::string& path() const { return dat_; }
    const std::string& target() const { return final_; }
    const std::string& backupPath() const { return bak_; }
    OsHandle held() const { return held_; }
    int64_t oldSize() const { return start_.size; }

    // The new file's bytes, as they come. False with the message printed.
    bool Write(const void* data, size_t n);
    // The old file kept, the new one put in its place. 0, or the exit status
    // with the message printed.
    int Commit();

  private:
    bool ChangedMeanwhile();
    bool CopyHeld(ReplacementFile* to, std::string* error);
    int Undo(const FileStamp& after, ReplacementFile& old);
    void Release();

    std::string dat_, final_, bak_;
    OsHandle held_ = kNoHandle;
    FileStamp start_;
    ReplacementFile next_;
    bool created_ = false;
};

}  // namespace ds::datatool
