// The program's one set of state: the two open files, the shown record and
// the two counters, the footer texts. Start-up fills it; every operation
// works on it.
#pragma once
#include <cstdint>

#include "data/records.h"
#include "runtime/io.h"
#include "runtime/short_string.h"

namespace ds {

struct EditorState {
    RecordFile ConfigFile;
    RecordFile HistoryFile;
    ConfigRecord Config;
    ShortString FooterText1;
    ShortString FooterText2;
    HistoryRecord Shown;     // the record on screen and the working buffer
    int32_t CurrentEntry;
    int32_t EntryCount;
};

extern EditorState g;

// Back to the state before start-up (all zero bytes, no files).
void ResetEditorState();

// The exit status when HISTORY.DAT holds more records than the counters can
// count: the program refuses it whole rather than lose the days beyond.
constexpr int kStatusTooManyRecords = 9;

// EntryCount from the file's length: the board may have appended days.
void RecountEntries(Place place);
// Before a write: when another file has been renamed over HISTORY.DAT, the
// days go to that one from now on, counted afresh. True when it did.
bool FollowHistoryFile(Place place);

}  // namespace ds
