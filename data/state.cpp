#include "data/state.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "runtime/console.h"
#include "runtime/stop.h"

namespace ds {

EditorState g;

void ResetEditorState() {
    std::memset(&g.Config, 0, sizeof g.Config);
    std::memset(&g.Shown, 0, sizeof g.Shown);
    g.ConfigFile = RecordFile{};
    g.HistoryFile = RecordFile{};
    g.FooterText1 = ShortString{};
    g.FooterText2 = ShortString{};
    g.CurrentEntry = 0;
    g.EntryCount = 0;
}

[[noreturn]] static void RefuseTooManyRecords(int64_t n) {
    char line[120];
    std::snprintf(line, sizeof line, "HISTORY.DAT holds %lld days; the most this program can count is %d",
                  static_cast<long long>(n), static_cast<int>(kMostDays));
    WriteText(line);
    WriteLn();
    LeaveMessage(line);
    LeaveMessage("\n");
    PresentScreen();
    Halt(kStatusTooManyRecords);
}

void RecountEntries(Place place) {
    int64_t n = RecordFileSize(g.HistoryFile, place);
    static_assert(kMostDays == std::numeric_limits<decltype(g.EntryCount)>::max());
    if (n > kMostDays) RefuseTooManyRecords(n);
    g.EntryCount = static_cast<int32_t>(n);
}

bool FollowHistoryFile(Place place) {
    if (!FollowReplacedFile(g.HistoryFile, place)) return false;
    RecountEntries(place);
    return true;
}

}  // namespace ds
