// The host on a real POSIX terminal, through ncursesw: presents the screen
// model, turns what curses decodes into the DOS key stream, turns SIGINT,
// SIGTERM and SIGHUP into a break at the next key wait, lends the terminal
// to a child, and always gives it back as it was.
#pragma once
#include "platform/hosts/posix/terminal_maps.h"
#include "platform/runtime/host.h"

namespace ds {

class TerminalHost final : public Host {
  public:
    // Takes the terminal. When standard input or output is not one, or
    // curses cannot drive it, says so in one line on stderr and exits 1.
    void Start(const char* programName);

    void Present(ScreenModel& s) override;
    int ReadKeyByte() override;
    bool KeyByteWaiting() override { return queueLen_ > 0; }
    void SuspendTerminal() override;
    void ResumeTerminal() override;
    [[noreturn]] void Exit(int status, const char* message, MessageStream stream) override;

  private:
    void SetUpColors();
    void DrawRow(const ScreenModel& s, int row);
    void Redraw();
    void Queue(term::DosKey k);
    // One curses event; false when nothing was waiting.
    bool TakeEvent();

    ScreenModel* last_ = nullptr;  // the model presented last, for a resize
    bool utf8_ = false;
    bool colors_ = false;
    bool fullRedraw_ = true;
    bool hungUp_ = false;
    term::PairPlan plan_{};
    uint8_t queue_[8] = {};
    int queueHead_ = 0, queueLen_ = 0;
};

}  // namespace ds
