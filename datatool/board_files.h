// A board's CONFIG.MV and HISTORY.DAT, found as the editor finds them, and
// HISTORY.DAT read a block of records at a time.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/records.h"
#include "os/os.h"

namespace ds::datatool {

// The board's CONFIG.MV read and the path of its HISTORY.DAT worked out;
// false with a message naming the file and the reason.
struct BoardConfig {
    ConfigRecord config{};
    std::string configPath;   // as the board writes them: backslashes, maybe a drive
    std::string historyPath;
};
bool ReadBoardConfig(const std::string& boardDir, BoardConfig* out, std::string* error);

// The board's files, as this host names them: CONFIG.MV, HISTORY.DAT, its
// backup, the files the editor keeps beside it, and the HELP.DAT that the
// editor reads in the current directory. Nothing the data tool writes may
// replace one of them but the import's HISTORY.DAT and its backup.
std::vector<std::string> BoardFilePaths(const BoardConfig& board);
// Where the import keeps the old file: beside the file HISTORY.DAT is, links
// followed (`finalPath`), named after it with .BAK (.bak after a lower-case
// name).
std::string BackupPathOf(const std::string& finalPath);

// "file not found" and the like, for a DOS code of the platform layer.
std::string DosErrorText(int code);
// A path as the board writes it, as this host names it, for messages.
std::string ShownPath(const std::string& dosPath);
// "PATH: is a directory", "PATH: Permission denied" and the like, for a
// call on the file at `dosPath` that returned `code` and the system's `api`.
std::string Failure(const std::string& dosPath, int code, int api);

class HistoryReader {
  public:
    static constexpr uint32_t kBlockRecords = 636;  // 65508 bytes

    HistoryReader() = default;
    ~HistoryReader();
    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    bool Open(const std::string& path, std::string* error);
    // The next records, up to kBlockRecords; 0 at the end. A fragment of
    // less than a record at the end is counted in fragmentBytes(), not returned.
    uint32_t Next(const HistoryRecord** records, std::string* error);
    int64_t fileSize() const { return size_; }
    uint32_t fragmentBytes() const { return fragment_; }
    // That fragment's bytes, once Next() has returned 0.
    std::span<const uint8_t> fragment() const {
        return {reinterpret_cast<const uint8_t*>(block_ + fragmentAt_), fragment_};
    }
    uint64_t recordsRead() const { return read_; }

  private:
    OsHandle handle_ = kNoHandle;
    std::string path_;
    int64_t size_ = 0;
    uint64_t read_ = 0;
    uint32_t fragment_ = 0, fragmentAt_ = 0;
    HistoryRecord block_[kBlockRecords];
};

// What a program that only reads says of a move the editor left half made
// (data/move_record.h): `dat` holds it.
std::string MoveLeftBehindText(const std::string& dat);

// ReadBoardConfig, then the board's HISTORY.DAT opened for reading; refused
// while a move left half made holds a day twice.
bool OpenBoardHistory(const std::string& boardDir, BoardConfig* board, HistoryReader* history, std::string* error);

}  // namespace ds::datatool
