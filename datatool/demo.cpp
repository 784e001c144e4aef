// The demo board that `make demo` writes, for a first try of the editor
// where no board is at hand.
#include <cstdio>
#include <memory>

#include "data/demo_board.h"
#include "datatool/cli.h"
#include "datatool/commands.h"

namespace ds::datatool {

void SetUpDemo(CLI::App& app) {
    // The options live in a shared_ptr that the callback copies, because parsing runs the callback
    // after this function has returned.
    auto o = std::make_shared<DemoOptions>();
    CLI::App* cmd = app.add_subcommand("demo", "write a demo board into DIR, to try the editor on");
    cmd->add_option("DIR", o->dir, "a directory that holds no board (made if missing)")->required();
    cmd->callback([o] { Finish(RunDemo(*o)); });
}

int RunDemo(const DemoOptions& o) {
    // Asked before the first write, so a directory reported to hold a board stays as it is. The
    // refusal has a status of its own, kStatusFindings, where a failed write gives kStatusIo.
    if (std::string held = demo::BoardIn(o.dir); !held.empty()) {
        Complain(o.dir + " holds a board already (" + held + "): nothing written");
        return kStatusFindings;
    }
    std::string error;
    if (!demo::WriteDemoBoard(o.dir, &error)) {
        Complain(error);
        return kStatusIo;
    }
    // Quoted for the printed cd line alone, so that the shell takes a name with a space as one
    // argument: my board becomes "my board".
    std::string dir = o.dir.find(' ') == std::string::npos ? o.dir : "\"" + o.dir + "\"";
#ifdef _WIN32
    const char *cd = "cd /d ", *editor = "daystats.exe", *sep = "\\";
#else
    const char *cd = "cd ", *editor = "daystats", *sep = "/";
#endif
    std::printf("A demo board of %d days is in %s: BOARD%sCONFIG.MV, BOARD%sDATA%sHISTORY.DAT and HELP.DAT.\n"
                "Start the editor on it (F1 shows the help, Q quits) with\n\n    %s%s\n    %s BOARD\n",
                demo::kDemoDays, o.dir.c_str(), sep, sep, sep, cd, dir.c_str(), editor);
    return 0;
}

}  // namespace ds::datatool
