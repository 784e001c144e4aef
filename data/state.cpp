/*
 * Holds the editor's global state and the steps that guard a write to HISTORY.DAT. TakeForWrite
 * locks a byte of the file, finishes a move left half made and compares the record on disk with
 * g.Shown; when they match, the lock stays held until GiveBackWrite. LogAhead belongs between the
 * two, before the record itself is changed. RecountEntries brings g.EntryCount in step with the
 * length of the open file, and stops the program when the count would not fit.
 */
#include "data/state.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "data/change_log.h"
#include "runtime/console.h"
#include "runtime/profile.h"
#include "runtime/stop.h"

namespace ds {

EditorState g;

namespace {
bool g_logRefusalLeft = false;
}

void ResetEditorState() {
    std::memset(&g.Config, 0, sizeof g.Config);
    std::memset(&g.Shown, 0, sizeof g.Shown);
    g.ConfigFile = RecordFile{};
    g.HistoryFile = RecordFile{};
    g.FooterText1 = ShortString{};
    g.FooterText2 = ShortString{};
    g.ShownRead = false;
    g.CurrentEntry = 0;
    g.EntryCount = 0;
    // Cleared with the rest, so that the next refusal by the change log is told again.
    g_logRefusalLeft = false;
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
    // Compared while still 64 bits wide: 2147483647 records pass, one more is refused. The
    // assertion ties the limit to the counter's type, so the cast below cannot lose anything.
    if (n > kMostDays) RefuseTooManyRecords(n);
    g.EntryCount = static_cast<int32_t>(n);
}

bool FollowHistoryFile(Place place) {
    if (!FollowReplacedFile(g.HistoryFile, place)) return false;
    RecountEntries(place);
    return true;
}

}  // namespace ds

namespace ds {

namespace {

void LockWrites() {
    int api = 0;
    OsLockByte(g.HistoryFile.handle, kWriteLockOffset, true, &api);
}

// A move left behind finished, the record left open for `move` when it is not null.
void FinishUnderLock(Place place, MoveRecord* move) {
    char path[256];
    g.HistoryFile.path.CopyTo(path);
    MoveFault f;
    MoveRecord here;
    // Without a caller's record the local one serves, and it is closed before the result is looked
    // at, so success and failure both release it.
    MoveRecord& m = move != nullptr ? *move : here;
    const bool ok = m.Open(path, g.HistoryFile.handle, move != nullptr, &f);
    if (move == nullptr) m.Close();
    if (!ok) IoFailureReport(f.code, f.api, place);
}

// The record at `k` is the one the screen shows, or there is none at `k` and
// the screen showed none.
bool StillAsShown(int64_t k) {
    if (k < 0) return false;
    HistoryRecord now;
    size_t got = 0;
    int api = 0;
    if (OsReadAt(g.HistoryFile.handle, k * kHistoryRecordSize, &now, kHistoryRecordSize, &got, &api) != 0)
        return false;
    // Nothing read means `k` lies at or past the end, which agrees only with a screen that showed
    // no record. A part of a record never agrees.
    if (got == 0) return !g.ShownRead;
    return g.ShownRead && got == kHistoryRecordSize && std::memcmp(&now, &g.Shown, kHistoryRecordSize) == 0;
}

}  // namespace

void FinishLeftMoves(Place place) {
    LockWrites();
    FinishUnderLock(place, nullptr);
    GiveBackWrite();
}

bool TakeForWrite(int64_t k, Place place, MoveRecord* move) {
    LockWrites();
    FinishUnderLock(place, move);
    // On true the lock is still held and `move` still open; both are then the caller's to release.
    if (StillAsShown(k)) return true;
    // Released in reverse order: the move's record while the lock still covers it, then the lock.
    // The recount comes last because it may halt the program.
    if (move != nullptr) move->Close();
    GiveBackWrite();
    RecountEntries(place);
    return false;
}

void GiveBackWrite() {
    int api = 0;
    OsUnlockByte(g.HistoryFile.handle, kWriteLockOffset, &api);
}

bool LogAhead(const LogChange& change) {
    char history[256];
    g.HistoryFile.path.CopyTo(history);
    SetLogAuthor(ActiveProfile().program, ActiveProfile().name);
    LogFault f;
    if (AppendToLog(history, change, &f)) return true;
    // Said once: every change after it is refused the same way.
    if (!g_logRefusalLeft) {
        g_logRefusalLeft = true;
        char log[300], shown[300], reason[160], line[700];
        SidePathOf(history, kChangeLogName, log, sizeof log);
        OsShownPath(log, shown, sizeof shown);
        // The system's own reason is preferred; a zero `api` means there is none, and the DOS code
        // is all that can be told.
        if (f.api != 0)
            OsReasonText(f.api, reason, sizeof reason);
        else
            std::snprintf(reason, sizeof reason, "DOS error %d", f.code);
        std::snprintf(line, sizeof line, "%s: %s: the change log cannot be written, so no change was made\n", shown,
                      reason);
        LeaveMessage(line);
    }
    return false;
}

}  // namespace ds
