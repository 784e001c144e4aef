// A program run on a fresh pseudo-terminal, with libvterm playing the
// terminal: everything the program writes lands on an emulated screen that a
// test can read cell by cell, and keys go in as the terminal would send them.
// Single-threaded: output is read only inside the calls below, through poll().
#pragma once
#include <sys/types.h>
#include <termios.h>
#include <vterm_keycodes.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace ds::e2e {

using Millis = std::chrono::milliseconds;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct CellColor {
    bool isDefault = false;  // no colour was ever set for this cell
    bool indexed = false;    // a palette entry: `index` 0..255
    int index = -1;
    Rgb rgb;                 // what the terminal would paint, palette resolved
};

struct Cell {
    char32_t ch = U' ';  // first code point of the cell; a blank reads as ' '
    CellColor fg, bg;
    bool bold = false, blink = false, reverse = false, underline = false;
};

struct ExitStatus {
    bool exited = false;  // normal exit: `code` holds the status
    int code = -1;
    int signal = 0;       // killed by this signal when !exited
};

struct LaunchOptions {
    std::string program;
    std::vector<std::string> args;            // argv[1..]
    std::string term = "xterm-256color";
    std::string locale = "C.UTF-8";           // LANG and LC_ALL
    std::string cwd;                          // empty: the test's own
    // Added to a small clean environment (PATH, HOME, TERM, LANG, LC_ALL);
    // an empty value removes the variable.
    std::map<std::string, std::string> env;
};

class PtyTerminal {
  public:
    // `utf8`: how the emulated terminal decodes bytes; false for a
    // single-byte (C locale) terminal.
    explicit PtyTerminal(int rows = 25, int cols = 80, bool utf8 = true);
    ~PtyTerminal();  // kills and reaps a child still running
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // Puts bytes on the emulated screen as if written before the program
    // started (a shell's earlier output, say).
    void Feed(std::string_view bytes);

    // Starts the program on the slave side as its controlling terminal.
    // Throws std::runtime_error when it cannot be started.
    void Start(const LaunchOptions& options);
    pid_t pid() const { return pid_; }

    // Writes bytes to the program, as typed.
    void Send(std::string_view bytes);
    // Sends a key or a character as the terminal itself encodes it: the
    // keypad and cursor keys in whichever mode the program set, Alt as ESC
    // and the key.
    void SendKey(VTermKey key, VTermModifier mod = VTERM_MOD_NONE) { Send(KeyBytes(key, mod)); }
    void SendChar(uint32_t c, VTermModifier mod = VTERM_MOD_NONE) { Send(CharBytes(c, mod)); }
    std::string KeyBytes(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
    std::string CharBytes(uint32_t c, VTermModifier mod = VTERM_MOD_NONE);
    // What the terminal would send at the start of a paste and on gaining
    // focus: empty unless bracketed paste or focus reports are on.
    std::string PasteStartBytes();
    std::string FocusInBytes();
    // Mouse reporting as the program left it: 0 off, else the mode.
    int MouseMode() const { return mouseMode_; }
    // Be a terminal whose alternate screen is off (GNU screen's default):
    // the requests to switch are ignored altogether. Before Start.
    void WithoutAltScreen() { noAltScreen_ = true; }

    // Reads output until `done()` holds or `timeout` passes; true if it holds.
    bool WaitFor(const std::function<bool()>& done, Millis timeout);
    bool WaitForText(std::string_view utf8, Millis timeout);  // anywhere on screen
    bool WaitForRow(int row, std::string_view utf8, Millis timeout);
    // Reads output until none has come for `quiet`; false if `timeout` passed first.
    bool WaitQuiet(Millis quiet, Millis timeout);
    // Reads whatever output is already waiting, without blocking.
    void Pump();

    // Screen, 1-based like the program's own coordinates.
    Cell At(int column, int row) const;
    std::string Row(int row) const;     // UTF-8, trailing blanks dropped
    std::string Screen() const;         // all rows joined with '\n'
    bool Contains(std::string_view utf8) const;
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int CursorColumn() const;
    int CursorRow() const;
    bool AltScreen() const { return altScreen_; }
    bool CursorVisible() const { return cursorVisible_; }
    int Bells() const { return bells_; }

    // Traffic: every byte the program wrote, in order.
    const std::string& Transcript() const { return transcript_; }
    uint64_t Mark() const { return transcript_.size(); }
    uint64_t BytesSince(uint64_t mark) const { return transcript_.size() - mark; }

    // Waits for the program to end, reading its output meanwhile.
    std::optional<ExitStatus> WaitExit(Millis timeout);
    bool Running() const { return pid_ > 0 && !status_; }
    // Changes the window's size, as a user dragging its corner: the emulated
    // screen and the pty's size, which signals SIGWINCH to the program.
    void Resize(int rows, int cols);
    // Closes the master side: the terminal hangs up under the program.
    void CloseMaster();
    // The pty's modes, as the program left them (valid while the master is open).
    bool Termios(::termios& out) const;

  private:
    bool ReadSome(int timeoutMs);  // false when nothing came
    void Absorb(const char* data, size_t n);
    void ToScreen(const char* data, size_t n);
    void Reap(bool block);
    std::string Captured(const std::function<void()>& act);

    int rows_, cols_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    int pidfd_ = -1;  // readable when the child ends; -1 on old kernels
    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
    bool eof_ = false;
    bool altScreen_ = false;
    bool cursorVisible_ = true;
    bool noAltScreen_ = false;
    int mouseMode_ = 0;
    int bells_ = 0;
    std::string transcript_;
    std::string replies_;  // the terminal's answers to queries, not yet sent
    // Parser state of the REP expansion (see ToScreen).
    int seqState_ = 0;
    std::string seq_;
    std::string lastGraphic_;
    friend struct VTermCallbacks;
};

// A string capability of a terminfo entry (kcuu1, kf1, smcup...); empty when
// the entry lacks it. Throws when the entry itself is missing.
std::string Terminfo(const std::string& term, const char* capname);
int TerminfoNumber(const std::string& term, const char* capname);  // -1 when absent
bool HaveTerminfo(const std::string& term);

// Decodes a UTF-8 string to code points (for comparisons with cells).
std::u32string Utf32(std::string_view utf8);

}  // namespace ds::e2e
