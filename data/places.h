// Fixed place codes for the I/O failure report, one per call site of the
// editor that it does not check itself (the key read's own is the runtime's).
// The numbers never change between runs, so a report can be traced to its
// line of code.
#pragma once
#include "runtime/io.h"

namespace ds::place {

constexpr Place kCountHistory = 0x00020020;   // start-up counts HISTORY.DAT
constexpr Place kEditWrite = 0x00030030;      // the field editor writes the record
constexpr Place kJumpSeek = 0x00040040;
constexpr Place kJumpRead = 0x00040048;
constexpr Place kInsertCount = 0x00050050;
constexpr Place kInsertSeek = 0x00050054;
constexpr Place kInsertRead = 0x00050058;
constexpr Place kInsertWrite = 0x0005005C;
constexpr Place kDeleteCount = 0x00060060;
constexpr Place kDeleteRead = 0x00060068;
constexpr Place kDeleteWrite = 0x0006006C;
constexpr Place kDeleteTruncate = 0x00060070;
constexpr Place kShellCount = 0x00070070;
constexpr Place kHelpRead = 0x00080080;
constexpr Place kHelpClose = 0x00080088;
constexpr Place kEndClose = 0x00090090;
constexpr Place kStartFinish = 0x000A00A0;  // start-up finishes a move left behind

}  // namespace ds::place
