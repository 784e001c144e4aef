// Where a board's files are: the directory on the command line holds
// CONFIG.MV, and CONFIG.MV names the directory of HISTORY.DAT. Both paths are
// joined as the board writes them, with a backslash and nothing normalised.
#pragma once
#include <array>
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

// The files the editor keeps beside HISTORY.DAT, by name: nothing else may
// write over them.
inline constexpr std::array<std::string_view, 1> kHistorySideFiles{kMoveRecordName};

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
