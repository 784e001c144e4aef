#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/editor.h"
#include "core/startup.h"
#include "data/board.h"
#include "data/places.h"
#include "data/state.h"
#include "os/os.h"
#include "runtime/console.h"
#include "runtime/io.h"
#include "runtime/profile.h"
#include "screen/frames.h"

#ifndef DAYSTATS_VERSION
#error "the build names the version"
#endif

namespace ds {

namespace {

// The program's name as it was started, for the lines it leaves on standard error.
char g_name[64] = "daystats";

void TakeName(const char* argv0) {
    const char* base = argv0;
    for (const char* p = argv0; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    size_t n = std::strlen(base);
    if (n > 4 && (std::strcmp(base + n - 4, ".exe") == 0 || std::strcmp(base + n - 4, ".EXE") == 0)) n -= 4;
    if (n == 0 || n >= sizeof g_name) return;
    std::memcpy(g_name, base, n);
    g_name[n] = 0;
}

// The usage text says how to start the program; this line says what the
// board directory given came to.
void NoteOpenFailure(const ShortString& path, const IoError& e) {
    char p[256];
    path.CopyTo(p);
    char shown[256];
    OsShownPath(p, shown, sizeof shown);
    char line[400];
    std::snprintf(line, sizeof line, "%s: %s: %s\n", g_name, shown, OsOpenFailure(e.code, e.api));
    LeaveNote(line);
}

}  // namespace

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
    if (argc > 0) TakeName(argv[0]);
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", g_name, DAYSTATS_VERSION);
        std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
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
    if (param.len == 0 || param.View() == "--help") ShowUsage(0);

    const ShortString configPath = ConfigPathOf(param);
    ResetRecordFile(g.ConfigFile, configPath, kConfigRecordSize, kChecked);
    if (const IoError e = TakeIoError(); e.code != 0) {
        NoteOpenFailure(configPath, e);
        ShowUsage(1);  // a failure, so not the 0 of a plain usage request
    }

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
