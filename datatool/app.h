// daystats-data's whole command line: every subcommand on one CLI11 app, for
// the program and for what reads its table (the completion files).
#pragma once

namespace CLI {
class App;
}

namespace ds::datatool {

void SetUpApp(CLI::App& app);

}  // namespace ds::datatool
