// Shell completion for daystats-data, written from its own command line:
// the subcommands, their options and what each takes, as CLI11 holds them.
#pragma once
#include <string>

namespace CLI {
class App;
}

namespace ds::datatool {

enum class Shell { Bash, Zsh, Fish };

// The completion file for `shell`: bash-completion's, zsh's #compdef
// function or fish's complete lines.
std::string CompletionScript(const CLI::App& app, Shell shell);

}  // namespace ds::datatool
