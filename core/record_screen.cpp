#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "core/editor.h"
#include "data/field_editor.h"
#include "data/state.h"
#include "platform/runtime/console.h"
#include "screen/frames.h"
#include "screen/help.h"

namespace ds {

namespace {

struct FieldKey {
    char key;
    const char* label;
    uint8_t labelX, y;
    uint8_t editX;
    const char* type;
    const HistoryField* field;
};

// Looked up once, here: a name that is no field does not compile.
consteval const HistoryField* Field(std::string_view name) {
    const HistoryField* f = FindField(name);
    if (f == nullptr) throw "no such field";
    return f;
}

constexpr FieldKey kCounters[] = {
    {'1', "[1] Min Active    : ", 3, 7, 23, "Word", Field("Active")},
    {'2', "[2] Calls         : ", 3, 8, 23, "Word", Field("Calls")},
    {'3', "[3] New Users     : ", 3, 9, 23, "Word", Field("NewUsers")},
    {'4', "[4] Public Post   : ", 3, 10, 23, "Word", Field("PubPost")},
    {'5', "[5] Private Post  : ", 3, 11, 23, "Word", Field("PrivPost")},
    {'6', "[6] Netmail Post  : ", 3, 12, 23, "Word", Field("NetPost")},
    {'7', "[7] Error         : ", 3, 13, 23, "Word", Field("CritErr")},
    {'8', "[8] Uploads       : ", 3, 14, 23, "Word", Field("Uploads")},
    {'9', "[9] Downloads     : ", 3, 15, 23, "Word", Field("Downloads")},
    {'0', "[0] Upload K      : ", 3, 16, 23, "LongInt", Field("Uk")},
    {'`', "[`] Download K    : ", 3, 17, 23, "LongInt", Field("Dk")},
};

constexpr FieldKey kSlots[] = {
    {'~', "[~] Local : ", 43, 8, 54, "Word", Field("0")},   {'!', "[!] 300   : ", 43, 9, 54, "Word", Field("1")},
    {'@', "[@] 1200  : ", 43, 10, 54, "Word", Field("2")},  {'#', "[#] 1275  : ", 43, 11, 54, "Word", Field("3")},
    {'$', "[$] 2400  : ", 43, 12, 54, "Word", Field("4")},  {'%', "[%] 4800  : ", 43, 13, 54, "Word", Field("5")},
    {'^', "[^] 7200  : ", 43, 14, 54, "Word", Field("6")},  {'&', "[&] 9600  : ", 43, 15, 54, "Word", Field("7")},
    {'*', "[*] 12000 : ", 43, 16, 54, "Word", Field("8")},  {'(', "[(] 14400 : ", 43, 17, 54, "Word", Field("9")},
    {')', "[)] 16800 : ", 43, 18, 54, "Word", Field("10")}, {'-', "[-] 19200 : ", 43, 19, 54, "Word", Field("11")},
    {'=', "[=] 21600 : ", 43, 20, 54, "Word", Field("12")}, {'_', "[_] 24000 : ", 61, 8, 72, "Word", Field("13")},
    {'+', "[+] 26400 : ", 61, 9, 72, "Word", Field("14")},  {'{', "[{] 28800 : ", 61, 10, 72, "Word", Field("15")},
    {'}', "[}] 31200 : ", 61, 11, 72, "Word", Field("16")}, {';', "[;] 33600 : ", 61, 12, 72, "Word", Field("17")},
    {':', "[:] 38400 : ", 61, 13, 72, "Word", Field("18")}, {',', "[,] 57600 : ", 61, 14, 72, "Word", Field("19")},
    {'.', "[.] 64000 : ", 61, 15, 72, "Word", Field("20")}, {'/', "[/] 115200: ", 61, 16, 72, "Word", Field("21")},
};

// Moves saturate instead of leaving the 32-bit range.
int32_t Offset(int32_t v, int32_t d) {
    int64_t r = static_cast<int64_t>(v) + d;
    if (r > INT32_MAX) return INT32_MAX;
    if (r < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(r);
}

bool ReadShown(int32_t k) {
    SeekRecord(g.HistoryFile, k, kChecked);
    ReadRecord(g.HistoryFile, &g.Shown, kChecked);
    return IOResult() == 0;
}

void ReadCurrentEntry() {
    if (ReadShown(g.CurrentEntry)) return;
    GotoXY(17, 23);
    if (g.CurrentEntry < 0)
        g.CurrentEntry = 0;
    else if (g.CurrentEntry > 0)
        --g.CurrentEntry;
    Beep();
    if (ReadShown(g.CurrentEntry)) return;
    // No entries, or a file that lost this one: the blank record, with the one beep above.
    std::memset(&g.Shown, 0, sizeof g.Shown);
}

int Digits(int64_t v) {
    int d = 1;
    for (; v >= 10 || v <= -10; v /= 10) ++d;
    return d;
}

void ClearRect(int x1, int y1, int x2, int y2) {
    Window(x1, y1, x2, y2);
    ClrScr();
}

// The record screen's fixed text, in its colours on the blue it is drawn
// on: laid out here once, copied in whole on every redraw.
struct FixedText {
    uint8_t x, y;
    uint16_t at, len;  // its cells in FixedLayer::cells
};
struct FixedLayer {
    Cell cells[640];
    FixedText texts[40];
    size_t count;
};
constexpr FixedLayer kFixed = [] {
    FixedLayer l{};
    size_t used = 0;
    auto add = [&](int x, int y, Color color, std::string_view text) {
        if (l.count == std::size(l.texts) || used + text.size() > std::size(l.cells)) throw "layer too small";
        l.texts[l.count++] = {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint16_t>(used),
                              static_cast<uint16_t>(text.size())};
        for (char c : text) l.cells[used++] = Cell{static_cast<uint8_t>(c), Attribute(color, kBlue)};
    };
    for (const FieldKey& f : kCounters) add(f.labelX, f.y, kLightCyan, f.label);
    add(3, 19, kLightBlue, "[F1] Help          [J] Jump to entry");
    add(3, 20, kLightBlue, "[Z] OS Shell       [D] Delete entry");
    add(3, 21, kLightBlue, "[Q] Quit program   [I] Insert entry");
    add(43, 6, kLightCyan, "Call To The BBS");
    for (const FieldKey& f : kSlots) add(f.labelX, f.y, kLightCyan, f.label);
    add(3, 23, kLightCyan, "Your Choice:  ");  // last: the cursor is left after it
    return l;
}();

void DrawValue(const FieldKey& f, int64_t value) {
    GotoXY(f.labelX + static_cast<int>(std::string_view(f.label).size()), f.y);
    WriteInt(value);
}

void DrawRecord() {
    const HistoryRecord& r = g.Shown;
    int64_t shownNumber = static_cast<int64_t>(g.CurrentEntry) + 1;
    TextBackground(kBlue);  // the fixed text's background
    TextColor(kLightBlue);
    // A longer number shown before may have started further left than the
    // five lines in front of this one reach.
    GotoXY(2, 4);
    WriteChars(0xC4, 32 - Digits(shownNumber));
    WriteText("\xC4\xC4\xC4\xC4\xC4[");
    WriteInt(shownNumber);
    WriteChar('/');
    WriteInt(g.EntryCount);
    WriteText("]\xC4\xC4\xC4\xC4\xC4");

    GotoXY(3, 5);
    TextColor(kWhite);
    WriteText("           ");
    ShortString date = DateText(r);
    // Padded so a shorter date never leaves characters of the one before.
    while (date.len < 8) date.Append(' ');
    WriteText(date);

    for (const FieldKey& f : kCounters) DrawValue(f, FieldValue(r, *f.field));
    for (const FieldKey& f : kSlots) DrawValue(f, FieldValue(r, *f.field));
    for (size_t i = 0; i < kFixed.count; ++i) {
        const FixedText& t = kFixed.texts[i];
        GotoXY(t.x, t.y);
        WriteCells(kFixed.cells + t.at, t.len);
    }
    TextColor(kLightCyan);
}

const FieldKey* FindFieldKey(int key) {
    for (const auto& f : kCounters)
        if (f.key == key) return &f;
    for (const auto& f : kSlots)
        if (f.key == key) return &f;
    return nullptr;
}

void ActOnExtendedKey(int scan) {
    switch (scan) {
    case kScanF1: ShowHelp("HELP.DAT"); break;
    case kScanUp: g.CurrentEntry = Offset(g.CurrentEntry, 10); break;
    case kScanDown: g.CurrentEntry = Offset(g.CurrentEntry, -10); break;
    case kScanRight: g.CurrentEntry = Offset(g.CurrentEntry, 1); break;
    case kScanLeft: g.CurrentEntry = Offset(g.CurrentEntry, -1); break;
    case kScanPgUp: g.CurrentEntry = Offset(g.CurrentEntry, 10); break;
    case kScanPgDn: g.CurrentEntry = Offset(g.CurrentEntry, -10); break;
    case kScanHome: g.CurrentEntry = 0; break;
    case kScanEnd: g.CurrentEntry = Offset(g.EntryCount, -1); break;
    default: break;
    }
}

void ActOnKey(int key) {
    if (const FieldKey* f = FindFieldKey(key)) {
        EditField(f->editX, f->y, f->type, f->field->name);
        // Typing may have run past the box, over the frame, or scrolled the
        // screen with empty lines: draw it afresh. The terminal is sent only
        // the cells that differ, so blanks get start-up's colours again.
        TextColor(kLightGray);
        RedrawRecordScreen();
        return;
    }
    switch (key) {
    case ']': g.CurrentEntry = Offset(g.CurrentEntry, 1); break;
    case '[': g.CurrentEntry = Offset(g.CurrentEntry, -1); break;
    case kKeyEnter: WriteText("\a\r\n"); break;
    case 'D': DeleteEntry(); break;
    case 'I': InsertEntry(); break;
    case 'Z': RunShell(); break;
    case 'J': JumpToDate(); break;
    default: break;
    }
}

}  // namespace

void RecordScreenLoop() {
    for (;;) {
        TextColor(kLightCyan);
        ReadCurrentEntry();
        TextBackground(kBlue);
        ClearRect(23, 7, 38, 18);
        ClearRect(55, 7, 60, 23);
        ClearRect(73, 7, 79, 23);
        Window(1, 1, 80, 25);
        DrawRecord();

        int key = ReadKey();
        if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
        TextColor(kWhite);
        WriteChar(static_cast<uint8_t>(key));
        if (key == kKeyExtended)
            ActOnExtendedKey(ReadKey());
        else
            ActOnKey(key);

        if (g.CurrentEntry > g.EntryCount - 1) {
            g.CurrentEntry = g.EntryCount - 1;
            Beep();
        }
        if (key == 'Q') return;
    }
}

}  // namespace ds
