// The host on a Win32 console: the screen model written as cells with their
// attributes into a screen buffer of its own, keys from console input
// records, Ctrl-C and Ctrl-Break from the console's control handler.
#pragma once
#include <windows.h>

#include <cstdint>

#include "os/dos.h"
#include "runtime/host.h"
#include "runtime/key_queue.h"

namespace ds {

// The console control handler Open installs: Ctrl-C and Ctrl-Break are kept
// for the next key read, ignored while a child runs.
BOOL WINAPI ConsoleControlHandler(DWORD event);

class ConsoleHost final : public Host {
  public:
    // Takes the console: code page 437, an 80-by-25 buffer, raw key input.
    // With ctrlCIsKey, Ctrl-C reaches the program as the key 3; otherwise it
    // comes as a signal and is reported as 3 all the same. False when the
    // process has no console.
    bool Open(bool ctrlCIsKey);
    // Open in the active profile's way; says so on stderr when there is no console.
    bool Start(const char* programName) override;
    // Gives back everything Open changed.
    void Restore();
    // The attribute of the cell under the cursor when Open was called.
    uint8_t StartAttribute() const override { return startAttr_; }
    HANDLE ScreenBuffer() const { return screen_; }
    HANDLE Input() const { return in_; }

    void Present(const Frame& f) override;
    int ReadKeyByte() override;
    bool KeyByteWaiting() override { return !queue_.Empty(); }
    void SuspendTerminal() override;
    void ResumeTerminal() override;
    [[noreturn]] void Exit(int status, const char* message, MessageStream stream, const char* note) override;

  private:
    void TakeConsole();

    HANDLE in_ = INVALID_HANDLE_VALUE;
    HANDLE out_ = INVALID_HANDLE_VALUE;     // the console's buffer as we found it
    HANDLE screen_ = INVALID_HANDLE_VALUE;  // ours for the run
    bool open_ = false;
    bool ctrlCIsKey_ = true;
    bool redrawAll_ = true;
    DWORD inMode0_ = 0, outMode0_ = 0;
    UINT cp0_ = 0, outCp0_ = 0;
    CONSOLE_SCREEN_BUFFER_INFO info0_{};
    uint8_t startAttr_ = Attribute(kLightGray, kBlack);
    KeyQueue<256> queue_;
};

}  // namespace ds
