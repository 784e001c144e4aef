// The program's one set of state: the two open files, the shown record and
// the two counters, the footer texts. Start-up fills it; every operation
// works on it.
#pragma once
#include <cstdint>

#include "data/move_record.h"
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
    bool ShownRead;          // Shown was read from the file for the screen (else none was there)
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

// A move that a program of the family left behind in HISTORY.DAT finished,
// under the write lock; a failure stops the run at `place`.
void FinishLeftMoves(Place place);
// Before the editor writes record `k` in place or moves records from it:
// the write lock taken (waited for), a move left behind finished, and the
// record at `k` compared with what the screen was drawn from. When they
// differ, false: the lock is given back and the days counted again, and the
// caller writes nothing. Else the caller writes, then gives the lock back.
// For a move, `move` is the record of the move, opened (made if need be) and
// locked for Begin; closed again when the days differ.
bool TakeForWrite(int64_t k, Place place, MoveRecord* move = nullptr);
void GiveBackWrite();

// The entry of a change about to be made, on the disk in the change log,
// under the write lock. False when the log cannot take it: the change is
// then not made, and the reason is left for the end of the run.
struct LogChange;
bool LogAhead(const LogChange& change);

}  // namespace ds
