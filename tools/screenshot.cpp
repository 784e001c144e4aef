// screenshot: the record screen of the demo board as text, drawn by the
// program itself through the scripted host. Prints the 25 rows in UTF-8.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "hosts/script/script_host.h"
#include "os/dos.h"
#include "runtime/profile.h"
#include "tools/cp437.h"
#include "data/demo_board.h"

int main() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "daystats-shot-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string error;
    if (!ds::demo::WriteDemoBoard(tmpl, &error)) {
        std::fprintf(stderr, "screenshot: %s\n", error.c_str());
        return 1;
    }
    // Three pages on and a few days back: a day in November, mid-file.
    ds::ScriptHost host;
    std::string keys;
    for (int i = 0; i < 3; ++i) keys += {static_cast<char>(ds::kKeyExtended), static_cast<char>(ds::kScanPgUp)};
    keys += "[[[ ";  // the last key a blank, so the echo cell stays empty
    host.SetKeys(keys);
    ds::SessionResult r = ds::RunSession(ds::kDosProfile, tmpl + "/BOARD", host);
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    if (r.status != -1) {
        std::fprintf(stderr, "screenshot: the program ended with status %d: %s\n", r.status, r.message.c_str());
        return 1;
    }
    for (int y = 1; y <= ds::kRows; ++y) {
        std::string line;
        for (int x = 1; x <= ds::kCols; ++x) line += ds::Cp437Utf8(r.screen.cells[y - 1][x - 1].ch);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
