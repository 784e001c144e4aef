/*
 * Runs one program on a pseudo-terminal and keeps a libvterm screen of what it draws. Start forks
 * the program; from then on the output is read by ReadSome, goes through Absorb into the
 * transcript and through ToScreen into libvterm, and libvterm's answers go back through Send.
 * Nothing runs in the background: the screen moves on only while a wait, a Pump or a stalled Send
 * is reading. `eof_` records that the pty gives no more output and `status_` that the child has
 * been reaped, and the waits use both to know when to stop.
 */
#include "e2e/pty_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "runtime/cp437.h"

namespace ds::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, cut downwards: with 0.6 ms left this gives 0, which the waits take as
// expired. It is never negative, since poll would take a negative timeout as waiting for ever.
int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// A descriptor that poll reports readable once the process ends, so one poll can wait for output
// and exit together. It is -1 when the kernel or the headers lack the call; users test for >= 0
// and fall back on the terminal's hangup or on short sleeps.
int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

}  // namespace

// libvterm's C callbacks, with access to the terminal's private state.
struct VTermCallbacks {
    // Answers to the program's queries (cursor position, device attributes)
    // go back to it as the terminal's reply; collected here, sent after the
    // input that asked for them has been parsed.
    static void Output(const char* s, size_t len, void* user) {
        static_cast<std::string*>(user)->append(s, len);
    }
    // Called by libvterm while ToScreen feeds it, so the flags are current as soon as the bytes
    // that change them have been parsed.
    static int TermProp(VTermProp prop, VTermValue* val, void* user) {
        auto* t = static_cast<PtyTerminal*>(user);
        if (prop == VTERM_PROP_ALTSCREEN) t->altScreen_ = val->boolean != 0;
        if (prop == VTERM_PROP_CURSORVISIBLE) t->cursorVisible_ = val->boolean != 0;
        if (prop == VTERM_PROP_MOUSE) t->mouseMode_ = val->number;
        return 1;
    }
    static int Bell(void* user) {
        ++static_cast<PtyTerminal*>(user)->bells_;
        return 1;
    }
};

PtyTerminal::PtyTerminal(int rows, int cols, bool utf8) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    // libvterm keeps this pointer to `replies_`, and `this` below, for as long as `vt_` lives, so
    // the object must stay at one address.
    vterm_output_set_callback(vt_, &VTermCallbacks::Output, &replies_);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm stores the pointer and not a copy, hence the static. The entries left null are
    // callbacks it skips.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c;
        std::memset(&c, 0, sizeof c);
        c.settermprop = &VTermCallbacks::TermProp;
        c.bell = &VTermCallbacks::Bell;
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    // The hard reset comes after the callbacks are set, so the properties it initialises, such as
    // a visible cursor, reach TermProp.
    vterm_screen_reset(screen_, 1);
}

PtyTerminal::~PtyTerminal() {
    // Only a child not yet reaped is killed: once it has been waited for, its pid may belong to
    // another process. The blocking Reap then leaves no zombie behind.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        Reap(true);
    }
    if (master_ >= 0) close(master_);
    if (pidfd_ >= 0) close(pidfd_);
    vterm_free(vt_);
}

// Draws bytes that no program wrote. The transcript is left alone, and libvterm's answers are
// dropped because nobody asked for them; otherwise the next Absorb would send them to the program.
void PtyTerminal::Feed(std::string_view bytes) {
    ToScreen(bytes.data(), bytes.size());
    replies_.clear();
}

