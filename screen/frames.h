// The fixed furniture of the screens and the start-up messages.
#pragma once
#include <cstdint>

#include "platform/runtime/short_string.h"

namespace ds {

void CenterText(const ShortString& text);
void DrawBanner();
void DrawMainFrame();
[[noreturn]] void ShowUsage(int status);
void ShowError(uint16_t number);

}  // namespace ds
