// The board's change log as the data tool reads and adds to it: the entries
// of HISTORY.LOG and of the older log before it, newest first, through the
// one reader of data/change_log.h.
#pragma once
#include <string>
#include <vector>

#include "data/change_log.h"
#include "datatool/board_files.h"

namespace ds::datatool {

struct ChangeLogRead {
    std::vector<LogEntry> entries;      // newest first
    std::vector<std::string> problems;  // lines that are no whole entry, a damaged log set aside
};
// False with *error when a log that is there cannot be read.
bool ReadChangeLog(const BoardConfig& board, ChangeLogRead* out, std::string* error);

// The line `log` shows for an entry, after its number and time.
std::string EntryText(const LogEntry& e);

// The entry of a change the data tool is about to make, on the disk; false
// with the message printed when the log cannot take it (the change is then
// not made). A damaged log set aside is said on standard error.
bool LogAhead(const BoardConfig& board, const LogChange& change);

}  // namespace ds::datatool
