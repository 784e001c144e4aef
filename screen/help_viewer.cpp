/*
 * Shows a text file page by page through ShowColorLine, whose codes do any pausing between pages,
 * and redraws the record screen on both ways out.
 */
#include "data/places.h"
#include "runtime/console.h"
#include "runtime/io.h"
#include "screen/frames.h"
#include "screen/help.h"

namespace ds {

static TextFile g_help;

void ShowHelp(const ShortString& fileName, const ShortString& footer1, const ShortString& footer2) {
    ResetTextFile(g_help, fileName, kChecked);
    // With kChecked a failed open does not end the run; its code waits here to be taken.
    bool opened = IOResult() == 0;
    DrawPlainPage();
    if (!opened) {
        // A missing help file is not worth ending the session over.
        WriteText("Unable to open HELP.DAT");
        WriteLn();
        WaitForEnter();
        RedrawRecordScreen(footer1, footer2);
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
            // A line starting with @ ends the page, and the line after it is the next header: from
            // H1, a, @, H2, b only a and b are shown.
            if (line.len > 0 && line.ch[0] == '@') break;
        }
        if (TextEof(g_help, place::kHelpRead)) break;
    }
    CloseTextFile(g_help, place::kHelpClose);
    RedrawRecordScreen(footer1, footer2);
}

}  // namespace ds
