#include "data/move_record.h"

#include <algorithm>
#include <cstring>

#include "runtime/stop.h"

namespace ds {

namespace {

constexpr char kHeadMagic[8] = {'D', 'S', 'M', 'O', 'V', 'E', '0', '1'};
constexpr char kPieceMagic[8] = {'D', 'S', 'P', 'I', 'E', 'C', 'E', '1'};
constexpr int64_t kPiece = 262144;
constexpr int64_t kHeadCopyAt[2] = {0, 2048};
constexpr int64_t kSlotsAt = 4096;
constexpr int64_t kSlotSize = kPiece + 4096;
constexpr int64_t kRecordBytes = kSlotsAt + kSlotSize + kPiece + 4096;
constexpr int64_t kRs = kHistoryRecordSize;

#pragma pack(push, 1)
struct SlotHead {
    char magic[8];
    uint64_t headCheck;  // the head it belongs to
    uint64_t seq;        // pieces counted from 0; the higher of the two slots is the later
    int64_t dest;        // where in HISTORY.DAT the bytes go
    uint32_t length;
    uint32_t reserved;
    uint64_t check;
};
#pragma pack(pop)
static_assert(sizeof(MoveRecord::Head) == 264);
static_assert(sizeof(SlotHead) == 48);

uint8_t g_piece[kPiece];

uint64_t Fnv(const void* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 0x100000001b3ull;
    return h;
}

template <class T>
uint64_t CheckOf(const T& t) {
    return Fnv(&t, offsetof(T, check));
}

// A piece's bytes end on a page boundary and its head follows them, so that
// the two go in one write whose end is the head.
int64_t SlotHeadAt(uint64_t seq) { return kSlotsAt + kPiece + static_cast<int64_t>(seq % 2) * kSlotSize; }

bool Failed(MoveFault* f, int code, int api, bool read) {
    if (code == 0) return false;
    f->code = code;
    f->api = api;
    f->read = read;
    return true;
}

bool WriteAt(OsHandle h, int64_t pos, const void* p, size_t n, MoveFault* f) {
    int api = 0;
    return !Failed(f, OsWriteAt(h, pos, p, n, &api), api, false);
}

// The whole `n` bytes, else a fault (a short read is kErrReadPastEnd).
bool ReadAt(OsHandle h, int64_t pos, void* p, size_t n, MoveFault* f) {
    int api = 0;
    size_t got = 0;
    if (Failed(f, OsReadAt(h, pos, p, n, &got, &api), api, true)) return false;
    return got == n || !Failed(f, kErrReadPastEnd, 0, true);
}

bool WholeBytes(OsHandle h, int64_t* bytes, MoveFault* f) {
    int api = 0;
    int64_t size = 0;
    if (Failed(f, OsSize(h, &size, &api), api, true)) return false;
    *bytes = size / kRs * kRs;
    return true;
}

bool SyncWanted() {
    char v[8];
    OsGetEnv("DAYSTATS_SYNC", v, sizeof v);
    return v[0] != 0 && std::strcmp(v, "0") != 0;
}

// Open files are tracked, so that the end of a run, whichever way it comes,
// closes them and gives the lock back.
void CloseRecordFile(OsHandle h) {
    int api = 0;
    UntrackOpenFile(h);
    OsClose(h, &api);
}

// The record's file opened and locked, waiting while another holds it; one
// removed meanwhile is opened again. kNoHandle with *code 0 when there is none.
OsHandle OpenLocked(const char* path, bool create, int* code, int* api) {
    for (int tries = 0; tries < 100; ++tries) {
        OsHandle h = kNoHandle;
        *code = OsOpenWorkFile(path, create, &h, api);
        if (*code == kErrFileNotFound && !create) *code = 0;
        if (h == kNoHandle) return kNoHandle;
        TrackOpenFile(h);
        int lockApi = 0;
        OsLockByte(h, kShareLockOffset, true, &lockApi);
        if (OsNames(path, h)) return h;
        CloseRecordFile(h);
    }
    *code = kErrAccessDenied;
    return kNoHandle;
}

bool ValidHead(const MoveRecord::Head& h, int copy) {
    return std::memcmp(h.magic, kHeadMagic, sizeof kHeadMagic) == 0 && h.check == CheckOf(h) &&
           (h.op == 'D' || h.op == 'I') && h.phase <= 1 && h.generation % 2 == static_cast<uint32_t>(copy);
}

// The later whole copy of the head; false when neither is. *lastNonce, when
// asked for, is the higher nonce either copy holds, whole or marked done.
bool ReadHead(OsHandle h, MoveRecord::Head* head, uint64_t* lastNonce = nullptr) {
    bool found = false;
    for (int copy = 0; copy < 2; ++copy) {
        MoveRecord::Head c{};
        MoveFault ignored;
        if (!ReadAt(h, kHeadCopyAt[copy], &c, sizeof c, &ignored)) continue;
        if (lastNonce != nullptr) *lastNonce = std::max(*lastNonce, c.nonce);
        if (!ValidHead(c, copy)) continue;
        if (!found || c.generation > head->generation) *head = c;
        found = true;
    }
    return found;
}

}  // namespace

void MoveRecordPathOf(const char* historyPath, char* out, size_t cap) {
    SidePathOf(historyPath, kMoveRecordName, out, cap);
}

bool MoveRecord::Sync(OsHandle h, MoveFault* fault) {
    int api = 0;
    return !sync_ || !Failed(fault, OsSyncData(h, &api), api, false);
}

// Each change of the head goes to the other copy, so that one cut short
// leaves the one before whole.
bool MoveRecord::WriteHead(MoveFault* fault) {
    head_.check = CheckOf(head_);
    return WriteAt(record_, kHeadCopyAt[head_.generation % 2], &head_, sizeof head_, fault) && Sync(record_, fault);
}

bool MoveRecord::Open(const char* historyPath, OsHandle history, bool create, MoveFault* fault) {
    history_ = history;
    sync_ = SyncWanted();
    char path[300];
    MoveRecordPathOf(historyPath, path, sizeof path);
    int code = 0, api = 0;
    record_ = OpenLocked(path, create, &code, &api);
    if (record_ == kNoHandle) {
        // A directory the program may not write in: moves go on without.
        if (create && (code == kErrAccessDenied || code == kErrPathNotFound)) return true;
        return !Failed(fault, code, api, false);
    }
    lastNonce_ = 0;
    if (!ReadHead(record_, &head_, &lastNonce_)) return true;
    OsHoldSignals();
    const bool ok = Finish(fault);
    OsReleaseSignals();
    if (!ok) Close();
    return ok;
}

bool MoveRecord::Begin(char op, int64_t at, int64_t count, const HistoryRecord& day, MoveFault* fault) {
    seq_ = 0;
    if (record_ == kNoHandle) return true;
    std::memset(&head_, 0, sizeof head_);
    std::memcpy(head_.magic, kHeadMagic, sizeof kHeadMagic);
    head_.op = static_cast<uint8_t>(op);
    head_.recordSize = static_cast<uint16_t>(kRs);
    head_.at = at;
    head_.count = count;
    head_.day = day;
    // Each move's own, counted on from the last one the record saw: the
    // pieces an earlier move left in the slots belong to another head.
    head_.nonce = lastNonce_ + 1;
    int api = 0;
    // A full disk stops the move here, before anything has moved.
    return !Failed(fault, OsReserve(record_, 0, kRecordBytes, &api), api, false) && WriteHead(fault);
}

bool MoveRecord::Move(int64_t from, int64_t to, int64_t shift, void* lastRead, MoveFault* fault) {
    if (to <= from || shift == 0) return true;
    int api = 0;
    if (Failed(fault, OsCheckWriteLimit(to + shift, &api), api, false)) return false;
    // One piece: the bytes that land at [d0, d1).
    auto piece = [&](int64_t d0, int64_t d1) {
        const auto n = static_cast<size_t>(d1 - d0);
        if (!ReadAt(history_, d0 - shift, g_piece, n, fault)) return false;
        if (record_ != kNoHandle) {
            // The copy first, then its head; the head after the last piece's
            // bytes are on the disk, so that the later of the two slots is
            // always one whose bytes can be written again.
            SlotHead s{};
            std::memcpy(s.magic, kPieceMagic, sizeof kPieceMagic);
            s.headCheck = head_.check;
            s.seq = seq_;
            s.dest = d0;
            s.length = static_cast<uint32_t>(n);
            s.check = CheckOf(s);
            const int64_t headAt = SlotHeadAt(seq_);
            if (sync_) {
                if (!WriteAt(record_, headAt - static_cast<int64_t>(n), g_piece, n, fault) || !Sync(record_, fault) ||
                    !Sync(history_, fault) || !WriteAt(record_, headAt, &s, sizeof s, fault) || !Sync(record_, fault))
                    return false;
            } else if (Failed(fault, OsWriteAt2(record_, headAt - static_cast<int64_t>(n), g_piece, n, &s, sizeof s, &api),
                              api, false)) {
                return false;
            }
            ++seq_;
        }
        return WriteAt(history_, d0, g_piece, n, fault);
    };
    if (shift > 0) {
        // From the top down: a piece never lands on bytes still to be read.
        for (int64_t d1 = to + shift; d1 > from + shift;) {
            const int64_t d0 = std::max(from + shift, (d1 - 1) / kPiece * kPiece);
            if (!piece(d0, d1)) return false;
            if (d0 == from + shift && lastRead) std::memcpy(lastRead, g_piece, kRs);
            d1 = d0;
        }
    } else {
        for (int64_t d0 = from + shift; d0 < to + shift;) {
            const int64_t d1 = std::min(to + shift, (d0 / kPiece + 1) * kPiece);
            if (!piece(d0, d1)) return false;
            if (d1 == to + shift && lastRead) std::memcpy(lastRead, g_piece + (d1 - d0 - kRs), kRs);
            d0 = d1;
        }
    }
    return true;
}

bool MoveRecord::Cut(int64_t length, const uint8_t* stale, MoveFault* fault) {
    if (record_ != kNoHandle) {
        // What the cut takes away, so that after it a day appended at the
        // new end is told from the copy it cut.
        std::memcpy(&head_.stale, stale, kRs);
        head_.phase = 1;
        head_.cutLength = length;
        ++head_.generation;
        if (!Sync(history_, fault) || !WriteHead(fault)) return false;
    }
    int api = 0;
    if (!Failed(fault, OsTruncate(history_, length * kRs, &api), api, false)) return true;
    fault->cut = true;
    return false;
}

bool MoveRecord::CloseUp(int64_t done, void* lastRead, int64_t* records, MoveFault* fault) {
    int64_t end = 0;
    for (;;) {
        if (!WholeBytes(history_, &end, fault)) return false;
        if (done + kRs >= end) break;
        if (!Move(done + kRs, end, -kRs, lastRead, fault)) return false;
        done = end - kRs;
    }
    *records = end / kRs;
    if (end == 0) return true;
    uint8_t stale[kRs];
    if (!ReadAt(history_, end - kRs, stale, kRs, fault)) return false;
    if (!Cut(*records - 1, stale, fault)) return false;
    --*records;
    return true;
}

bool MoveRecord::Put(int64_t at, const HistoryRecord& day, MoveFault* fault) {
    return WriteAt(history_, at * kRs, &day, kRs, fault);
}

bool MoveRecord::End(MoveFault* fault) {
    if (!Done(fault)) return false;
    Close();
    return true;
}

// Marked done, the older copy of the head first, so that no whole head is
// left at any moment but the latest.
bool MoveRecord::Done(MoveFault* fault) {
    if (record_ == kNoHandle) return true;
    // Done, the nonce kept for the next move to count on from.
    Head none{};
    none.nonce = head_.nonce;
    if (!Sync(history_, fault) ||
        (head_.generation > 0 &&
         !WriteAt(record_, kHeadCopyAt[(head_.generation + 1) % 2], &none, sizeof none, fault)) ||
        !WriteAt(record_, kHeadCopyAt[head_.generation % 2], &none, sizeof none, fault))
        return false;
    lastNonce_ = head_.nonce;
    head_ = none;
    return true;
}

void MoveRecord::Close() {
    if (record_ != kNoHandle) CloseRecordFile(record_);
    record_ = kNoHandle;
}

bool MoveRecord::Finish(MoveFault* fault) {
    if (head_.recordSize != kRs) return !Failed(fault, kErrReadPastEnd, 0, true);
    int64_t records = 0;
    if (head_.phase == 1) {
        // Cut, or about to be: the copy the cut takes away may still be there.
        int64_t end = 0;
        uint8_t there[kRs];
        if (!WholeBytes(history_, &end, fault)) return false;
        const int64_t at = head_.cutLength * kRs;
        if (end > at) {
            if (!ReadAt(history_, at, there, kRs, fault)) return false;
            if (std::memcmp(there, &head_.stale, kRs) == 0) {
                // Not cut yet: a deletion of that copy, days appended after it
                // moving down, as a move of its own.
                head_.op = 'D';
                head_.phase = 0;
                head_.at = head_.cutLength;
                head_.day = head_.stale;
                head_.count = end / kRs;
                ++head_.generation;
                seq_ = 0;
                if (!WriteHead(fault) || !CloseUp(at, nullptr, &records, fault)) return false;
            }
        }
        return Done(fault);
    }
    // The later of the two pieces whose head is whole and belongs to this move.
    SlotHead last{};
    bool found = false;
    for (uint64_t k = 0; k < 2; ++k) {
        SlotHead s{};
        MoveFault ignored;
        if (!ReadAt(record_, SlotHeadAt(k), &s, sizeof s, &ignored)) continue;
        if (std::memcmp(s.magic, kPieceMagic, sizeof kPieceMagic) != 0 || s.check != CheckOf(s) ||
            s.headCheck == 0 || s.headCheck != head_.check || s.length == 0 || s.length > kPiece || s.dest < 0 ||
            s.seq % 2 != k)
            continue;
        if (!found || s.seq > last.seq) last = s;
        found = true;
    }
    if (!found) {
        // No piece begun: HISTORY.DAT is as it was. A deletion is made
        // whole while the day it takes is still in its place (a deletion
        // of the copy a cut leaves must be), else left undone.
        HistoryRecord there{};
        MoveFault ignored;
        if (head_.op == 'D' && ReadAt(history_, head_.at * kRs, &there, kRs, &ignored) &&
            std::memcmp(&there, &head_.day, kRs) == 0)
            return CloseUp(head_.at * kRs, nullptr, &records, fault) && Done(fault);
        return Done(fault);
    }
    if (!ReadAt(record_, SlotHeadAt(last.seq) - last.length, g_piece, last.length, fault) ||
        !WriteAt(history_, last.dest, g_piece, last.length, fault))
        return false;
    seq_ = last.seq + 1;
    if (head_.op == 'D') {
        if (!CloseUp(last.dest + last.length, nullptr, &records, fault)) return false;
    } else {
        if (!Move(head_.at * kRs, last.dest - kRs, kRs, nullptr, fault) || !Put(head_.at, head_.day, fault))
            return false;
    }
    return Done(fault);
}

bool FinishLeftMove(const char* historyPath, OsHandle history, MoveFault* fault) {
    MoveRecord m;
    const bool ok = m.Open(historyPath, history, false, fault);
    m.Close();
    return ok;
}

bool MoveLeftBehind(const char* historyPath) {
    char path[300];
    MoveRecordPathOf(historyPath, path, sizeof path);
    int code = 0, api = 0;
    OsHandle h = OpenLocked(path, false, &code, &api);
    // One this program may only read cannot be locked: its head alone tells.
    if (h == kNoHandle && code != 0 && OsOpen(path, OpenMode::ReadOnly, false, &h, &api) != 0) return false;
    if (h == kNoHandle) return false;
    if (code != 0) TrackOpenFile(h);
    MoveRecord::Head head{};
    const bool left = ReadHead(h, &head);
    CloseRecordFile(h);
    return left;
}

}  // namespace ds