// libvterm 0.1.4 gets REP (CSI n b, "repeat the last character") wrong when
// the repeats end one column short of the right margin: it marks the line as
// full, so the next character wraps instead of landing in the last column.
// ncurses uses REP for runs of line-drawing characters, so the box's right
// corner would go astray. A real terminal prints the character n times; the
// stream is given to libvterm with REP spelt out that way.
void PtyTerminal::ToScreen(const char* data, size_t n) {
    // The state, the sequence begun in `seq_` and the last character are members, because a read
    // may end in the middle of a sequence or of a UTF-8 character. A sequence is held back until
    // its final byte shows whether to pass, drop or expand it.
    enum { Ground, Esc, Csi, Str, StrEsc };
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        auto b = static_cast<unsigned char>(data[i]);
        switch (seqState_) {
        case Ground:
            if (b == 0x1B) {
                seq_.assign(1, static_cast<char>(b));
                seqState_ = Esc;
                continue;
            }
            out += static_cast<char>(b);
            if (b >= 0x20 && b < 0x7F) {
                lastGraphic_.assign(1, static_cast<char>(b));
            } else if (b >= 0x80) {
                // In UTF-8 the whole character is gathered, as REP has to repeat all its bytes: E2
                // starts it anew, then 94 and 80 are added, three bytes in all. In an 8-bit set
                // each byte from A0 up is a character by itself, and 80 to 9F are controls that
                // leave the last one as it was.
                bool continuation = (b & 0xC0) == 0x80 && vterm_get_utf8(vt_);
                if (continuation)
                    lastGraphic_ += static_cast<char>(b);
                else if (b >= 0xA0 || vterm_get_utf8(vt_))
                    lastGraphic_.assign(1, static_cast<char>(b));
            }
            continue;
        case Esc:
            seq_ += static_cast<char>(b);
            if (seq_.size() == 2 && b == '[') {
                seqState_ = Csi;
            } else if (seq_.size() == 2 && (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_')) {
                out += seq_;
                seqState_ = Str;
            } else if (b < 0x20 || b > 0x2F) {
                out += seq_;  // intermediates run on until the final byte
                seqState_ = Ground;
            }
            continue;
        case Csi: {
            if (b == 0x1B) {  // an abandoned sequence
                out += seq_;
                seq_.assign(1, static_cast<char>(b));
                seqState_ = Esc;
                continue;
            }
            seq_ += static_cast<char>(b);
            if (b < 0x40 || b > 0x7E) continue;
            seqState_ = Ground;
            // Leaves out ESC and [ in front and the final byte behind: for ESC [ 4 b the size is
            // 4, so one byte is taken, "4".
            std::string_view params(seq_.data() + 2, seq_.size() - 3);
            if (noAltScreen_ && (b == 'h' || b == 'l') &&
                (params == "?1049" || params == "?1047" || params == "?47")) {
                continue;  // no alternate screen to switch to, nor a cursor to keep for it
            }
            bool plain = params.find_first_not_of("0123456789") == std::string_view::npos;
            // Only REP with a plain number, or none, is spelt out, and only when there is a
            // character to repeat. With "-" last, ESC [ 4 b becomes "----"; every other sequence
            // passes unchanged.
            if (b != 'b' || !plain || lastGraphic_.empty()) {
                out += seq_;
                continue;
            }
            // A missing count and a count of 0 both mean one repeat. The upper bound keeps a
            // single sequence from swelling the output: 5000 gives 1000 repeats.
            int count = params.empty() ? 1 : std::atoi(std::string(params).c_str());
            if (count < 1) count = 1;
            if (count > 1000) count = 1000;
            for (int k = 0; k < count; ++k) out += lastGraphic_;
            continue;
        }
        case Str:
            out += static_cast<char>(b);
            if (b == 0x07) seqState_ = Ground;
            if (b == 0x1B) seqState_ = StrEsc;
            continue;
        case StrEsc:
            out += static_cast<char>(b);
            // ESC and a backslash end the string. A second ESC may itself be the start of that
            // pair, so it stays in this state; another byte goes back into the string.
            seqState_ = b == 0x1B ? StrEsc : b == '\\' ? Ground : Str;
            continue;
        }
    }
    vterm_input_write(vt_, out.data(), out.size());
}

