// The fixed furniture of the screens and the start-up messages.
#pragma once
#include <cstdint>

#include "runtime/short_string.h"

namespace ds {

// The line-drawing characters of code page 437 the screens are framed with.
constexpr uint8_t kBoxTopLeft = 0xDA, kBoxHorizontal = 0xC4, kBoxTopRight = 0xBF;
constexpr uint8_t kBoxVertical = 0xB3, kBoxBottomLeft = 0xC0, kBoxBottomRight = 0xD9;

void CenterText(const ShortString& text);
void DrawBanner();
// The frame under the banner, the board's two footer texts joined beneath it.
void DrawMainFrame(const ShortString& footer1, const ShortString& footer2);
// The record screen's furniture on a cleared blue screen: every way back to it.
void RedrawRecordScreen(const ShortString& footer1, const ShortString& footer2);
// A cleared page, light grey on black, under the banner: for text.
void DrawPlainPage();
[[noreturn]] void ShowUsage(int status);
void ShowError(uint16_t number);

}  // namespace ds
