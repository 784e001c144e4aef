#include <array>
#include <cstdint>
#include <cstring>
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
    std::string_view label;
    uint8_t labelX, y;
    uint8_t editX;
    const HistoryField* field;
};

constexpr FieldKey kCounters[] = {
    {'1', "[1] Min Active    : ", 3, 7, 23, &FieldNamed("Active")},
    {'2', "[2] Calls         : ", 3, 8, 23, &FieldNamed("Calls")},
    {'3', "[3] New Users     : ", 3, 9, 23, &FieldNamed("NewUsers")},
    {'4', "[4] Public Post   : ", 3, 10, 23, &FieldNamed("PubPost")},
    {'5', "[5] Private Post  : ", 3, 11, 23, &FieldNamed("PrivPost")},
    {'6', "[6] Netmail Post  : ", 3, 12, 23, &FieldNamed("NetPost")},
    {'7', "[7] Error         : ", 3, 13, 23, &FieldNamed("CritErr")},
    {'8', "[8] Uploads       : ", 3, 14, 23, &FieldNamed("Uploads")},
    {'9', "[9] Downloads     : ", 3, 15, 23, &FieldNamed("Downloads")},
    {'0', "[0] Upload K      : ", 3, 16, 23, &FieldNamed("Uk")},
    {'`', "[`] Download K    : ", 3, 17, 23, &FieldNamed("Dk")},
};

// The slots' keys in slot order, and their labels: "[~] Local : ", the
// speed in six columns.
constexpr std::string_view kSlotKeys = "~!@#$%^&*()-=_+{};:,./";
static_assert(kSlotKeys.size() == kShownSlotCount);
constexpr size_t kSlotLabelWidth = 12;
constexpr auto kSlotLabels = [] {
    std::array<std::array<char, kSlotLabelWidth>, kShownSlotCount> labels{};
    for (size_t i = 0; i < kShownSlotCount; ++i) {
        auto& l = labels[i];
        l.fill(' ');
        l[0] = '[';
        l[1] = kSlotKeys[i];
        l[2] = ']';
        if (kSlotSpeeds[i].size() > 6) throw "a speed wider than its column";
        for (size_t k = 0; k < kSlotSpeeds[i].size(); ++k) l[4 + k] = kSlotSpeeds[i][k];
        l[10] = ':';
    }
    return labels;
}();
// Thirteen slots down the first column, the rest down the second.
constexpr size_t kSlotsInFirstColumn = 13;
constexpr auto kSlots = [] {
    std::array<FieldKey, kShownSlotCount> slots{};
    for (size_t i = 0; i < kShownSlotCount; ++i) {
        const auto x = static_cast<uint8_t>(i < kSlotsInFirstColumn ? 43 : 61);
        slots[i] = {kSlotKeys[i],
                    std::string_view(kSlotLabels[i].data(), kSlotLabelWidth),
                    x,
                    static_cast<uint8_t>(8 + i % kSlotsInFirstColumn),
                    static_cast<uint8_t>(x + kSlotLabelWidth - 1),
                    &kHistoryFields[kDayCounterCount + i]};
    }
    return slots;
}();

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
    g.ShownRead = IOResult() == 0;
    return g.ShownRead;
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
// The number line on row 4 from column 2; the date on row 5.
constexpr int kNumberX = 2, kNumberY = 4;
constexpr int kDateX = 3, kDateY = 5;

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

void DrawValue(const FieldKey& f, int64_t value) {
    PlaceInt(f.labelX + static_cast<int>(f.label.size()), f.y, value);
}

void DrawNumberLine() {
    int64_t shownNumber = static_cast<int64_t>(g.CurrentEntry) + 1;
    TextBackground(kBlue);  // the fixed text's background
    TextColor(kLightBlue);
    // A longer number shown before may have started further left than the
    // five lines in front of this one reach.
    GotoXY(kNumberX, kNumberY);
    WriteChars(kBoxHorizontal, 32 - Digits(shownNumber) + 5);
    WriteChar('[');
    WriteInt(shownNumber);
    WriteChar('/');
    WriteInt(g.EntryCount);
    WriteChar(']');
    WriteChars(kBoxHorizontal, 5);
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

// The boxes cleared, then the day drawn, on the whole screen. A date with a
// character that acts (a bell, a line feed) may write between the boxes and
// the fixed text, so then the text goes in after it.
void Redraw() {
    TextColor(kLightCyan);
    TextBackground(kBlue);
    Window(1, 1, kCols, kRows);
    const ShortString date = DateText(g.Shown);
    bool dateActs = false;
    for (int i = 0; i < date.len; ++i) dateActs = dateActs || ActsOnScreen(static_cast<uint8_t>(date.ch[i]));
    if (dateActs)
        CopySpans(kLayer.cells, kLayer.boxes, kLayer.boxCount);
    else
        CopySpans(kLayer.cells, kLayer.all, kLayer.allCount);
    DrawNumberLine();
    DrawRecord(dateActs);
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
    case kScanF1: ShowHelp(kHelpFileName, g.FooterText1, g.FooterText2); break;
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
        EditField(f->editX, f->y, *f->field);
        // Typing may have run past the box, over the frame, or scrolled the
        // screen with empty lines: draw it afresh. The terminal is sent only
        // the cells that differ, so blanks get start-up's colours again.
        TextColor(kLightGray);
        RedrawRecordScreen(g.FooterText1, g.FooterText2);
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
