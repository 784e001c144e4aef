// The log of every change made to HISTORY.DAT, kept beside it
// (kChangeLogName): one line per change, appended and on the disk before the
// change is made, so that the last entry may be one that never happened and
// no change is ever missing. The layout is in the manuals (FILES). Every
// program of the family writes it through AppendToLog, and the data tool
// reads it through ParseLogLine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/board.h"
#include "data/records.h"

namespace ds {

// Past this many bytes the log becomes kOlderLogName and a new one is begun.
inline constexpr const char* kLogLimitVariable = "DAYSTATS_LOG_LIMIT";
inline constexpr int64_t kDefaultLogLimit = int64_t{4} << 20;

enum class LogKind : char { Edit = 'E', Insert = 'I', Delete = 'D', Import = 'M', Undo = 'U' };

// A whole file, told from others: its length and FNV-1a 64 of its bytes.
struct FileId {
    int64_t size = -1;  // -1: there was none
    uint64_t hash = 0;
    bool operator==(const FileId&) const = default;
};

class FileHasher {
  public:
    void Add(const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) hash_ = (hash_ ^ static_cast<const uint8_t*>(p)[i]) * 0x100000001b3ull;
        size_ += static_cast<int64_t>(n);
    }
    FileId Id() const { return {size_, hash_}; }

  private:
    uint64_t hash_ = 0xcbf29ce484222325ull;
    int64_t size_ = 0;
};

// What one change is, as its entry holds it.
struct LogChange {
    LogKind kind = LogKind::Edit;
    int64_t index = 0;  // E, I, D: the day, from 0
    int64_t count = 0;  // I, D: the file's days before; M, U: the days after
    uint32_t offset = 0, size = 0;  // E: the field's bytes in the record
    HistoryRecord day{};   // E: the record before; I: the day inserted; D: the day deleted
    HistoryRecord next{};  // E: the record after; D: the day that followed, with hasNext
    bool hasNext = false;
    // M, U: what the new file changed, and the backup and the file it left.
    uint64_t added = 0, removed = 0, changed = 0;
    int64_t fragment = 0;         // M: bytes after the last whole day dropped
    uint64_t first = 0, last = 0;  // U: the numbers of the entries taken back
    FileId backup, result;
};

struct LogEntry {
    uint64_t number = 0;  // counted from 1, on from the log before
    char time[21] = {};   // UTC, 2027-01-03T23:30:05Z
    char program[24] = {};
    char build[8] = {};   // DOS, OS/2 or tool
    char system[8] = {};  // posix or windows
    char user[33] = {};   // "-" where the system has none
    LogChange change;
};

struct LogFault {
    int code = 0;  // the DOS code
    int api = 0;   // the system's
};

// Who writes: each program names itself once, before its first change.
void SetLogAuthor(const char* program, const char* build);

// What AppendToLog did besides the entry.
struct LogAppended {
    uint64_t number = 0;
    bool setAside = false;  // the log was damaged and is now kDamagedLogName
    bool rotated = false;   // the log was full and is now kOlderLogName
};

// The entry of `change` on the disk, at the end of the log beside
// `historyPath`, before the change is made. The caller holds the file so that
// no other program of the family writes meanwhile (the write lock, or the
// whole file). False when it cannot be written: then the change must not be
// made. Allocates nothing.
bool AppendToLog(const char* historyPath, const LogChange& change, LogFault* fault, LogAppended* done = nullptr);

// One line of the log, without its line end; false when it is not a whole
// entry.
bool ParseLogLine(std::string_view line, LogEntry* out);

}  // namespace ds
