// Files as the program uses them, with the pending I/O error code.
//
// Every operation takes the call site's place code. With kChecked the program
// takes the code itself (IOResult); with any other place a failure, or an
// error still pending from before, stops the run with the I/O failure report
// naming that place. While an error is pending, checked operations do nothing,
// so the first failure is the one IOResult reports.
#pragma once
#include <cstdint>

#include "os/os.h"
#include "runtime/short_string.h"
#include "runtime/stop.h"

namespace ds {

int IOResult();  // takes the pending code and clears it
// The same, with the system's own code beside it (the *api of the os/ call).
struct IoError {
    int code, api;
};
IoError TakeIoError();
// Leaves `code` pending, or stops the run at `place` when that is not kChecked.
void IoFail(int code, int api, Place place);

struct RecordFile {
    OsHandle handle = kNoHandle;
    uint32_t recSize = 0;
    int64_t pos = 0;  // in records
    ShortString path;  // as opened, to open again
};

// Opens an existing file for reading and writing.
void ResetRecordFile(RecordFile& f, const ShortString& path, uint32_t recSize, Place place);
void SeekRecord(RecordFile& f, int64_t k, Place place);
// Whole records only: a short read is code 100 and leaves the buffer's tail as it was.
void ReadRecords(RecordFile& f, void* buf, uint32_t count, Place place);
void WriteRecords(RecordFile& f, const void* buf, uint32_t count, Place place);
inline void ReadRecord(RecordFile& f, void* buf, Place place) { ReadRecords(f, buf, 1, place); }
inline void WriteRecord(RecordFile& f, const void* buf, Place place) { WriteRecords(f, buf, 1, place); }
int64_t RecordFileSize(RecordFile& f, Place place);  // whole records
void TruncateRecordFile(RecordFile& f, Place place); // at the current position
void CloseRecordFile(RecordFile& f, Place place);
// Space on the disk for records [first, first+count), the length unchanged.
void ReserveRecords(RecordFile& f, int64_t first, int64_t count, Place place);
// When another file has been put in the path's place (renamed over it), opens
// that one instead, at record 0. True when it did.
bool FollowReplacedFile(RecordFile& f, Place place);

struct TextFile {
    OsHandle handle = kNoHandle;
    uint8_t buf[4096];
    uint32_t bufLen = 0, bufPos = 0;
    bool atEnd = false;  // no byte left (or, where the profile says so, Ctrl-Z met)
};

void ResetTextFile(TextFile& t, const ShortString& path, Place place);
// A line ends at CR, a following LF is skipped; only the first 255 characters
// are kept. At the end of the file an empty line.
void ReadTextLine(TextFile& t, ShortString& line, Place place);
bool TextEof(TextFile& t, Place place);
void CloseTextFile(TextFile& t, Place place);

// No error pending, no message to leave: the state before a run.
void ResetIo();

}  // namespace ds
