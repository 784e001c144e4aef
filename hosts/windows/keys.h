// Console key events as the bytes of the DOS key stream.
#pragma once
#include <windows.h>

#include <cstdint>

namespace ds {

// Writes 0, 1 or 2 bytes to `out` for one key-down record (key-ups and lone
// modifier keys give none): a character as its code-page-437 byte, a
// function, cursor or Alt key as 0 and then the PC scan code.
int DecodeKeyEvent(const KEY_EVENT_RECORD& k, uint8_t out[2]);

}  // namespace ds
