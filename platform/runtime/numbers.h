// The two number grammars of the typed line: the DOS profile's (decimal or
// $hex, a sign, the low bits kept) and the OS/2 profile's (decimal only, a
// value out of range refused).
#pragma once
#include <cstdint>
#include <string_view>

namespace ds {

enum class NumberWidth { Bits16, Bits32 };

// Converts a token by the profile's rules; false when malformed.
bool ConvertNumber(std::string_view token, NumberWidth w, int32_t* out);
// The characters between tokens, by the profile's rules.
bool IsNumberSeparator(uint8_t c);

}  // namespace ds
