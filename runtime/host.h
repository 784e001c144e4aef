// The seam between the program and the terminal it runs on. A host draws
// what the runtime tells it changed, delivers keys in the DOS keyboard's form,
// hands the terminal to a child and back, and ends the run: it translates,
// and keeps no account of the screen. One implementation per host lives under
// hosts/; tests install a scripted one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "os/dos.h"
#include "runtime/screen_model.h"

namespace ds {

// Not key bytes: what a key read may report instead.
constexpr int kKeyBreak = -2;   // Ctrl-Break (SIGINT, SIGTERM, SIGHUP and the like)
constexpr int kKeyHangup = -3;  // the terminal is gone

enum class MessageStream { Stdout, Stderr };

// What one present hands the host: what changed since the one before.
struct Frame {
    const ScreenModel& screen;
    uint32_t rows;         // bit r: row r+1 to draw
    uint32_t beeps;        // to sound, after the rows
    int cursorX, cursorY;  // 1-based screen position
};
constexpr uint32_t kAllRows = (1u << kRows) - 1;

struct Host {
    // Takes the terminal for the run. False, once it has said why on
    // stderr, when there is none it can drive.
    virtual bool Start(const char* programName) = 0;
    // The colours the screen starts in.
    virtual uint8_t StartAttribute() const { return Attribute(kLightGray, kBlack); }
    // The program is about to wait: draw the frame's rows, sound its beeps,
    // place the cursor. A host that has lost the picture (a resize, a child)
    // draws every row.
    virtual void Present(const Frame& f) = 0;
    // Blocks. A byte of the DOS key stream: an ordinary key as its character,
    // an extended key as 0 then its scan code on the next call; or kKeyBreak,
    // kKeyHangup.
    virtual int ReadKeyByte() = 0;
    // The next key byte is already at hand (the scan code of an extended
    // key, say), so the read would not wait: no present is needed before it.
    virtual bool KeyByteWaiting() { return false; }
    // Keys go into a typed line (true) or are read one by one (false). A host
    // that cannot tell Alt with a key from Esc and then that key takes the
    // second reading inside a line, where Esc clears it.
    virtual void TypingLine(bool) {}
    // Hand the terminal to a child in its normal mode, and take it back; the
    // next Present then draws every row.
    virtual void SuspendTerminal() = 0;
    virtual void ResumeTerminal() = 0;
    // Restore the terminal, leave `message` (may be empty) on the given
    // stream, then `note` (may be empty) on standard error, end with
    // `status`. Tests throw instead of exiting.
    [[noreturn]] virtual void Exit(int status, const char* message, MessageStream stream, const char* note) = 0;

  protected:
    ~Host() = default;
};

void InstallHost(Host* h);
Host& CurrentHost();

}  // namespace ds
