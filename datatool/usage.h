// Usage errors as daystats-data words them: its name first, then the
// subcommand's, the arguments in the order given and, for a name typed
// amiss, the nearest one of the command line's own subcommands and options.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

namespace ds::datatool {

// Optimal string alignment: insertions, deletions, changes and two
// neighbours swapped each count one.
size_t EditDistance(std::string_view a, std::string_view b);
// The name closest to `typed` if it is close enough to be a slip, else empty.
std::string Nearest(std::string_view typed, const std::vector<std::string>& names);

// The subcommands' names, and a command's options as typed ("-o", "--output").
std::vector<std::string> SubcommandNames(const CLI::App& app);
std::vector<std::string> OptionNames(const CLI::App& cmd);

// "daystats-data: SUBCOMMAND: ..." for a parse error of `app`, as printed.
std::string UsageMessage(const CLI::App& app, const CLI::ParseError& e);
// For a first word that is neither a subcommand nor an option of the program.
std::string UnknownSubcommand(const CLI::App& app, const std::string& typed);

}  // namespace ds::datatool
