// Whole days: date entry, jump, insert and delete. Records are read and
// moved in blocks; the bytes that result are those of moving them one at a
// time, and the shown record ends as the last record read.
#include <algorithm>
#include <cstring>

#include "core/editor.h"
#include "data/change_log.h"
#include "data/move_record.h"
#include "data/places.h"
#include "data/state.h"
#include "runtime/console.h"

namespace ds {

namespace {

constexpr uint32_t kBlockRecords = 65536 / kHistoryRecordSize;
uint8_t g_block[kBlockRecords * kHistoryRecordSize];

void ReadBlock(int64_t first, uint32_t count, Place seek, Place read) {
    SeekRecord(g.HistoryFile, first, seek);
    ReadRecords(g.HistoryFile, g_block, count, read);
}

void KeepAsShown(uint32_t index) {
    std::memcpy(&g.Shown, g_block + index * kHistoryRecordSize, kHistoryRecordSize);
}

void ClearDatePrompt() {
    GotoXY(3, 23);
    WriteText("                            ");
}

}  // namespace

ShortString EnterDate() {
    GotoXY(3, 23);
    WriteText("Date [MM/DD/YY] : [");
    ShortString date;
    int taken = 0;
    while (taken < 8) {
        int k = ReadKey();
        if (k < '0' || k > '9') continue;
        date.Append(static_cast<char>(k));
        WriteChar(static_cast<uint8_t>(k));
        ++taken;
        if (taken == 2 || taken == 5) {
            date.Append('/');
            WriteChar('/');
            ++taken;
        }
    }
    WriteChar(']');
    return date;
}

void JumpToDate() {
    ShortString date = EnterDate();
    GotoXY(25, 1);
    int64_t found = -1;
    for (int64_t first = 0; first < g.EntryCount;) {
        uint32_t n = static_cast<uint32_t>(std::min<int64_t>(kBlockRecords, g.EntryCount - first));
        ReadBlock(first, n, place::kJumpSeek, place::kJumpRead);
        for (uint32_t i = 0; i < n; ++i) {
            const auto* r = reinterpret_cast<const HistoryRecord*>(g_block + i * kHistoryRecordSize);
            if (r->DateLen == date.len && std::memcmp(r->DateChars, date.ch, date.len) == 0) found = first + i;
        }
        KeepAsShown(n - 1);
        first += n;
    }
    if (found >= 0) g.CurrentEntry = static_cast<int32_t>(found);
    ClearDatePrompt();
}

namespace {

MoveRecord g_move;

// A failure leaves the record of the move for the next start to finish.
[[noreturn]] void MoveFailed(const MoveFault& f, Place read, Place write, Place cut) {
    g_move.Close();
    OsReleaseSignals();
    IoFailureReport(f.code, f.api, f.read ? read : f.cut ? cut : write);
}

// Every signal that can be held waits while records move.
void BeginMove(char op, int64_t at, int64_t count, const HistoryRecord& day, Place read, Place write) {
    OsHoldSignals();
    MoveFault f;
    if (!g_move.Begin(op, at, count, day, &f)) MoveFailed(f, read, write, write);
}

void EndMove(Place read, Place write) {
    MoveFault f;
    if (!g_move.End(&f)) MoveFailed(f, read, write, write);
    OsReleaseSignals();
}

}  // namespace

void InsertEntry() {
    ShortString date = EnterDate();
    ClearDatePrompt();
    FollowHistoryFile(place::kInsertCount);
    RecountEntries(place::kInsertCount);
    const int64_t n = g.EntryCount;
    // The file may have shrunk under us: never write past its end.
    if (g.CurrentEntry > n) g.CurrentEntry = static_cast<int32_t>(n);
    const int64_t at = g.CurrentEntry;
    // One more day would not fit the counters.
    if (n == kMostDays) {
        Beep();
        return;
    }
    // Another program changed the day on screen: nothing is moved.
    if (!TakeForWrite(at, place::kInsertCount, &g_move)) {
        Beep();
        return;
    }
    // The new day keeps the tail bytes of the one it goes before.
    HistoryRecord day = g.Shown;
    day.DateLen = date.len;
    std::memcpy(day.DateChars, date.ch, date.len);
    ClearCounters(day);
    LogChange c;
    c.kind = LogKind::Insert;
    c.index = at;
    c.count = n;
    c.day = day;
    if (!LogAhead(c)) {
        g_move.Close();
        GiveBackWrite();
        Beep();
        return;
    }
    if (at <= n - 1) {
        // The disk space for every place the move writes, holes included,
        // before anything moves: a full disk then changes nothing.
        ReserveRecords(g.HistoryFile, at, n + 1 - at, place::kInsertWrite);
        BeginMove('I', at, n, day, place::kInsertRead, place::kInsertWrite);
        constexpr int64_t rs = kHistoryRecordSize;
        MoveFault f;
        // The one write that grows the file goes first (the last record
        // again, one place on): if it fails, nothing has been overwritten yet.
        if (!g_move.Move((n - 1) * rs, n * rs, rs, &g.Shown, &f) || !g_move.Move(at * rs, (n - 1) * rs, rs, &g.Shown, &f) ||
            !g_move.Put(at, day, &f))
            MoveFailed(f, place::kInsertRead, place::kInsertWrite, place::kInsertWrite);
        EndMove(place::kInsertRead, place::kInsertWrite);
    } else {
        g_move.Close();
        SeekRecord(g.HistoryFile, at, place::kInsertSeek);
        WriteRecord(g.HistoryFile, &day, place::kInsertWrite);
    }
    GiveBackWrite();
    g.Shown = day;
    g.EntryCount = static_cast<int32_t>(n + 1);
}

void DeleteEntry() {
    FollowHistoryFile(place::kDeleteCount);
    RecountEntries(place::kDeleteCount);
    const int64_t n = g.EntryCount;
    const int64_t k = g.CurrentEntry;
    if (k < 0) return;
    // Another program changed the day on screen, or took it away: nothing is moved.
    if (!TakeForWrite(k, place::kDeleteCount, &g_move)) {
        Beep();
        return;
    }
    // Nothing to delete.
    if (k > n - 1) {
        g_move.Close();
        GiveBackWrite();
        return;
    }
    LogChange c;
    c.kind = LogKind::Delete;
    c.index = k;
    c.count = n;
    c.day = g.Shown;
    // What the deletion leaves at k, for the comparison before an undo.
    size_t got = 0;
    int api = 0;
    c.hasNext = k + 1 < n && OsReadAt(g.HistoryFile.handle, (k + 1) * kHistoryRecordSize, &c.next,
                                      kHistoryRecordSize, &got, &api) == 0 && got == kHistoryRecordSize;
    if (!LogAhead(c)) {
        g_move.Close();
        GiveBackWrite();
        Beep();
        return;
    }
    ReserveRecords(g.HistoryFile, k, n - 1 - k, place::kDeleteWrite);
    BeginMove('D', k, n, g.Shown, place::kDeleteRead, place::kDeleteWrite);
    // Days the board appends while the records move go down with them before
    // the last place is cut off.
    int64_t left = 0;
    MoveFault f;
    if (!g_move.CloseUp(k * kHistoryRecordSize, &g.Shown, &left, &f))
        MoveFailed(f, place::kDeleteRead, place::kDeleteWrite, place::kDeleteTruncate);
    EndMove(place::kDeleteRead, place::kDeleteWrite);
    GiveBackWrite();
    g.EntryCount = static_cast<int32_t>(left);
    g.CurrentEntry = static_cast<int32_t>(k);
    if (k > g.EntryCount - 1) --g.CurrentEntry;
}

}  // namespace ds
