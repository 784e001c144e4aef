#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "core/editor.h"
#include "core/field_editor.h"
#include "data/board.h"
#include "data/state.h"
#include "runtime/console.h"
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

// The field named `name`, looked up once, here: a name that is no field
// does not compile.
consteval const HistoryField* Field(std::string_view name) {
    for (const HistoryField& f : kHistoryFields)
        if (name == f.name) return &f;
    throw "no such field";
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

// The value boxes, cleared on each redraw.
struct Box {
    uint8_t x1, y1, x2, y2;
};
constexpr Box kBoxes[] = {{23, 7, 38, 18}, {55, 7, 60, 23}, {73, 7, 79, 23}};
// The number line on row 4 from column 2; the date on row 5: eleven blanks,
// then the date padded to eight.
constexpr int kNumberX = 2, kNumberY = 4;
constexpr int kDateX = 3, kDateY = 5, kDateWidth = 11 + 8;

// The colours a redraw is made in, so the boxes are cleared in them.
constexpr uint8_t kRedrawAttr = Attribute(kLightCyan, kBlue);

// The record screen's value boxes cleared and its fixed text, in their
// places and colours: laid out here once, copied in on every redraw. The
// boxes go first and the text last, as drawn, when a date that moves the
// cursor may write between them; else both in one go.
struct Layer {
    Cell cells[kRows][kCols];
    // As runs of adjacent cells, row by row: the boxes, the text, and both.
    CellSpan boxes[64], text[64], all[64];
    size_t boxCount, textCount, allCount;
};
// The runs of cells marked in `written`.
template <size_t N>
consteval size_t Runs(const bool (&written)[kRows][kCols], CellSpan (&out)[N]) {
    size_t count = 0;
    for (int y = 1; y <= kRows; ++y)
        for (int x = 1; x <= kCols;) {
            if (!written[y - 1][x - 1]) {
                ++x;
                continue;
            }
            int end = x;
            while (end <= kCols && written[y - 1][end - 1]) ++end;
            if (count == N) throw "too many spans";
            out[count++] = CellSpan(x, y, end - x);
            x = end;
        }
    return count;
}
// The prompt, the text written last: the cursor is left after it.
constexpr int kPromptX = 3, kPromptY = 23;
constexpr std::string_view kPrompt = "Your Choice:  ";
constexpr Layer kLayer = []() consteval {
    Layer l{};
    bool box[kRows][kCols] = {}, text[kRows][kCols] = {};
    for (const Box& b : kBoxes)
        for (int y = b.y1; y <= b.y2; ++y)
            for (int x = b.x1; x <= b.x2; ++x) {
                l.cells[y - 1][x - 1] = Cell{' ', kRedrawAttr};
                box[y - 1][x - 1] = true;
            }
    auto add = [&](int x, int y, Color color, std::string_view t) {
        for (size_t i = 0; i < t.size(); ++i) {
            const int at = x - 1 + static_cast<int>(i);
            if (box[y - 1][at]) throw "text in a box";
            l.cells[y - 1][at] = Cell{static_cast<uint8_t>(t[i]), Attribute(color, kBlue)};
            text[y - 1][at] = true;
        }
    };
    for (const FieldKey& f : kCounters) add(f.labelX, f.y, kLightCyan, f.label);
    add(3, 19, kLightBlue, "[F1] Help          [J] Jump to entry");
    add(3, 20, kLightBlue, "[Z] OS Shell       [D] Delete entry");
    add(3, 21, kLightBlue, "[Q] Quit program   [I] Insert entry");
    add(43, 6, kLightCyan, "Call To The BBS");
    for (const FieldKey& f : kSlots) add(f.labelX, f.y, kLightCyan, f.label);
    add(kPromptX, kPromptY, kLightCyan, kPrompt);
    l.boxCount = Runs(box, l.boxes);
    l.textCount = Runs(text, l.text);
    bool both[kRows][kCols] = {};
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kCols; ++x) both[y][x] = box[y][x] || text[y][x];
    l.allCount = Runs(both, l.all);
    return l;
}();

