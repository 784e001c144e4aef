// The program on a POSIX terminal, in the profile it was built for.
#include "core/startup.h"
#include "platform/hosts/posix/terminal_host.h"
#include "platform/runtime/console.h"
#include "platform/runtime/profile.h"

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
