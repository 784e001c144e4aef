// Win32 error codes as the DOS codes the program reports.
#pragma once

namespace ds {

// `fallback` for codes DOS has no better name for.
int DosErrorFromWin32(unsigned long win32Error, int fallback);

}  // namespace ds