// What a redraw writes but for the number line, whose length goes with the
// counters: the layer and the date (the values go in the boxes).
struct Spans {
    CellSpan at[64];
    size_t count;
};
constexpr Spans kRedrawn = []() consteval {
    bool written[kRows][kCols] = {};
    auto mark = [&](const CellSpan* spans, size_t n) {
        for (const CellSpan* sp = spans; sp != spans + n; ++sp)
            for (int k = 0; k < sp->len(); ++k) written[sp->y() - 1][sp->x() - 1 + k] = true;
    };
    mark(kLayer.boxes, kLayer.boxCount);
    mark(kLayer.text, kLayer.textCount);
    for (int x = kDateX; x < kDateX + kDateWidth; ++x) written[kDateY - 1][x - 1] = true;
    for (bool w : written[kNumberY - 1])
        if (w) throw "the number line's row is not its own";
    Spans s{};
    s.count = Runs(written, s.at);
    return s;
}();
// The rows a redraw writes, and where the spans of the last one start.
constexpr int kTop = kNumberY, kBottom = kRedrawn.at[kRedrawn.count - 1].y();
constexpr size_t kBottomSpans = [] {
    size_t i = kRedrawn.count;
    while (i > 0 && kRedrawn.at[i - 1].y() == kBottom) --i;
    return i;
}();
void DrawValue(const FieldKey& f, int64_t value) {
    PlaceInt(f.labelX + static_cast<int>(std::string_view(f.label).size()), f.y, value);
}

void DrawNumberLine() {
    int64_t shownNumber = static_cast<int64_t>(g.CurrentEntry) + 1;
    TextBackground(kBlue);  // the fixed text's background
    TextColor(kLightBlue);
    // A longer number shown before may have started further left than the
    // five lines in front of this one reach.
    GotoXY(kNumberX, kNumberY);
    WriteChars(0xC4, 32 - Digits(shownNumber));
    WriteText("\xC4\xC4\xC4\xC4\xC4[");
    WriteInt(shownNumber);
    WriteChar('/');
    WriteInt(g.EntryCount);
    WriteText("]\xC4\xC4\xC4\xC4\xC4");
}

// The day's date and values, and the fixed text after them when the date
// acts (else it is in already).
void DrawRecord(bool dateActs) {
    const HistoryRecord& r = g.Shown;
    GotoXY(kDateX, kDateY);
    TextColor(kWhite);
    WriteText("           ");
    ShortString date = DateText(r);
    // Padded so a shorter date never leaves characters of the one before.
    while (date.len < 8) date.Append(' ');
    WriteText(date);

    for (const FieldKey& f : kCounters) DrawValue(f, FieldValue(r, *f.field));
    for (const FieldKey& f : kSlots) DrawValue(f, FieldValue(r, *f.field));
    if (dateActs) CopySpans(kLayer.cells, kLayer.text, kLayer.textCount);
    GotoXY(kPromptX + static_cast<int>(kPrompt.size()), kPromptY);
    TextColor(kLightCyan);
}

// Redraws remembered: what each was drawn from (the day, the counts and the
// rows it was drawn over) and the screen it left. A redraw from the same day
// and counters in the same colours writes the same cells, so those are copied
// in again rather than made anew, and over the same rows it leaves the same
// rows. Moving between a few days, or the screen drawn afresh after an edit,
// comes back to the same ones. A date with a character that acts (a bell, a
// line feed) is drawn each time.
struct Drawn {
    bool valid = false;
    int32_t current, count;
    HistoryRecord shown;
    int numberEnd;  // the column after the number line
    Cell before[kBottom - kTop + 1][kCols];
    ScreenModel after;
};
constexpr unsigned kRemembered = 8;
Drawn g_drawn[kRemembered];
unsigned g_latest = 0;  // the index of the last one made

bool SameDay(const Drawn& d) {
    return d.valid && d.current == g.CurrentEntry && d.count == g.EntryCount &&
           std::memcmp(&d.shown, &g.Shown, sizeof g.Shown) == 0;
}

