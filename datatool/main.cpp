// daystats-data: a board's HISTORY.DAT exported, imported, checked, summed
// up and charted, found through CONFIG.MV as the editor finds it. Each
// subcommand sets itself up in its own file and runs as its callback.
#include <CLI/CLI.hpp>
#include <csignal>
#include <string>

#include "datatool/commands.h"

#ifndef DAYSTATS_VERSION
#error "the build names the version"
#endif

// What may escape is std::bad_alloc or a bug; std::terminate's abort, with
// its core dump, is the right end for either.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
    using namespace ds::datatool;
#ifdef SIGXFSZ
    // Past a file-size limit a write fails with an error that is reported, instead of a kill.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    CLI::App app{"Exports, imports, checks, sums up and charts a board's HISTORY.DAT.\n"
                 "BOARD is the directory of CONFIG.MV, as for daystats.",
                 "daystats-data"};
    app.set_version_flag("--version", std::string("daystats-data ") + DAYSTATS_VERSION);
    app.require_subcommand(1);
    SetUpExport(app);
    SetUpImport(app);
    SetUpCheck(app);
    SetUpSummary(app);
    SetUpReport(app);
    try {
        // CLI11 would only say that a subcommand is needed.
        if (argc > 1 && argv[1][0] != '-') {
            bool known = false;
            for (const CLI::App* s : app.get_subcommands({})) known |= s->check_name(argv[1]);
            if (!known) throw CLI::ExtrasError({std::string(argv[1])});
        }
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& e) {  // a subcommand's own status
        return e.get_exit_code();
    } catch (const CLI::ParseError& e) {
        // Help and version end with 0, every usage error with one status.
        return app.exit(e) == 0 ? 0 : kStatusUsage;
    }
    return 0;
}
