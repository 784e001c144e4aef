#include <cstdlib>
#include <cstring>

#include "core/editor.h"
#include "core/startup.h"
#include "data/board.h"
#include "data/places.h"
#include "data/state.h"
#include "os/os.h"
#include "runtime/console.h"
#include "runtime/profile.h"
#include "screen/frames.h"

namespace ds {

void JoinCommandTail(int argc, char** argv, char (&out)[512]) {
    // Arguments come pre-split by the shell; quote those holding a blank or a
    // comma so that the first parameter comes back whole.
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < sizeof out) out[n++] = c;
    };
    for (int i = 1; i < argc; ++i) {
        if (i > 1) put(' ');
        bool quote = std::strpbrk(argv[i], " \t,") != nullptr;
        if (quote) put('"');
        for (const char* p = argv[i]; *p; ++p) put(*p);
        if (quote) put('"');
    }
    out[n] = 0;
    size_t max = static_cast<size_t>(ActiveProfile().commandLineMax);
    if (n > max) out[max] = 0;
}

ShortString FirstParameter(const char* tail) {
    // Taken a run of characters at a time rather than one by one.
    ShortString p;
    const char* s = tail;
    auto take = [&](const char* stops) {
        const size_t n = std::strcspn(s, stops);
        p.Append(std::string_view(s, n));
        s += n;
    };
    if (ActiveProfile().commandLine == CommandLineRules::Dos) {
        s += std::strspn(s, " \t");
        // A parameter that opens with a double quote runs to the closing one;
        // otherwise a blank ends it and quotes are ordinary characters.
        if (*s == '"') {
            ++s;
            take("\"");
            if (*s == '"') ++s;
        }
        take(" \t");
        return p;
    }
    s += std::strspn(s, " \t,");
    for (bool quoted = false;; quoted = !quoted, ++s) {
        take(quoted ? "\"" : "\" \t,");
        if (*s != '"') break;
    }
    return p;
}

void BeginRun(Host& host) {
    InstallHost(&host);
    ConsoleInit();
    const uint8_t start = host.StartAttribute();
    TextColor(Foreground(start));
    TextBackground(Background(start));
    ResetIo();
}

void RunProgram(const Profile& profile, int argc, char** argv, Host& host) {
    SelectProfile(profile);
    // The tail is cut to the profile's limit, so the profile comes first.
    static char tail[512];
    JoinCommandTail(argc, argv, tail);
    if (!host.Start(argc > 0 ? argv[0] : "daystats")) std::exit(1);
    BeginRun(host);
    RunDaystats(tail);
}

void RunDaystats(const char* commandTail) {
    ResetEditorState();
    TextBackground(kBlue);
    ClrScr();
    DrawBanner();

    ShortString param = FirstParameter(commandTail);
    if (param.len == 0) ShowUsage(0);

    ResetRecordFile(g.ConfigFile, ConfigPathOf(param), kConfigRecordSize, kChecked);
    if (IOResult() != 0) ShowUsage(1);  // a failure, so not the 0 of a plain usage request

    ReadRecord(g.ConfigFile, &g.Config, kChecked);
    if (IOResult() != 0) {
        ShowError(1);
        PresentScreen();
        Halt(1);
    }
    g.FooterText1 = ConfigText(g.Config, kFooterText1Offset);
    g.FooterText2 = ConfigText(g.Config, kFooterText2Offset);

    ResetRecordFile(g.HistoryFile, HistoryPathOf(g.Config), kHistoryRecordSize, kChecked);
    if (IOResult() != 0) ShowError(2);
    // A move cut short (a kill, a crash) is finished before the days are counted.
    if (g.HistoryFile.handle != kNoHandle) FinishLeftMoves(place::kStartFinish);
    // What an import that was killed left beside the file: none runs while it is open here.
    if (g.HistoryFile.handle != kNoHandle) {
        ShortString dat = HistoryPathOf(g.Config);
        char path[256];
        std::memcpy(path, dat.ch, dat.len);
        path[dat.len] = 0;
        OsRemoveLeftovers(path, kToolTempPrefix, kImportTempSuffix);
    }

    RecountEntries(place::kCountHistory);
    g.CurrentEntry = 0;
    DrawMainFrame(g.FooterText1, g.FooterText2);
    RecordScreenLoop();
    EndProgram();
}

void EndProgram() {
    TextColor(kLightGray);
    TextBackground(kBlack);
    ClrScr();
    CloseRecordFile(g.HistoryFile, place::kEndClose);
    CloseRecordFile(g.ConfigFile, place::kEndClose);
    PresentScreen();
    Halt(0);
}

}  // namespace ds
