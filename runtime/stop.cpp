/*
 * Collects what a run must close and say at its end, then hands it to the host. Open handles sit
 * in a fixed table and message text in static buffers, both filled while the program runs.
 * StopOnBreak and IoFailureReport put their text on the screen, store it as the leave message and
 * end in Halt, which closes the files and calls the host's Exit.
 */
#include "runtime/stop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/console.h"
#include "runtime/host.h"
#include "runtime/profile.h"

namespace ds {

// The exit status of a DOS program ended by Ctrl-Break.
constexpr int kBreakStatus = 255;

constexpr int kMaxOpen = 8;
static OsHandle g_open[kMaxOpen] = {kNoHandle, kNoHandle, kNoHandle, kNoHandle,
                                    kNoHandle, kNoHandle, kNoHandle, kNoHandle};

void TrackOpenFile(OsHandle h) {
    for (auto& slot : g_open)
        if (slot == kNoHandle) {
            slot = h;
            return;
        }
}

void UntrackOpenFile(OsHandle h) {
    for (auto& slot : g_open)
        if (slot == h) slot = kNoHandle;
}

void CloseAllFiles() {
    for (auto& slot : g_open)
        if (slot != kNoHandle) {
            int api = 0;
            OsClose(slot, &api);
            // Emptying the slot keeps a second call from closing the same handle again.
            slot = kNoHandle;
        }
}

static char g_leave[2048];
static size_t g_leaveLen = 0;
static bool g_leaveStdout = false;

void LeaveMessage(const char* text) {
    size_t n = std::strlen(text);
    // Text past the buffer's end is cut, with one byte kept for the terminator: with 2040 bytes
    // held there is room for 7, so a 10-character text loses its last 3.
    if (n > sizeof g_leave - 1 - g_leaveLen) n = sizeof g_leave - 1 - g_leaveLen;
    std::memcpy(g_leave + g_leaveLen, text, n);
    g_leaveLen += n;
    g_leave[g_leaveLen] = 0;
}

void SetLeaveStream(bool toStdout) { g_leaveStdout = toStdout; }

static char g_note[320];

void LeaveNote(const char* line) { std::snprintf(g_note, sizeof g_note, "%s", line); }

void ResetLeaveMessage() {
    g_leaveLen = 0;
    g_leave[0] = 0;
    g_leaveStdout = false;
    g_note[0] = 0;
}

void Halt(int status) {
    CloseAllFiles();
    // After an earlier Halt the length is 0 but the old text is still in the buffer, so the
    // terminator is set again here.
    g_leave[g_leaveLen] = 0;
    static char copy[sizeof g_leave];
    std::memcpy(copy, g_leave, g_leaveLen + 1);
    const bool toStdout = g_leaveStdout;
    static char note[sizeof g_note];
    std::memcpy(note, g_note, sizeof note);
    // Reset for the next run inside one test process.
    g_leaveLen = 0;
    g_leaveStdout = false;
    g_note[0] = 0;
    CurrentHost().Exit(status, copy, toStdout ? MessageStream::Stdout : MessageStream::Stderr, note);
    std::abort();  // a host's Exit never comes back
}

void IoFailureReport(int code, int api, Place place) {
    char line[128];
    if (ActiveProfile().report == ReportFormat::Dos) {
        // The place splits into two 16-bit halves: 0x00010010 prints as 0001:0010.
        std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", code,
                      static_cast<unsigned>(place >> 16), static_cast<unsigned>(place & 0xFFFF));
    } else if (code == kErrCtrlC || code == kErrCtrlBreak) {
        std::snprintf(line, sizeof line, "RunError #%d at %08X\r\n", code, static_cast<unsigned>(place));
    } else {
        std::snprintf(line, sizeof line, "I/O error: status = %d  API code = %d\r\nRunError #%d at %08X\r\n",
                      code, api, code, static_cast<unsigned>(place));
    }
    WriteText(line);
    char plain[128];
    size_t j = 0;
    // The screen text ends its rows with CR LF; the leave message takes LF alone.
    for (size_t i = 0; line[i] && j + 1 < sizeof plain; ++i)
        if (line[i] != '\r') plain[j++] = line[i];
    plain[j] = 0;
    LeaveMessage(plain);
    PresentScreen();
    Halt(code);
}

void StopOnBreak() {
    if (ActiveProfile().report == ReportFormat::Dos) {
        WriteText("^C\r\n");
        LeaveMessage("^C\n");
        PresentScreen();
        Halt(kBreakStatus);
    }
    // No API call failed here, so api is 0 and the report's Ctrl-Break branch leaves it out.
    IoFailureReport(kErrCtrlBreak, 0, place::kKeyRead);
}

}  // namespace ds
