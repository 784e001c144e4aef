// What the subcommands' command lines share, in CLI11's terms. Each
// subcommand's file sets up its own options (SetUpExport() and the others in
// commands.h); main.cpp only puts them together.
#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <utility>
#include <vector>

#include "datatool/board_files.h"
#include "datatool/commands.h"
#include "datatool/history_commit.h"
#include "datatool/output.h"
#include "datatool/usage.h"

namespace ds::datatool {

// --from, --to and --century-pivot as typed: the dates are read with the
// pivot, once the whole line is parsed.
struct DateArgs {
    std::string from, to;
    int pivot = kDefaultPivot;
    DayRange Range() const;  // throws CLI::ValidationError for a date that is none
};
void AddPivot(CLI::App* cmd, DateArgs& d);
void AddRange(CLI::App* cmd, DateArgs& d);

void AddBoard(CLI::App* cmd, std::string& board);
// BOARD, or the environment's default board where BOARD is the subcommand's
// only positional argument, so that no command line reads two ways.
constexpr const char* kBoardVariable = "DAYSTATS_BOARD";
void AddSoleBoard(CLI::App* cmd, std::string& board);
void AddFormat(CLI::App* cmd, Format& format);  // --format csv, json or sqlite
void AddTextFormat(CLI::App* cmd, bool& json);  // --format text or json, and --json
void AddOutput(CLI::App* cmd, std::string& output, const char* what);  // -o FILE, "-" standard output
// A time of the change log, YYYY-MM-DD[THH:MM[:SS]] in UTC, kept as the log writes it.
CLI::Option* AddLogTime(CLI::App* cmd, const char* name, std::string& time, const char* what);

// An option that takes one of these names, stored as its value. The help
// lists the names in this order; another word is refused with the nearest.
template <typename T>
CLI::Validator Choice(const std::vector<std::pair<std::string, T>>& names) {
    std::vector<std::string> words;
    words.reserve(names.size());
    for (const auto& n : names) words.push_back(n.first);
    std::string list;
    for (const auto& w : words) list += (list.empty() ? "" : ",") + w;
    return CLI::Validator(
        [names, words](std::string& input) -> std::string {
            for (const auto& n : names) {
                if (n.first != input) continue;
                input = std::to_string(static_cast<long long>(n.second));
                return "";
            }
            std::string near = Nearest(input, words), all;
            for (const auto& w : words) all += (all.empty() ? "" : ", ") + w;
            return input + " is not one of " + all + (near.empty() ? "" : " (did you mean " + near + "?)");
        },
        "{" + list + "}");
}

// The end of a subcommand's callback: a status other than 0 ends the parse
// with it, as CLI11 has callbacks do.
void Finish(int status);

// The first step of a subcommand that reads a board and prints: the board's
// CONFIG.MV read, then `output` opened, refused where it is one of the
// board's files, before anything else is read. 0, or the status to end with
// (said on standard error).
int OpenBoardAndOutput(const std::string& boardDir, const std::string& output, BoardConfig* board, Output* out);
// The first step of a subcommand that changes HISTORY.DAT: the board's
// CONFIG.MV read and the file held, as an import holds it.
int OpenBoardToChange(const std::string& boardDir, bool dryRun, BoardConfig* board, HistoryCommit* history);

}  // namespace ds::datatool
