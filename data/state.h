// The program's one set of state: the two open files, the shown record and
// the two counters, the footer texts. Start-up fills it; every operation
// works on it.
#pragma once
#include <cstdint>

#include "data/records.h"
#include "platform/runtime/io.h"
#include "platform/runtime/short_string.h"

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

}  // namespace ds
