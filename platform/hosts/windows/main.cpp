// The Windows console executables. One source, two programs: the profile is
// fixed at compile time.
#include <cstdio>

#include "core/startup.h"
#include "platform/hosts/windows/console_host.h"
#include "platform/runtime/console.h"
#include "platform/runtime/profile.h"

int main(int argc, char** argv) {
    ds::SelectProfile(ds::BuiltProfile());
    static char tail[512];
    ds::JoinCommandTail(argc, argv, tail);
    static ds::ConsoleHost host;
    if (!host.Open(ds::ActiveProfile().ctrlCIsKey)) {
        std::fputs("daystats: this program needs a console\n", stderr);
        return 1;
    }
    ds::InstallHost(&host);
    ds::ConsoleInit();
    // The run starts in the colours of the cell under the cursor.
    ds::ScreenSetTextColor(ds::Screen(), host.StartAttribute() & 0x0F);
    ds::ScreenSetBackground(ds::Screen(), host.StartAttribute() >> 4);
    ds::RunDaystats(tail);
}
