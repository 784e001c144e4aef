// Bytes as lower-case hex digits, and back: the hidden columns of an export
// and the escapes of JSON.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace ds::datatool {

// Writes the 2 * n digits of `bytes` at `to`; returns the end of them.
char* PutHex(char* to, const uint8_t* bytes, size_t n);
void AppendHex(std::string& out, const uint8_t* bytes, size_t n);
// The 2 * n digits at `s` (either case) into `n` bytes; false when one of
// them is not a hex digit.
bool ParseHex(const char* s, uint8_t* out, size_t n);
int HexValue(char c);  // 0 to 15, or -1

}  // namespace ds::datatool
