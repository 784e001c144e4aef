// The record of a move in progress, kept beside HISTORY.DAT (kMoveRecordName)
// while I or D moves the records after the cursor, so that a move cut short
// by a kill, a crash or the machine stopping is finished by the next program
// of the family that writes the file, never left with a day twice or missing.
//
// Every move goes through it, piece by piece: each piece's bytes go into the
// record before they go over the file, so a piece cut short is written again
// from the record. The layout and the order of the writes are in the
// manuals (FILES); the lock on the record tells a move still running from
// one left behind. The file stays from one move to the next.
#pragma once
#include <cstddef>
#include <cstdint>

#include "data/board.h"  // kMoveRecordName
#include "data/records.h"
#include "os/os.h"

namespace ds {

// What failed: the DOS code, the system's own code, and whether it was a read
// of HISTORY.DAT, or the cut at the end of D (else another write).
struct MoveFault {
    int code = 0;
    int api = 0;
    bool read = false;
    bool cut = false;
};

// The record's path beside `historyPath` (either separator), in `out`.
void MoveRecordPathOf(const char* historyPath, char* out, size_t cap);

// Where the records move: HISTORY.DAT open for writing, the record beside it.
class MoveRecord {
  public:
    // The record beside `historyPath` opened (made with `create`) and
    // locked, waiting while another program holds it, and a move left behind
    // in it finished; the caller holds kWriteLockOffset on `history`. It
    // stays open and locked for Begin until End or Close. Without the record
    // (none there, or no right to make one), true, and moves go on without.
    bool Open(const char* historyPath, OsHandle history, bool create, MoveFault* fault);
    // Its head on disk: a move of `op` ('D' or 'I') at record `at` of
    // `count`, `day` the day deleted or inserted.
    bool Begin(char op, int64_t at, int64_t count, const HistoryRecord& day, MoveFault* fault);
    // Bytes [from, to) of HISTORY.DAT moved by `shift`, never over a byte
    // still to be read, through one 256 KiB buffer: a read, the record's
    // copy and a write per piece, the pieces aligned on 256 KiB where the
    // bytes land. The record read last (the range's first moving up, its
    // last moving down) goes to `lastRead` when that is not null.
    bool Move(int64_t from, int64_t to, int64_t shift, void* lastRead, MoveFault* fault);
    // D's end: the bytes after `done` (those before are in place) move down
    // one record until the file's end, days appended meanwhile with them,
    // and the last record is cut off. *records is then the file's length.
    bool CloseUp(int64_t done, void* lastRead, int64_t* records, MoveFault* fault);
    // I's end: the new day at `at`.
    bool Put(int64_t at, const HistoryRecord& day, MoveFault* fault);
    // The move complete: the record marked done and closed.
    bool End(MoveFault* fault);
    // Closed as it is (the lock goes): after a failure the move stays
    // recorded for the next start.
    void Close();

    // The record's head, as on disk (little-endian, no padding).
#pragma pack(push, 1)
    struct Head {
        char magic[8];  // DSMOVE01; zeros once the move is done
        uint8_t op;     // 'D' or 'I'
        uint8_t phase;  // 0 moving, 1 cutting the file to cutLength
        uint16_t recordSize;
        uint32_t generation;  // written in turn to the two copies; the higher whole one counts
        int64_t at;           // the record deleted, or where the new day goes
        int64_t count;        // the file's records when the move began
        int64_t cutLength;    // in records
        HistoryRecord day;    // the day deleted or inserted
        HistoryRecord stale;  // the record a cut leaves at cutLength until it is made
        uint8_t pad[2];
        uint64_t nonce;  // one more than the last move's: no piece of another is taken for one of its
        uint64_t check;  // FNV-1a of the bytes before it
    };
#pragma pack(pop)

  private:
    bool Finish(MoveFault* fault);
    bool Done(MoveFault* fault);
    bool Cut(int64_t length, const uint8_t* stale, MoveFault* fault);
    bool WriteHead(MoveFault* fault);
    bool Sync(OsHandle h, MoveFault* fault);

    OsHandle record_ = kNoHandle;
    OsHandle history_ = kNoHandle;
    bool sync_ = false;
    uint64_t seq_ = 0;
    uint64_t lastNonce_ = 0;
    Head head_{};
};

// A move left behind beside `historyPath` finished, for a program about to
// write HISTORY.DAT open as `history` (holding kWriteLockOffset on it); waits
// while another program is moving. True with nothing to do too.
bool FinishLeftMove(const char* historyPath, OsHandle history, MoveFault* fault);

// For a program that only reads: whether a move was left behind beside
// `historyPath` (waited for while it runs). Its bytes are then not the file's.
bool MoveLeftBehind(const char* historyPath);

}  // namespace ds
