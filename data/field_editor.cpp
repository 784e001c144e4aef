#include "data/field_editor.h"

#include <cstring>

#include "data/places.h"
#include "data/state.h"
#include "platform/runtime/console.h"

namespace ds {

namespace {

struct TypeWidth {
    const char* name;
    int16_t width;
};
constexpr TypeWidth kTypes[] = {{"Shortint", 3}, {"Integer", 5}, {"LongInt", 10}, {"Byte", 3}, {"Word", 5}};

// The field a name selects: its offset in the record and whether it is one of
// the two 32-bit counters.
struct FieldSlot {
    const char* name;
    uint32_t offset;
    bool wide;
};
constexpr FieldSlot kFields[] = {
    {"Active", 61, false},   {"Calls", 63, false},   {"NewUsers", 65, false}, {"PubPost", 67, false},
    {"PrivPost", 69, false}, {"NetPost", 71, false}, {"CritErr", 73, false},  {"Uploads", 75, false},
    {"Downloads", 77, false}, {"Uk", 79, true},      {"Dk", 83, true},        {"0", 9, false},
    {"1", 11, false},  {"2", 13, false},  {"3", 15, false},  {"4", 17, false},  {"5", 19, false},
    {"6", 21, false},  {"7", 23, false},  {"8", 25, false},  {"9", 27, false},  {"10", 29, false},
    {"11", 31, false}, {"12", 33, false}, {"13", 35, false}, {"14", 37, false}, {"15", 39, false},
    {"16", 41, false}, {"17", 43, false}, {"18", 45, false}, {"19", 47, false}, {"20", 49, false},
    {"21", 51, false},
};

}  // namespace

void DrawInputBox(int16_t width, int background) {
    int x = WhereX(), y = WhereY();
    TextBackground(background);
    for (int i = 0; i < width; ++i) WriteChar(' ');
    TextBackground(1);
    WriteChar(']');
    GotoXY(x, y);
}

void EditField(uint8_t x, uint8_t y, const ShortString& typeName, const ShortString& fieldName) {
    GotoXY(x, y);
    TextColor(15);
    WriteChar('[');
    for (const auto& t : kTypes)
        if (typeName.View() == t.name) {
            DrawInputBox(t.width, 3);
            break;
        }
    TextBackground(3);
    for (const auto& f : kFields) {
        if (fieldName.View() != f.name) continue;
        auto* bytes = reinterpret_cast<uint8_t*>(&g.Shown);
        if (f.wide) {
            int32_t v = ReadNumber(NumberWidth::Bits32);
            std::memcpy(bytes + f.offset, &v, 4);
        } else {
            auto v = static_cast<uint16_t>(ReadNumber(NumberWidth::Bits16));
            std::memcpy(bytes + f.offset, &v, 2);
        }
        break;
    }
    SeekRecord(g.HistoryFile, g.CurrentEntry, kChecked);
    // The file may have been cut short by another process: writing past its
    // end would invent the records in between.
    if (RecordFileSize(g.HistoryFile, kChecked) < g.CurrentEntry) IoFail(kErrReadPastEnd, 0, kChecked);
    if (IOResult() != 0) {
        WriteChar(7);
        WriteLn();
    } else {
        WriteRecord(g.HistoryFile, &g.Shown, place::kEditWrite);
        // A first record written into an empty file is an entry like any other.
        if (g.CurrentEntry >= g.EntryCount) g.EntryCount = g.CurrentEntry + 1;
    }
    TextBackground(1);
    GotoXY(x, y);
}

}  // namespace ds
