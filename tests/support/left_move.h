// A move of I or D left half made, as a kill would leave it: the record
// beside HISTORY.DAT and the records moved up to a point, made by the
// program's own code, for tests of what finishes it.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "data/move_record.h"
#include "os/os.h"

namespace ds::testing {

// D of record `at` (the day read there): the bytes below `stop` are in their new places. I at
// `at` of `day`: the file grown, the bytes from `stop` up in their new
// places (past the end: nothing moved). `stop` is a byte offset where the
// records land; false when the file could not be opened or written.
inline bool LeaveHalfMadeMove(const std::string& history, char op, int64_t at, int64_t stop,
                              const HistoryRecord& day) {
    constexpr int64_t rs = kHistoryRecordSize;
    OsHandle h = kNoHandle;
    int api = 0;
    if (OsOpen(history.c_str(), OpenMode::ReadWrite, false, &h, &api) != 0) return false;
    int64_t size = 0;
    OsSize(h, &size, &api);
    const int64_t n = size / rs;
    HistoryRecord deleted{};
    size_t got = 0;
    if (op == 'D') OsReadAt(h, at * rs, &deleted, rs, &got, &api);
    MoveRecord m;
    MoveFault f;
    bool ok = m.Open(history.c_str(), h, true, &f) && m.Begin(op, at, n, op == 'D' ? deleted : day, &f);
    if (ok && op == 'D') ok = m.Move((at + 1) * rs, stop + rs, -rs, nullptr, &f);
    if (ok && op == 'I' && stop <= n * rs)
        ok = m.Move((n - 1) * rs, n * rs, rs, nullptr, &f) && m.Move(stop - rs, (n - 1) * rs, rs, nullptr, &f);
    m.Close();
    OsClose(h, &api);
    return ok;
}

}  // namespace ds::testing
