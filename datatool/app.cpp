/*
 * Puts together the command line of daystats-data on a CLI11 app that the caller owns. SetUpApp
 * only registers names, options and callbacks; the work of `help` starts when CLI11 runs its
 * callback after parsing.
 */
#include "datatool/app.h"

#include <cstdio>
#include <memory>
#include <string>

#include "datatool/cli.h"
#include "datatool/usage.h"

#ifndef DAYSTATS_VERSION
#error "the build names the version"
#endif

namespace ds::datatool {

namespace {

// help [SUBCOMMAND]: the help that --help prints.
void SetUpHelp(CLI::App& app) {
    // CLI11 writes the argument into this string during parsing, long after this function has
    // returned. The copy of the pointer in the callback keeps it alive; `app` is held by reference
    // and must outlive the parse.
    auto name = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand("help", "this help, or a subcommand's");
    cmd->add_option("SUBCOMMAND", *name, "the subcommand to tell of");
    cmd->callback([&app, cmd, name] {
        // The app's own help, not that of the subcommand being run.
        if (name->empty()) {
            std::fputs(app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal).c_str(), stdout);
            return;
        }
        // The empty filter asks CLI11 for all registered subcommands; without an argument it would
        // give only those parsed. `help help` matches nothing here and ends as an unknown name.
        for (const CLI::App* sub : app.get_subcommands({})) {
            if (sub->get_name() == *name && sub != cmd) {
                std::fputs(sub->help(app.get_name()).c_str(), stdout);
                return;
            }
        }
        std::fputs(UnknownSubcommand(app, *name).c_str(), stderr);
        Finish(kStatusUsage);
    });
}

}  // namespace

void SetUpApp(CLI::App& app) {
    app.name("daystats-data");
    app.description("Exports, imports, checks, sums up and charts a board's HISTORY.DAT.\n"
                    "BOARD is the directory of CONFIG.MV, as for daystats.");
    app.set_version_flag("-V,--version", std::string("daystats-data ") + DAYSTATS_VERSION);
    app.require_subcommand(1);
    SetUpExport(app);
    SetUpImport(app);
    SetUpCheck(app);
    SetUpDiff(app);
    SetUpSummary(app);
    SetUpReport(app);
    SetUpLog(app);
    SetUpUndo(app);
    SetUpDemo(app);
    SetUpHelp(app);
}

}  // namespace ds::datatool
