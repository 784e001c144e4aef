#include "core/editor.h"
#include "data/places.h"
#include "data/state.h"
#include "runtime/console.h"
#include "runtime/host.h"
#include "os/os.h"
#include "screen/frames.h"

namespace ds {

void RunShell() {
    TextColor(kLightGray);
    TextBackground(kBlack);
    ClrScr();
    char path[256];
    OsCommandInterpreter(path, sizeof path);
    PresentScreen();
    CurrentHost().SuspendTerminal();
    int api = 0;
    int rc = path[0] ? OsRunProgram(path, &api) : kErrFileNotFound;
    CurrentHost().ResumeTerminal();
    if (rc != 0) {
        WriteText("Unable to load COMMAND.COM");
        WriteLn();
        WaitForEnter();
    }
    RedrawRecordScreen(g.FooterText1, g.FooterText2);
    // Days the board appended meanwhile must be moved with the rest, not
    // overwritten; a file put in its place is the one to write from now on.
    FollowHistoryFile(place::kShellCount);
    RecountEntries(place::kShellCount);
}

}  // namespace ds
