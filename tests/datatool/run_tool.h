// Runs the daystats-data executable (its path from the build) and keeps what
// it printed and its exit status.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ds::testing {

struct ToolResult {
    int status = -1;  // the exit status, or 128 + the signal
    std::string out, err;
};

// `env` entries are NAME=VALUE, added to this process's environment.
ToolResult RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                   const std::string& stdinText = "");
// The same for the executable `exe` (an installed copy, say).
ToolResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}, const std::string& stdinText = "");

inline const std::string kTool = DS_DAYSTATS_DATA;

}  // namespace ds::testing
