// Where a board's files are: the directory on the command line holds
// CONFIG.MV, and CONFIG.MV names the directory of HISTORY.DAT. Both paths are
// joined as the board writes them, with a backslash and nothing normalised.
#pragma once
#include "data/records.h"
#include "runtime/short_string.h"

namespace ds {

inline ShortString ConfigPathOf(const ShortString& boardDir) {
    ShortString p = boardDir;
    p.Append("\\CONFIG.MV");
    return p;
}

// The record of a move in progress, beside HISTORY.DAT (data/move_record.h).
inline constexpr char kMoveRecordName[] = "HISTORY.MOV";

inline ShortString HistoryPathOf(const ConfigRecord& config) {
    ShortString p = ConfigText(config, kHistoryDirOffset);
    p.Append("\\HISTORY.DAT");
    return p;
}

}  // namespace ds
