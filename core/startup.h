// Start-up: the command tail, then the program to its end.
#pragma once
#include "runtime/host.h"
#include "runtime/profile.h"
#include "runtime/short_string.h"

namespace ds {

// What every main does, whatever its host: the profile, the command tail, the
// host taken (status 1 when it cannot be), then the program. Never returns.
[[noreturn]] void RunProgram(const Profile& profile, int argc, char** argv, Host& host);

// The start of every run on `host`, scripted ones too: the host installed, a
// blank screen in its colours, no error pending.
void BeginRun(Host& host);

// The program from its command tail to its end; never returns.
[[noreturn]] void RunDaystats(const char* commandTail);

// Builds the command tail from argv as the system would pass it.
void JoinCommandTail(int argc, char** argv, char (&out)[512]);
// The first parameter of the tail by the profile's rules.
ShortString FirstParameter(const char* commandTail);

}  // namespace ds
