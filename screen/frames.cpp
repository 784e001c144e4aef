#include "screen/frames.h"

#include <array>
#include <cstring>
#include <string_view>

#include "runtime/console.h"
#include "runtime/io.h"

namespace ds {

// Centred in 78 columns: the blanks in front of a text of `len`, the extra
// one of an odd count going behind.
constexpr int CentreOffset(int len) { return len < 78 ? (78 - len) / 2 : 0; }

// Padded to 78 with blanks.
static ShortString Centred(const ShortString& text) {
    if (text.len >= 78) return text;
    ShortString s;
    s.len = 78;
    std::memset(s.ch, ' ', 78);
    std::memcpy(s.ch + CentreOffset(text.len), text.ch, text.len);
    return s;
}

void CenterText(const ShortString& text) { WriteText(Centred(text)); }

// The banner's three rows, the title centred between two edges, laid out
// once in their colours.
constexpr auto kBanner = [] {
    constexpr std::string_view kTitle = "Merovale History Editor v1.0";
    std::array<Cell, 3 * kCols> c{};
    const auto edge = [](uint8_t ch) { return Cell{ch, Attribute(kLightBlue, kBlue)}; };
    for (int x = 1; x < kCols - 1; ++x) {
        c[x] = c[2 * kCols + x] = edge(kBoxHorizontal);
        c[kCols + x] = Cell{' ', Attribute(kLightGreen, kBlue)};
    }
    for (size_t i = 0; i < kTitle.size(); ++i)
        c[kCols + 1 + CentreOffset(static_cast<int>(kTitle.size())) + i].ch = static_cast<uint8_t>(kTitle[i]);
    c[0] = edge(kBoxTopLeft);
    c[kCols - 1] = edge(kBoxTopRight);
    c[kCols] = c[2 * kCols - 1] = edge(kBoxVertical);
    c[2 * kCols] = edge(kBoxBottomLeft);
    c[3 * kCols - 1] = edge(kBoxBottomRight);
    return c;
}();

void DrawBanner() {
    TextBackground(kBlue);
    TextColor(kLightBlue);
    WriteCells(kBanner.data(), kBanner.size());
    WriteLn();
}

void DrawMainFrame(const ShortString& footer1, const ShortString& footer2) {
    Window(1, 1, kCols, kRows);  // it is drawn on the whole screen
    TextColor(kLightBlue);
    TextBackground(kBlue);
    // The banner's top and bottom edges, and its sides between them.
    PlaceCells(1, 4, &kBanner[0], kCols);
    for (int x : {1, 40, 80}) PlaceColumn(x, 5, 23, kBanner[kCols]);
    PlaceCells(1, 24, &kBanner[2 * kCols], kCols);
    GotoXY(1, 25);
    TextColor(kLightGray);
    ShortString footer = footer1;
    footer.Append(", ");
    footer.Append(footer2.View());
    // The board's bytes as they are, cut to 79: a CR, LF, BS or BEL in them
    // must not move, scroll or beep, nor the last column wrap.
    WriteGlyphs(Centred(footer).View().substr(0, 79));
}

void RedrawRecordScreen(const ShortString& footer1, const ShortString& footer2) {
    TextBackground(kBlue);
    ClrScr();
    DrawBanner();
    DrawMainFrame(footer1, footer2);
}

void DrawPlainPage() {
    TextColor(kLightGray);
    TextBackground(kBlack);
    ClrScr();
    DrawBanner();
    TextColor(kLightGray);
    TextBackground(kBlack);
}

[[noreturn]] void ShowUsage(int status) {
    DrawPlainPage();
    WriteLn();
    WriteText("DAYSTATS \"Path to CONFIG.MV\"");
    WriteLn();
    WriteLn();
    WriteText("EX: DAYSTATS D:\\MEROVALE");
    WriteLn();
    LeaveMessage("DAYSTATS \"Path to CONFIG.MV\"\n\nEX: DAYSTATS D:\\MEROVALE\n");
    SetLeaveStream(true);
    PresentScreen();
    Halt(status);
}

void ShowError(uint16_t number) {
    switch (number) {
    case 1:
        WriteText("Erreur lors de la lecture du fichier CONFIG.MV");
        LeaveMessage("Erreur lors de la lecture du fichier CONFIG.MV\n");
        WriteLn();
        break;
    case 2:
        WriteText("Impossible D'ouvrir...");
        LeaveMessage("Impossible D'ouvrir...\n");
        WriteLn();
        break;
    case 3:
        WriteLn();
        break;
    default:
        break;
    }
}

}  // namespace ds