// Returns once the program has been executed, or throws with the reason it could not be. A
// terminal takes one successful fork in its life, even when the program then failed to start.
void PtyTerminal::Start(const LaunchOptions& o) {
    if (pid_ > 0) throw std::runtime_error("PtyTerminal runs one program");

    // Everything the child needs is built before fork: it only calls
    // async-signal-safe functions afterwards.
    std::map<std::string, std::string> env;
    env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
    const char* home = getenv("HOME");
    env["HOME"] = home != nullptr ? home : "/tmp";
    for (const char* pass : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TERMINFO", "TERMINFO_DIRS"}) {
        if (const char* v = getenv(pass)) env[pass] = v;
    }
    env["TERM"] = o.term;
    env["LANG"] = o.locale;
    env["LC_ALL"] = o.locale;
    // The caller's entries come last, so they win over the inherited and the default ones. An
    // empty value removes the name altogether: {"ASAN_OPTIONS", ""} leaves the child without one
    // even if the tests run with it.
    for (const auto& [k, v] : o.env) {
        if (v.empty())
            env.erase(k);
        else
            env[k] = v;
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    // Pointers are taken only when `envStrings` is complete: a later push_back could move the
    // strings and leave the pointers dangling. The same holds for `argStrings` and `argv`.
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{o.program};
    argStrings.insert(argStrings.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    // Close-on-exec keeps the program from holding its own master open, which would prevent the
    // hangup when this side closes it. Non-blocking lets ReadSome read until EAGAIN and lets Send
    // notice a full input queue.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    int errPipe[2];
    // This pipe tells a failed start from a good one. A successful execve closes the child's end,
    // so the parent reads 0 bytes; a failure writes errno there first, and the parent reads a
    // whole int.
    if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        close(errPipe[0]);
        // The order matters: only a session leader without a terminal can take one as its
        // controlling terminal, and that is what makes Ctrl-C, hangups and size changes arrive as
        // signals.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2) close(slave);
        // The signal mask and ignored signals survive execve, so the program would otherwise
        // inherit whatever the test runner had set.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGTSTP}) signal(sig, SIG_DFL);
        int err = 0;
        // The directory changes before execve, so a relative `program` is looked up from `cwd`.
        // PATH is not searched for it.
        if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) err = errno;
        if (err == 0) {
            execve(argv[0], argv.data(), envp.data());
            err = errno;
        }
        ssize_t ignored = write(errPipe[1], &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    // The parent must give up both ends: with the slave open the master would never report the end
    // of output, and with the pipe's write end open the read below would never return after a good
    // start.
    close(slave);
    close(errPipe[1]);
    int childErr = 0;
    ssize_t got;
    do {
        got = read(errPipe[0], &childErr, sizeof childErr);
    } while (got < 0 && errno == EINTR);
    close(errPipe[0]);
    if (got == static_cast<ssize_t>(sizeof childErr)) {
        // The child has already left through _exit, so this wait is short. It sets `status_`,
        // which keeps the destructor from killing the pid.
        Reap(true);
        throw std::runtime_error("cannot start " + o.program + ": " + std::strerror(childErr));
    }
    pidfd_ = PidfdOpen(pid_);
}

void PtyTerminal::Absorb(const char* data, size_t n) {
    transcript_.append(data, n);
    ToScreen(data, n);
    // The answers are moved out before sending, because Send may call ReadSome, and so this
    // function again, while the input queue is full; the inner call then doesn't send them a
    // second time.
    if (!replies_.empty() && master_ >= 0) {
        std::string answer;
        answer.swap(replies_);
        Send(answer);
    }
}

// Waits up to `timeoutMs` for output or the child's exit and takes all the output there is. True
// only when bytes were read: a timeout, an interrupted poll and a bare exit all give false, so
// callers look at `eof_`, `status_` and their deadline again.
bool PtyTerminal::ReadSome(int timeoutMs) {
    // After the exit has been collected the pidfd stays readable for good; left in the set, it
    // would make each poll return at once and the waits spin.
    int pidfd = status_ ? -1 : pidfd_;
    pollfd fds[2];
    nfds_t n = 0;
    if (master_ >= 0 && !eof_) fds[n++] = {master_, POLLIN, 0};
    if (pidfd >= 0) fds[n++] = {pidfd, POLLIN, 0};
    if (n == 0) return false;
    int r = poll(fds, n, timeoutMs);
    if (r <= 0) return false;
    bool any = false;
    if (master_ >= 0 && !eof_ && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[65536];
        for (;;) {
            ssize_t got = read(master_, buf, sizeof buf);
            if (got > 0) {
                Absorb(buf, static_cast<size_t>(got));
                any = true;
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EAGAIN) break;
            eof_ = true;  // EIO: no process holds the slave side any more
            break;
        }
    }
    if (pidfd >= 0 && !status_) Reap(false);
    return any;
}

void PtyTerminal::Pump() {
    while (ReadSome(0)) {
    }
}

// The output at hand is drawn before `done` is asked, so the condition is tested at least once
// even with a timeout of 0, and once more on the last screen after the program has gone.
bool PtyTerminal::WaitFor(const std::function<bool()>& done, Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        Pump();
        if (done()) return true;
        int left = RemainingMs(deadline);
        if (left == 0) return false;
        // Nothing more can arrive once the slave side is gone.
        if (eof_ || master_ < 0) return false;
        ReadSome(left);
    }
}

bool PtyTerminal::WaitForText(std::string_view utf8, Millis timeout) {
    return WaitFor([&] { return Contains(utf8); }, timeout);
}

bool PtyTerminal::WaitForRow(int row, std::string_view utf8, Millis timeout) {
    return WaitFor([&] { return Row(row).find(utf8) != std::string::npos; }, timeout);
}

bool PtyTerminal::WaitQuiet(Millis quiet, Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int left = RemainingMs(deadline);
        int q = static_cast<int>(quiet.count());
        // A full quiet span no longer fits before the deadline. With quiet 50 and timeout 200,
        // output at 160 ms leaves 40, so the wait fails there instead of running over.
        if (left < q) return false;
        if (eof_ || master_ < 0) return true;
        auto before = transcript_.size();
        auto quietUntil = Clock::now() + quiet;
        // Silence is measured by the transcript, not by ReadSome's result: waking for the child's
        // exit adds no bytes and doesn't restart the span.
        while (transcript_.size() == before) {
            int wait = RemainingMs(quietUntil);
            if (wait == 0) return true;
            ReadSome(wait);
            if (eof_) return true;
        }
    }
}

