// Start-up: the command tail, then the program to its end.
#pragma once
#include "platform/runtime/short_string.h"

namespace ds {

// The program from its command tail to its end; never returns.
[[noreturn]] void RunDaystats(const char* commandTail);

// Builds the command tail from argv as the system would pass it.
void JoinCommandTail(int argc, char** argv, char (&out)[512]);
// The first parameter of the tail by the profile's rules.
ShortString FirstParameter(const char* commandTail);

}  // namespace ds