// The cursor and colours `a` was left with.
void LeaveAs(const ScreenModel& a) {
    GotoXY(a.curX, a.curY);
    TextBackground(Background(a.attr));
    TextColor(Foreground(a.attr) | (Blinking(a.attr) ? kBlink : 0));
}

// The boxes cleared, then the day drawn, on the whole screen.
void Redraw() {
    TextColor(kLightCyan);
    TextBackground(kBlue);
    ScreenModel& s = Screen();
    Window(1, 1, kCols, kRows);
    Cell* const top = s.cells[kTop - 1];  // the rows a redraw writes, in one block from here
    constexpr size_t kBytes = sizeof Drawn::before;
    const Drawn& latest = g_drawn[g_latest];
    // After a key that only echoed, the rows above the prompt's are as the
    // last redraw left them: looked at in one go, they need nothing.
    if (SameDay(latest) && std::memcmp(top, latest.after.cells[kTop - 1], kBytes - sizeof s.cells[0]) == 0) {
        CopySpans(latest.after.cells, kRedrawn.at + kBottomSpans, kRedrawn.count - kBottomSpans);
        ScreenDamageRows(s, kTop, kBottom);
        LeaveAs(latest.after);
        return;
    }
    const Drawn* same = nullptr;  // the latest of this day
    for (unsigned k = 0; k < kRemembered; ++k) {
        const Drawn& d = g_drawn[(g_latest + kRemembered - k) % kRemembered];
        if (!SameDay(d)) continue;
        if (std::memcmp(top, d.before, kBytes) == 0) {
            std::memcpy(top, d.after.cells[kTop - 1], kBytes);
            ScreenDamageRows(s, kTop, kBottom);
            LeaveAs(d.after);
            return;
        }
        if (same == nullptr) same = &d;
    }
    // Made in place of the oldest, which may be `same`.
    const unsigned next = (g_latest + 1) % kRemembered;
    Drawn& made = g_drawn[next];
    std::memcpy(made.before, top, kBytes);
    if (same != nullptr) {
        const ScreenModel& a = same->after;
        made.numberEnd = same->numberEnd;
        PlaceCells(kNumberX, kNumberY, &a.cells[kNumberY - 1][kNumberX - 1],
                   static_cast<size_t>(made.numberEnd - kNumberX));
        CopySpans(a.cells, kRedrawn.at, kRedrawn.count);
        ScreenDamageRows(s, kTop, kBottom);
        LeaveAs(a);
        made.valid = true;
    } else {
        const ShortString date = DateText(g.Shown);
        bool dateActs = false;
        for (int i = 0; i < date.len; ++i) dateActs = dateActs || ActsOnScreen(static_cast<uint8_t>(date.ch[i]));
        if (dateActs)
            CopySpans(kLayer.cells, kLayer.boxes, kLayer.boxCount);
        else
            CopySpans(kLayer.cells, kLayer.all, kLayer.allCount);
        DrawNumberLine();
        made.numberEnd = WhereX();
        DrawRecord(dateActs);
        made.valid = !dateActs;
    }
    made.current = g.CurrentEntry;
    made.count = g.EntryCount;
    made.shown = g.Shown;
    made.after = s;
    g_latest = next;
}

const FieldKey* FindFieldKey(int key) {
    // The field of each key byte, looked up at once (a counter's before a slot's).
    static constexpr auto kOfKey = [] {
        std::array<const FieldKey*, 256> of{};
        for (const FieldKey& f : kSlots) of[static_cast<uint8_t>(f.key)] = &f;
        for (const FieldKey& f : kCounters) of[static_cast<uint8_t>(f.key)] = &f;
        return of;
    }();
    return key >= 0 && key < 256 ? kOfKey[static_cast<size_t>(key)] : nullptr;
}

void ActOnExtendedKey(int scan) {
    switch (scan) {
    case kScanF1: ShowHelp(kHelpFileName); break;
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
        EditField(f->editX, f->y, f->type, *f->field);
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
        Redraw();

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
