// Where a board's files are: the directory on the command line holds
// CONFIG.MV, and CONFIG.MV names the directory of HISTORY.DAT. Both paths are
// joined as the board writes them, with a backslash and nothing normalised.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "data/records.h"
#include "runtime/short_string.h"

namespace ds {

// The data tool's temporary files: an import's, beside the file HISTORY.DAT
// is, which the next import or the editor's start removes when one was
// killed (none runs while the other has the file), and an output's, beside
// the output, which nothing else removes.
inline constexpr const char* kToolTempPrefix = ".daystats-data-";
inline constexpr const char* kImportTempSuffix = ".tmp";
inline constexpr const char* kOutputTempSuffix = ".part";

inline constexpr const char* kConfigFileName = "CONFIG.MV";
inline constexpr const char* kHistoryFileName = "HISTORY.DAT";
// The editor's help text, read from the current directory.
inline constexpr const char* kHelpFileName = "HELP.DAT";

// The record of a move in progress, beside HISTORY.DAT (data/move_record.h).
inline constexpr char kMoveRecordName[] = "HISTORY.MOV";

// The log of every change, beside HISTORY.DAT (data/change_log.h): the one
// being written, the one before it, and a damaged one set aside.
inline constexpr char kChangeLogName[] = "HISTORY.LOG";
inline constexpr char kOlderLogName[] = "HISTORY.LO1";
inline constexpr char kDamagedLogName[] = "HISTORY.LGX";

// The files the editor keeps beside HISTORY.DAT, by name: nothing else may
// write over them.
inline constexpr std::array<std::string_view, 4> kHistorySideFiles{kMoveRecordName, kChangeLogName, kOlderLogName,
                                                                   kDamagedLogName};

// The file `name` beside `historyPath` (either separator), in `out`, cut to
// fit `cap` bytes with its end.
inline void SidePathOf(const char* historyPath, const char* name, char* out, size_t cap) {
    const char* base = historyPath;
    for (const char* p = historyPath; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    const size_t len = std::strlen(name) + 1;
    const size_t dir = std::min(static_cast<size_t>(base - historyPath), cap - len);
    std::memcpy(out, historyPath, dir);
    std::memcpy(out + dir, name, len);
}

inline ShortString ConfigPathOf(const ShortString& boardDir) {
    ShortString p = boardDir;
    p.Append("\\");
    p.Append(kConfigFileName);
    return p;
}

inline ShortString HistoryPathOf(const ConfigRecord& config) {
    ShortString p = ConfigText(config, kHistoryDirOffset);
    p.Append("\\");
    p.Append(kHistoryFileName);
    return p;
}

}  // namespace ds
