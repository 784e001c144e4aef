// The program on a POSIX terminal, in the profile it was built for.
#include "core/state.h"
#include "platform/console.h"
#include "platform/posix/terminal_host.h"
#include "platform/profile.h"

int main(int argc, char** argv) {
    static ds::TerminalHost host;
    host.Start(argc > 0 ? argv[0] : "daystats");
    ds::SelectProfile(ds::BuiltProfile());
    // The tail is cut to the profile's limit, so the profile comes first.
    static char tail[512];
    ds::JoinCommandTail(argc, argv, tail);
    ds::InstallHost(&host);
    ds::ConsoleInit();
    ds::RunDaystats(tail);
}
