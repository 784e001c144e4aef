// The seam between the program and the terminal it runs on. A host presents
// the screen model, delivers keys in the DOS keyboard's form, hands the
// terminal to a child and back, and ends the run. One implementation per
// host lives under platform/; tests install a scripted one.
#pragma once
#include "platform/runtime/screen_model.h"

namespace ds {

// Not key bytes: what a key read may report instead.
constexpr int kKeyBreak = -2;   // Ctrl-Break (SIGINT, SIGTERM, SIGHUP and the like)
constexpr int kKeyHangup = -3;  // the terminal is gone

enum class MessageStream { Stdout, Stderr };

struct Host {
    // The program is about to wait: send what changed, sound pending beeps,
    // place the cursor.
    virtual void Present(ScreenModel& s) = 0;
    // Blocks. A byte of the DOS key stream: an ordinary key as its character,
    // an extended key as 0 then its scan code on the next call; or kKeyBreak,
    // kKeyHangup.
    virtual int ReadKeyByte() = 0;
    // The next key byte is already at hand (the scan code of an extended
    // key, say), so the read would not wait: no present is needed before it.
    virtual bool KeyByteWaiting() { return false; }
    // Hand the terminal to a child in its normal mode, and take it back; the
    // next Present then redraws everything.
    virtual void SuspendTerminal() = 0;
    virtual void ResumeTerminal() = 0;
    // Restore the terminal, leave `message` (may be empty) on the given
    // stream, end with `status`. Tests throw instead of exiting.
    [[noreturn]] virtual void Exit(int status, const char* message, MessageStream stream) = 0;

  protected:
    ~Host() = default;
};

void InstallHost(Host* h);
Host& CurrentHost();

}  // namespace ds