// Columns and rows count from 1 here and from 0 in libvterm. A position off the screen gives a
// default Cell, and a cell never written reads as a space.
Cell PtyTerminal::At(int column, int row) const {
    VTermScreenCell c;
    std::memset(&c, 0, sizeof c);
    VTermPos pos{row - 1, column - 1};
    Cell out;
    if (vterm_screen_get_cell(screen_, pos, &c) == 0) return out;
    out.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    auto convert = [&](VTermColor col, uint8_t defaultFlag) {
        CellColor cc;
        cc.isDefault = (col.type & defaultFlag) != 0;
        cc.indexed = VTERM_COLOR_IS_INDEXED(&col);
        if (cc.indexed) cc.index = col.indexed.idx;
        // The conversion overwrites its argument, so it works on a copy; the default flag and the
        // palette index are taken from the colour as the program set it.
        VTermColor rgb = col;
        vterm_screen_convert_color_to_rgb(screen_, &rgb);
        cc.rgb = {rgb.rgb.red, rgb.rgb.green, rgb.rgb.blue};
        return cc;
    };
    out.fg = convert(c.fg, VTERM_COLOR_DEFAULT_FG);
    out.bg = convert(c.bg, VTERM_COLOR_DEFAULT_BG);
    out.bold = c.attrs.bold != 0;
    out.blink = c.attrs.blink != 0;
    out.reverse = c.attrs.reverse != 0;
    out.underline = c.attrs.underline != 0;
    return out;
}

std::string PtyTerminal::Row(int row) const {
    std::string out;
    // The length in bytes up to the last character that isn't blank. Blanks are added as they come
    // and the tail is cut at the end: "ab c" followed by 76 blanks comes back as 4 bytes.
    size_t keep = 0;
    for (int col = 0; col < cols_; ++col) {
        VTermScreenCell c;
        std::memset(&c, 0, sizeof c);
        if (vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &c) == 0) break;
        if (c.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide character
        if (c.chars[0] == 0) {
            out += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) AppendUtf8(out, c.chars[i]);
        if (c.chars[0] != ' ') keep = out.size();  // a written blank is trailing blank too
    }
    out.resize(keep);
    return out;
}

std::string PtyTerminal::Screen() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) {
        if (r > 1) out += '\n';
        out += Row(r);
    }
    return out;
}

// Each row is searched alone and without its trailing blanks, so text that wraps onto the next row
// is not found, nor is text ending in a blank at the end of a row.
bool PtyTerminal::Contains(std::string_view utf8) const {
    for (int r = 1; r <= rows_; ++r)
        if (Row(r).find(utf8) != std::string::npos) return true;
    return false;
}

int PtyTerminal::CursorColumn() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.col + 1;
}

int PtyTerminal::CursorRow() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.row + 1;
}

