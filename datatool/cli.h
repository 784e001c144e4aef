// What the subcommands' command lines share, in CLI11's terms. Each
// subcommand's file sets up its own options (SetUpExport() and the others in
// commands.h); main.cpp only puts them together.
#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <utility>
#include <vector>

#include "datatool/commands.h"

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
void AddFormat(CLI::App* cmd, Format& format);  // --format csv or json

// An option that takes one of these names, stored as its value. The help
// lists the names in this order.
template <typename T>
CLI::Validator Choice(const std::vector<std::pair<std::string, T>>& names) {
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "" : ",") + n.first;
    return CLI::CheckedTransformer(names).description("{" + list + "}");
}

// The end of a subcommand's callback: a status other than 0 ends the parse
// with it, as CLI11 has callbacks do.
void Finish(int status);

}  // namespace ds::datatool
