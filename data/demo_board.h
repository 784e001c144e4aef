// The demo board that `make demo` starts the editor on: a CONFIG.MV, about
// four months of HISTORY.DAT and a HELP.DAT written for this program. Always
// the same bytes for the same directory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/records.h"

namespace ds::demo {

constexpr int kDemoDays = 120;
constexpr const char* kFooter1 = "Northwind Harbour BBS - demo board";
constexpr const char* kFooter2 = "Sysop: Marthe Lavoie";

// HistoryDir as the board writes it: backslashes, no trailing separator.
// Empty when `absDir` cannot be written that way (a backslash in a name, or
// too long for the 255-character path it goes into).
std::string BoardPath(const std::string& absDir);

std::vector<uint8_t> ConfigBytes(const std::string& historyDir);
std::vector<HistoryRecord> History();
// The bytes of HELP.DAT: code page 437, CR LF line ends.
std::string HelpText();

// Writes DIR/BOARD/CONFIG.MV, DIR/BOARD/DATA/HISTORY.DAT and DIR/HELP.DAT,
// creating the directories and replacing the files, each written beside and
// renamed in. False, with a reason in *error, when something cannot be
// written.
bool WriteDemoBoard(const std::string& dir, std::string* error);
// The first of those files, or a CONFIG.MV of DIR itself, that is there
// already; empty when there is none.
std::string BoardIn(const std::string& dir);

}  // namespace ds::demo
