// The two number grammars of the typed line: the DOS profile's (decimal or
// $hex, a sign, the low bits kept) and the OS/2 profile's (decimal only, a
// value out of range refused).
#pragma once
#include <cstdint>
#include <string_view>

#include "runtime/profile.h"

namespace ds {

enum class NumberWidth { Bits16, Bits32 };

// Converts a token by the profile's rules; false when malformed.
bool ConvertNumber(std::string_view token, NumberWidth w, int32_t* out);
// The characters between tokens, by the rules of a profile's number reading:
// entry c is true for a separator. A table, looked up once per line scan,
// since the scan tests every character it passes.
using SeparatorTable = bool[256];
const SeparatorTable& NumberSeparators(NumberReading reading);

}  // namespace ds
