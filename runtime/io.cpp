/*
 * Runs record and text file operations over the os/ calls and keeps one pending error that they
 * share. An operation looks first for an earlier error, then for an open handle, and makes its
 * system call after that; a file's position moves only when the call has succeeded. Handles are
 * tracked from opening until just before closing. After a failure under kChecked, the caller must
 * take the error before further operations do anything.
 */
#include "runtime/io.h"

#include <cstring>

#include "runtime/profile.h"

namespace ds {

// Zero means no error is pending; the system's own code beside it is set and cleared at the same
// time.
static int g_pending = 0;
static int g_pendingApi = 0;

void ResetIo() {
    g_pending = 0;
    g_pendingApi = 0;
    ResetLeaveMessage();
}

IoError TakeIoError() {
    const IoError e{g_pending, g_pendingApi};
    g_pending = 0;
    g_pendingApi = 0;
    return e;
}

int IOResult() { return TakeIoError().code; }

void IoFail(int code, int api, Place place) {
    if (place != kChecked) IoFailureReport(code, api, place);
    // A later error never replaces the first: with 100 pending, a following 5 is dropped and
    // IOResult still gives 100.
    if (g_pending == 0) {
        g_pending = code;
        g_pendingApi = api;
    }
}

// An error left pending by an earlier operation: checked operations skip,
// others stop the run with it.
static bool Blocked(Place place) {
    // The error is not cleared here, so a chain of checked calls is skipped until the caller takes
    // it.
    if (g_pending == 0) return false;
    if (place != kChecked) IoFailureReport(g_pending, g_pendingApi, place);
    return true;
}

static bool Fail(int code, int api, Place place) {
    if (code == 0) return false;
    IoFail(code, api, place);
    return true;
}

// Opens `path` and tracks the handle; false, with the error taken, when it fails.
static bool OpenTracked(const ShortString& path, OpenMode mode, bool denyWriters, Place place, OsHandle* out) {
    char p[256];
    path.CopyTo(p);
    int api = 0;
    OsHandle h = kNoHandle;
    // The call first: an argument list does not say which is evaluated first.
    const int code = OsOpen(p, mode, denyWriters, &h, &api);
    // On failure *out is left alone, so the caller's record of the file is not overwritten.
    if (Fail(code, api, place)) return false;
    TrackOpenFile(h);
    *out = h;
    return true;
}

static bool NotOpen(OsHandle h, Place place) {
    if (h != kNoHandle) return false;
    IoFail(kErrFileNotOpen, 0, place);
    return true;
}

void ResetRecordFile(RecordFile& f, const ShortString& path, uint32_t recSize, Place place) {
    if (Blocked(place)) return;
    if (f.handle != kNoHandle) CloseRecordFile(f, place);
    OsHandle h = kNoHandle;
    // The fields are filled only after a successful open; after a failure f stays closed, its old
    // handle having been given up above.
    if (!OpenTracked(path, OpenMode::ReadWrite, ActiveProfile().denyWriters, place, &h)) return;
    f.handle = h;
    f.recSize = recSize;
    f.pos = 0;
    f.path = path;
}

void ReserveRecords(RecordFile& f, int64_t first, int64_t count, Place place) {
    if (Blocked(place) || NotOpen(f.handle, place)) return;
    int api = 0;
    // Records become bytes here: first 10, count 5 and recSize 128 reserve 640 bytes from offset
    // 1280.
    Fail(OsReserve(f.handle, first * f.recSize, count * f.recSize, &api), api, place);
}

bool FollowReplacedFile(RecordFile& f, Place place) {
    // Unlike the other record operations, a file that is not open gives a plain false and no
    // error.
    if (Blocked(place) || f.handle == kNoHandle) return false;
    char p[256];
    f.path.CopyTo(p);
    if (!OsReplaced(p, f.handle)) return false;
    OsHandle h = kNoHandle;
    // The new file is opened before the old one is closed, so when the open fails f keeps its
    // working handle and position.
    if (!OpenTracked(f.path, OpenMode::ReadWrite, ActiveProfile().denyWriters, place, &h)) return false;
    int api = 0;
    UntrackOpenFile(f.handle);
    OsClose(f.handle, &api);
    f.handle = h;
    f.pos = 0;
    return true;
}

void SeekRecord(RecordFile& f, int64_t k, Place place) {
    if (Blocked(place) || NotOpen(f.handle, place)) return;
    int api = 0;
    if (k < 0) {
        IoFail(kErrSeekNegative, 0, place);
        return;
    }
    if (Fail(OsSeek(f.handle, k * f.recSize, &api), api, place)) return;
    // Truncation and the recovery from a short read compute offsets from pos, so it must follow
    // the system's position.
    f.pos = k;
}

void ReadRecords(RecordFile& f, void* buf, uint32_t count, Place place) {
    if (Blocked(place) || NotOpen(f.handle, place)) return;
    int api = 0;
    // Widened before multiplying, so the product is not cut to 32 bits where size_t is larger.
    size_t want = static_cast<size_t>(count) * f.recSize;
    size_t got = 0;
    if (Fail(OsRead(f.handle, buf, want, &got, &api), api, place)) return;
    // Only whole records count: asked for three of 128 bytes and given 300, pos advances by 2 and
    // the 44 odd bytes are read again next time.
    f.pos += static_cast<int64_t>(got / f.recSize);
    if (got != want) {
        // Leave the file at the record boundary the read reached.
        OsSeek(f.handle, f.pos * f.recSize, &api);
        IoFail(kErrReadPastEnd, 0, place);
    }
}

void WriteRecords(RecordFile& f, const void* buf, uint32_t count, Place place) {
    if (Blocked(place) || NotOpen(f.handle, place)) return;
    int api = 0;
    if (Fail(OsWrite(f.handle, buf, static_cast<size_t>(count) * f.recSize, &api), api, place)) return;
    f.pos += count;
}

int64_t RecordFileSize(RecordFile& f, Place place) {
    if (Blocked(place) || NotOpen(f.handle, place)) return 0;
    int api = 0;
    int64_t size = 0;
    if (Fail(OsSize(f.handle, &size, &api), api, place)) return 0;
    // A partial record at the end is not counted: 1000 bytes of 128-byte records give 7.
    return size / f.recSize;
}

void TruncateRecordFile(RecordFile& f, Place place) {
    if (Blocked(place) || NotOpen(f.handle, place)) return;
    int api = 0;
    Fail(OsTruncate(f.handle, f.pos * f.recSize, &api), api, place);
}

static void CloseHandle(OsHandle& handle, Place place) {
    if (Blocked(place) || NotOpen(handle, place)) return;
    int api = 0;
    OsHandle h = handle;
    UntrackOpenFile(h);
    // Cleared before the close, so even a failed close leaves the file marked as not open and the
    // handle is not used again.
    handle = kNoHandle;
    Fail(OsClose(h, &api), api, place);
}

void CloseRecordFile(RecordFile& f, Place place) { CloseHandle(f.handle, place); }

void ResetTextFile(TextFile& t, const ShortString& path, Place place) {
    if (Blocked(place)) return;
    t.handle = kNoHandle;
    OsHandle h = kNoHandle;
    if (!OpenTracked(path, OpenMode::ReadOnly, false, place, &h)) return;
    t.handle = h;
    // Equal positions mean an empty buffer, which makes the first PeekByte read from the file.
    t.bufLen = t.bufPos = 0;
    t.atEnd = false;
}

// The next byte, or -1 at the end (a Ctrl-Z counts as the end where the profile says so).
static int PeekByte(TextFile& t, Place place) {
    // The byte is not consumed: callers advance bufPos themselves. Once atEnd is set, no further
    // read is tried.
    if (t.atEnd) return -1;
    if (t.bufPos == t.bufLen) {
        size_t got = 0;
        int api = 0;
        if (Fail(OsRead(t.handle, t.buf, sizeof t.buf, &got, &api), api, place)) {
            // A failed read also counts as the end, so a loop waiting for TextEof stops.
            t.atEnd = true;
            return -1;
        }
        t.bufLen = static_cast<uint32_t>(got);
        t.bufPos = 0;
        if (got == 0) {
            t.atEnd = true;
            return -1;
        }
    }
    uint8_t b = t.buf[t.bufPos];
    if (b == 0x1A && ActiveProfile().ctrlZEndsText) {
        t.atEnd = true;
        return -1;
    }
    return b;
}

void ReadTextLine(TextFile& t, ShortString& line, Place place) {
    line.len = 0;
    if (Blocked(place) || NotOpen(t.handle, place)) return;
    const bool ctrlZEnds = ActiveProfile().ctrlZEndsText;
    for (;;) {
        int b = PeekByte(t, place);
        if (b < 0) return;
        if (b == '\r') {
            ++t.bufPos;
            // The CR is passed first because its LF may be the first byte of the next buffer,
            // which this peek then loads.
            if (PeekByte(t, place) == '\n') ++t.bufPos;
            return;
        }
        // The bytes up to the CR (or the Ctrl-Z that ends the text) in the
        // buffer join the line at once; what it cannot hold is dropped.
        const uint8_t* at = t.buf + t.bufPos;
        // At least one byte is here, neither CR nor an ending Ctrl-Z, so each pass moves forward.
        size_t n = t.bufLen - t.bufPos;
        if (const void* cr = std::memchr(at, '\r', n)) n = static_cast<size_t>(static_cast<const uint8_t*>(cr) - at);
        if (const void* z = ctrlZEnds ? std::memchr(at, 0x1A, n) : nullptr)
            n = static_cast<size_t>(static_cast<const uint8_t*>(z) - at);
        line.Append(std::string_view(reinterpret_cast<const char*>(at), n));
        t.bufPos += static_cast<uint32_t>(n);
    }
}

bool TextEof(TextFile& t, Place place) {
    // True on an error as well, so a reading loop ends instead of spinning on skipped reads.
    if (Blocked(place) || NotOpen(t.handle, place)) return true;
    return PeekByte(t, place) < 0;
}

void CloseTextFile(TextFile& t, Place place) { CloseHandle(t.handle, place); }

}  // namespace ds
