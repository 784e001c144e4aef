// daystats-data: a board's HISTORY.DAT exported, imported, checked, summed
// up and charted, found through CONFIG.MV as the editor finds it. Each
// subcommand sets itself up in its own file and runs as its callback.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include "datatool/app.h"
#include "datatool/commands.h"
#include "datatool/usage.h"

// What may escape is std::bad_alloc or a bug; std::terminate's abort, with
// its core dump, is the right end for either.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
    using namespace ds::datatool;
#ifdef SIGXFSZ
    // Past a file-size limit a write fails with an error that is reported, instead of a kill.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    CLI::App app;
    SetUpApp(app);
    try {
        // CLI11 would only say that a subcommand is needed.
        if (argc == 1) {
            std::fputs(Complaint("a subcommand is needed; see daystats-data help").c_str(), stderr);
            return kStatusUsage;
        }
        {
            std::vector<std::string> known = SubcommandNames(app), options = OptionNames(app);
            known.insert(known.end(), options.begin(), options.end());
            if (std::find(known.begin(), known.end(), argv[1]) == known.end()) {
                std::fputs(UnknownSubcommand(app, argv[1]).c_str(), stderr);
                return kStatusUsage;
            }
        }
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& e) {  // a subcommand's own status
        return e.get_exit_code();
    } catch (const CLI::Success& e) {  // --help, --version
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fputs(UsageMessage(app, e).c_str(), stderr);
        return kStatusUsage;
    }
    return 0;
}
