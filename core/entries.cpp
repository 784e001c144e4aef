// Whole days: date entry, jump, insert and delete. Records are read and
// moved in blocks; the bytes that result are those of moving them one at a
// time, and the shown record ends as the last record read.
#include <algorithm>
#include <cstring>

#include "core/editor.h"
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
    if (at <= n - 1) {
        // The disk space for every place the move writes, holes included,
        // before anything moves: a full disk then changes nothing.
        ReserveRecords(g.HistoryFile, at, n + 1 - at, place::kInsertWrite);
        // The one write that grows the file goes first (the last record
        // again, one place on): if it fails, nothing has been overwritten yet.
        SeekRecord(g.HistoryFile, n - 1, place::kInsertSeek);
        ReadRecord(g.HistoryFile, &g.Shown, place::kInsertRead);
        WriteRecord(g.HistoryFile, &g.Shown, place::kInsertWrite);
        MoveRecords(g.HistoryFile, at, n - 1 - at, +1, &g.Shown, place::kInsertRead, place::kInsertWrite);
    }
    HistoryRecord& r = g.Shown;
    r.DateLen = date.len;
    std::memcpy(r.DateChars, date.ch, date.len);
    ClearCounters(r);
    SeekRecord(g.HistoryFile, at, place::kInsertSeek);
    WriteRecord(g.HistoryFile, &g.Shown, place::kInsertWrite);
    g.EntryCount = static_cast<int32_t>(n + 1);
}

void DeleteEntry() {
    FollowHistoryFile(place::kDeleteCount);
    RecountEntries(place::kDeleteCount);
    int64_t n = g.EntryCount;
    const int64_t k = g.CurrentEntry;
    // Nothing to delete, or the shown entry is no longer in the file.
    if (n == 0 || k < 0 || k > n - 1) return;
    // Days the board appends while the records move go down with them before
    // the last place is cut off.
    for (int64_t lo = k + 1;;) {
        MoveRecords(g.HistoryFile, lo, n - lo, -1, &g.Shown, place::kDeleteRead, place::kDeleteWrite);
        lo = n;
        RecountEntries(place::kDeleteCount);
        if (g.EntryCount <= n) break;
        n = g.EntryCount;
    }
    SeekRecord(g.HistoryFile, n - 1, place::kDeleteSeek);
    TruncateRecordFile(g.HistoryFile, place::kDeleteTruncate);
    g.EntryCount = static_cast<int32_t>(n - 1);
    g.CurrentEntry = static_cast<int32_t>(k);
    if (k > g.EntryCount - 1) --g.CurrentEntry;
}

}  // namespace ds