void PtyTerminal::Send(std::string_view bytes) {
    if (master_ < 0) throw std::runtime_error("the terminal is closed");
    while (!bytes.empty()) {
        ssize_t put = write(master_, bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<size_t>(put));
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN) throw std::runtime_error(std::string("write to pty: ") + std::strerror(errno));
        // The program is not reading; take its output so that it can.
        pollfd p{master_, POLLOUT | POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) throw std::runtime_error("pty input stalled");
        if (p.revents & POLLIN) ReadSome(0);
    }
}

// What libvterm sends the program in answer to `act`, kept apart from
// replies still owed.
std::string PtyTerminal::Captured(const std::function<void()>& act) {
    std::string before;
    before.swap(replies_);
    act();
    std::string out;
    out.swap(replies_);
    replies_.swap(before);
    return out;
}

std::string PtyTerminal::KeyBytes(VTermKey key, VTermModifier mod) {
    return Captured([&] { vterm_keyboard_key(vt_, key, mod); });
}

// Like KeyBytes, this only returns the bytes and sends nothing; they follow the keyboard modes the
// program has set so far.
std::string PtyTerminal::CharBytes(uint32_t c, VTermModifier mod) {
    return Captured([&] { vterm_keyboard_unichar(vt_, c, mod); });
}

std::string PtyTerminal::PasteStartBytes() {
    std::string out = Captured([&] { vterm_keyboard_start_paste(vt_); });
    // The closing bytes are captured too and thrown away; left in `replies_`, they would go to the
    // program with the next answer. The result is empty while the program has not turned bracketed
    // paste on.
    Captured([&] { vterm_keyboard_end_paste(vt_); });
    return out;
}

std::string PtyTerminal::FocusInBytes() {
    return Captured([&] { vterm_state_focus_in(vterm_obtain_state(vt_)); });
}

// The one place that collects the child. Without `block` a running child makes waitpid return 0
// and `status_` stays empty; once set it never changes, so later calls do nothing.
void PtyTerminal::Reap(bool block) {
    if (pid_ <= 0 || status_) return;
    int st = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &st, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != pid_) return;
    ExitStatus s;
    if (WIFEXITED(st)) {
        s.exited = true;
        s.code = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
        s.signal = WTERMSIG(st);
    }
    status_ = s;
}

// Gives nullopt when the time is up, and the child then runs on. The exit is checked before the
// clock, so a child already ended is reported even with a timeout of 0.
std::optional<ExitStatus> PtyTerminal::WaitExit(Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        Reap(false);
        if (status_) {
            Pump();  // what it wrote last is still in the pty
            return status_;
        }
        int left = RemainingMs(deadline);
        if (left == 0) return std::nullopt;
        if (master_ >= 0 && !eof_) {
            // Output has to be read during the wait too: a program that fills the pty would block
            // in its write and never reach its exit.
            ReadSome(left);
        } else if (pidfd_ >= 0) {
            pollfd p{pidfd_, POLLIN, 0};
            poll(&p, 1, left);
        } else {
            // No pidfd on this kernel: poll the child in short steps.
            poll(nullptr, 0, left < 5 ? left : 5);
        }
    }
}

// Plays the terminal going away: the program gets a hangup. Setting `eof_` ends the screen waits,
// WaitExit goes on with the pidfd or short sleeps, and Send throws from here on.
void PtyTerminal::CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
    eof_ = true;
}

void PtyTerminal::Resize(int rows, int cols) {
    Pump();  // what was written for the old size lands on the old size
    rows_ = rows;
    cols_ = cols;
    // The emulator changes size before the kernel is told, because the ioctl signals the program,
    // and its redraw must land on the new size.
    vterm_set_size(vt_, rows, cols);
    if (master_ < 0) return;
    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (ioctl(master_, TIOCSWINSZ, &ws) != 0) throw std::runtime_error("TIOCSWINSZ failed");
}

// On Linux the master reports the settings of the slave, so these are the modes the program has
// set or left behind.
bool PtyTerminal::Termios(::termios& out) const { return master_ >= 0 && tcgetattr(master_, &out) == 0; }

std::u32string Utf32(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length and the top bits, and each following byte adds six: E2 94
        // 80 starts with 2, becomes 0x94 and then 0x2500. The input is taken to be valid UTF-8; a
        // character cut off at the end yields the bits read so far.
        int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < len && i + static_cast<size_t>(k) < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
        out += c;
        i += static_cast<size_t>(len);
    }
    return out;
}

}  // namespace ds::e2e
