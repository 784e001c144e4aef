// The host on a real POSIX terminal, through ncursesw: presents the screen
// model, turns what curses decodes into the DOS key stream, turns SIGINT,
// SIGTERM and SIGHUP into a break at the next key wait, lends the terminal
// to a child, and always gives it back as it was.
#pragma once
#include "hosts/posix/terminal_maps.h"
#include "hosts/posix/wire.h"
#include "runtime/host.h"
#include "runtime/key_queue.h"

namespace ds {

class TerminalHost final : public Host {
  public:
    // Takes the terminal. When standard input or output is not one, or
    // curses cannot drive it, says so in one line on stderr: false.
    bool Start(const char* programName) override;

    void Present(const Frame& f) override;
    int ReadKeyByte() override;
    bool KeyByteWaiting() override { return !queue_.Empty(); }
    void TypingLine(bool on) override { typingLine_ = on; }
    void SuspendTerminal() override;
    void ResumeTerminal() override;
    [[noreturn]] void Exit(int status, const char* message, MessageStream stream, const char* note) override;

  private:
    void SetUpColors();
    // Model row `row` on the window's row `y`, from model column `left` on.
    void DrawRow(const ScreenModel& s, int row, int y, int left);
    // The wire's cells of that row, from column `left`; their number.
    int CellsOf(const ScreenModel& s, int row, int left, term::WireCell* cells) const;
    void DrawNotice();
    void CursesClear();
    // The last frame again, with nothing new in it.
    void PresentAgain();
    void Redraw();
    void Queue(term::DosKey k);
    void LearnKeys();
    // The window changed size: curses and the screen follow.
    void Resize();
    void RefusedPaste();
    // The terminal in the shell's modes on its normal screen, and back.
    void ReleaseTerminal();
    void TakeTerminalBack();
    void Stop();

    const ScreenModel* last_ = nullptr;  // the model presented last, for a resize
    bool utf8_ = false;
    bool colors_ = false;
    bool fullRedraw_ = true;
    bool cursesStarted_ = false;
    bool cursesCleared_ = false;  // the screen is blank: the next present draws every row
    term::Wire wire_;
    // The part of the screen a smaller window shows: its first row and column.
    bool small_ = false;
    int viewTop_ = 0, viewLeft_ = 0;
    bool hungUp_ = false;
    term::PairPlan plan_{};
    KeyQueue<8> queue_;
    // The terminal's bytes, read here rather than by curses, and what they mean.
    term::KeyDecoder decoder_;
    uint8_t input_[256] = {};
    int inputLen_ = 0, inputPos_ = 0;
    int escDelayMs_ = 100;
    static constexpr int kPasteLostMs = 2000;
    bool typingLine_ = false;
};

}  // namespace ds
