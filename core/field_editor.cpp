#include "core/field_editor.h"

#include "data/change_log.h"
#include "data/places.h"
#include "data/state.h"
#include "runtime/console.h"

namespace ds {

namespace {

// The input box holds the digits of the field's largest value: 65535 for a
// 16-bit counter, 2147483647 for a 32-bit one.
constexpr int16_t InputWidth(const HistoryField& f) { return f.size == 4 ? 10 : 5; }

}  // namespace

void DrawInputBox(int16_t width, int background) {
    int x = WhereX(), y = WhereY();
    TextBackground(background);
    WriteChars(' ', width);
    TextBackground(kBlue);
    WriteChar(']');
    GotoXY(x, y);
}

void EditField(uint8_t x, uint8_t y, const HistoryField& field) {
    GotoXY(x, y);
    TextColor(kWhite);
    WriteChar('[');
    DrawInputBox(InputWidth(field), kCyan);
    TextBackground(kCyan);
    int32_t value = ReadNumber(field.size == 4 ? NumberWidth::Bits32 : NumberWidth::Bits16);
    bool typed = IOResult() == 0;
    // The day goes to the file the board reads (one renamed into place while
    // the number was typed), and only while it still holds the day on screen.
    bool taken = false;
    if (typed) {
        FollowHistoryFile(place::kEditWrite);
        taken = TakeForWrite(g.CurrentEntry, place::kEditWrite);
        if (!taken) {
            // The day now there, for the screen.
            SeekRecord(g.HistoryFile, g.CurrentEntry, kChecked);
            ReadRecord(g.HistoryFile, &g.Shown, kChecked);
            g.ShownRead = IOResult() == 0;
        }
    }
    const HistoryRecord before = g.Shown;
    if (!typed || taken) SetField(g.Shown, field, value);
    bool logged = true, failed = false;
    if (taken) {
        SeekRecord(g.HistoryFile, g.CurrentEntry, kChecked);
        // The file may have been cut short by another process: writing past its
        // end would invent the records in between.
        if (RecordFileSize(g.HistoryFile, kChecked) < g.CurrentEntry) IoFail(kErrReadPastEnd, 0, kChecked);
        failed = IOResult() != 0;
        if (!failed) {
            LogChange c;
            c.index = g.CurrentEntry;
            if (g.ShownRead) {
                c.kind = LogKind::Edit;
                c.offset = field.offset;
                c.size = field.size;
                c.day = before;
                c.next = g.Shown;
            } else {
                // A first record written where there was none adds a day.
                c.kind = LogKind::Insert;
                c.count = g.CurrentEntry;
                c.day = g.Shown;
            }
            logged = LogAhead(c);
            // Not written: the screen shows what the file holds.
            if (!logged) g.Shown = before;
        }
    }
    if (!taken || !logged || failed) {
        WriteChar('\a');
        WriteLn();
    } else {
        WriteRecord(g.HistoryFile, &g.Shown, place::kEditWrite);
        // A first record written into an empty file is an entry like any other.
        if (g.CurrentEntry >= g.EntryCount) g.EntryCount = g.CurrentEntry + 1;
    }
    if (taken) GiveBackWrite();
    TextBackground(kBlue);
    GotoXY(x, y);
}

}  // namespace ds
