#include "data/places.h"
#include "platform/runtime/console.h"
#include "platform/runtime/io.h"
#include "screen/frames.h"
#include "screen/help.h"

namespace ds {

static TextFile g_help;

static void BackToRecordScreen() {
    TextBackground(kBlue);
    ClrScr();
    DrawBanner();
    DrawMainFrame();
}

void ShowHelp(const ShortString& fileName) {
    ResetTextFile(g_help, fileName, kChecked);
    bool opened = IOResult() == 0;
    TextColor(kLightGray);
    TextBackground(kBlack);
    ClrScr();
    DrawBanner();
    TextColor(kLightGray);
    TextBackground(kBlack);
    if (!opened) {
        // A missing help file is not worth ending the session over.
        WriteText("Unable to open HELP.DAT");
        WriteLn();
        WaitForEnter();
        BackToRecordScreen();
        return;
    }
    ShortString line;
    for (;;) {
        ReadTextLine(g_help, line, place::kHelpRead);  // the header, never shown
        ReadTextLine(g_help, line, place::kHelpRead);
        for (;;) {
            ShowColorLine(line);
            WriteLn();
            if (TextEof(g_help, place::kHelpRead)) break;
            ReadTextLine(g_help, line, place::kHelpRead);
            if (line.len > 0 && line.ch[0] == '@') break;
        }
        if (TextEof(g_help, place::kHelpRead)) break;
    }
    CloseTextFile(g_help, place::kHelpClose);
    BackToRecordScreen();
}

}  // namespace ds
