// The end of a run, whichever way it comes: the files still open are closed,
// the failure report or the Ctrl-Break line goes on the screen, and the host
// restores the terminal and leaves the run's message behind.
#pragma once
#include <cstdint>

#include "os/os.h"

namespace ds {

// A place code names the call site a failure report stops at. With kChecked
// the program takes the error code itself.
using Place = uint32_t;
constexpr Place kChecked = 0;

namespace place {
constexpr Place kKeyRead = 0x00010010;  // a key read ended by Ctrl-C or Ctrl-Break
}  // namespace place

// Files open now, so that an end on any path closes them.
void TrackOpenFile(OsHandle h);
void UntrackOpenFile(OsHandle h);
// Closes every file still open; the end of the run calls it.
void CloseAllFiles();

// Text the run leaves on the normal terminal after the screen is restored.
void LeaveMessage(const char* text);
void SetLeaveStream(bool toStdout);
// One line for standard error after that text: why the run ended so.
void LeaveNote(const char* line);
// No message to leave: the state before a run.
void ResetLeaveMessage();

// Ends the run: files closed, terminal restored, the message left for the user.
[[noreturn]] void Halt(int status);
// The failure report for `code` at `place`, in the profile's format, then the end.
[[noreturn]] void IoFailureReport(int code, int api, Place place);
// Ctrl-Break, a break signal or a lost terminal at a key read.
[[noreturn]] void StopOnBreak();

}  // namespace ds
