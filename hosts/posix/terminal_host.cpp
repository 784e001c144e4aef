#include "hosts/posix/terminal_host.h"

#include <curses.h>
#include <term.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace ds {

using term::Capability;

namespace {

volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_stop = 0;       // SIGTSTP: stop at the next key wait
volatile sig_atomic_t g_continued = 0;  // SIGCONT: the screen may hold anything
int g_pipe[2] = {-1, -1};
bool g_cursesActive = false;
struct sigaction g_savedInt, g_savedQuit, g_savedTstp;

// What a signal that ends the process leaves the terminal with: the bytes of
// the ordinary end, taken down at start-up, so that the handler needs nothing
// but write and tcsetattr.
char g_resetBytes[512];
bool g_takingDown = false;
size_t g_resetLen = 0;
termios g_shellModes;
bool g_haveShellModes = false;
volatile sig_atomic_t g_terminalOurs = 0;  // raw, on the program's screen
alignas(16) char g_signalStack[64 * 1024];  // a stack overflow still gets its handler

void OnFatalSignal(int sig) {
    if (g_terminalOurs) {
        g_terminalOurs = 0;
        for (size_t done = 0; done < g_resetLen;) {
            ssize_t w = write(STDOUT_FILENO, g_resetBytes + done, g_resetLen - done);
            if (w > 0) done += static_cast<size_t>(w);
            else if (w < 0 && errno == EINTR) continue;
            else break;
        }
        if (g_haveShellModes) tcsetattr(STDIN_FILENO, TCSANOW, &g_shellModes);
    }
    // The handler is gone (SA_RESETHAND): the system ends the process as it
    // would have, with its status and its core dump.
    raise(sig);
}

// Every signal whose default ends the process, but those the program gives a
// meaning (SIGINT, SIGTERM, SIGHUP) or ignores (SIGPIPE, SIGXFSZ). One that
// was ignored when the program started stays ignored.
void CatchFatalSignals() {
    stack_t st;
    std::memset(&st, 0, sizeof st);
    st.ss_sp = g_signalStack;
    st.ss_size = sizeof g_signalStack;
    sigaltstack(&st, nullptr);
    int fatal[] = {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM,
#ifdef SIGSTKFLT
                   SIGSTKFLT,
#endif
#ifdef SIGPWR
                   SIGPWR,
#endif
                   SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS};
    auto catchOne = [](int sig) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = OnFatalSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
        sigaction(sig, &sa, nullptr);
    };
    for (int sig : fatal) catchOne(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catchOne(sig);
}

void OnBreakSignal(int) {
    int saved = errno;
    g_break = 1;
    char b = 1;
    if (write(g_pipe[1], &b, 1) < 0) {
        // The pipe is full: a wake-up is already waiting.
    }
    errno = saved;
}

void OnStopSignal(int) {
    int saved = errno;
    g_stop = 1;
    char b = 1;
    if (write(g_pipe[1], &b, 1) < 0) {
        // The pipe is full: a wake-up is already waiting.
    }
    errno = saved;
}

void OnContinueSignal(int) {
    int saved = errno;
    g_continued = 1;
    char b = 1;
    if (write(g_pipe[1], &b, 1) < 0) {
        // The pipe is full: a wake-up is already waiting.
    }
    errno = saved;
}

void OnResizeSignal(int) {
    int saved = errno;
    g_resized = 1;
    char b = 1;
    if (write(g_pipe[1], &b, 1) < 0) {
        // The pipe is full: a wake-up is already waiting.
    }
    errno = saved;
}

// How long an ESC waits for the rest of a sequence: ESCDELAY milliseconds,
// as for other curses programs, or long enough for a slow remote link.
int EscapeDelay() {
    const char* v = std::getenv("ESCDELAY");
    if (v == nullptr || *v == 0) return 100;
    long ms = 0;
    for (const char* p = v; *p; ++p) {
        if (*p < '0' || *p > '9' || ms > 60000) return 100;
        ms = ms * 10 + (*p - '0');
    }
    return ms > 60000 ? 60000 : static_cast<int>(ms);
}

int PutToStdout(int c) {
    if (!g_takingDown) return std::fputc(c, stdout);
    if (g_resetLen < sizeof g_resetBytes) g_resetBytes[g_resetLen++] = static_cast<char>(c);
    return c;
}

void Put(const char* s) {
    if (s != nullptr) tputs(s, 1, PutToStdout);
}

bool EcmaTerminal() {
    const char* cup = Capability("cup");
    return cup != nullptr && cup[0] == '\033' && cup[1] == '[';
}

// Bracketed paste, by the entry's strings where it has them, else by the
// private mode, which a terminal taking ECMA-48 sequences ignores when it
// does not know it (a multiplexer may know it under another TERM).
void PutPasteMode(bool on) {
    if (const char* s = Capability(on ? "BE" : "BD")) Put(s);
    else if (EcmaTerminal()) Put(on ? "\033[?2004h" : "\033[?2004l");
}

// The modes the program relies on, as a child may have left them: mouse
// reporting, bracketed paste and focus reports off, autowrap on. Terminfo's
// strings where the entry has them, else the private modes, which a
// terminal taking ECMA-48 sequences ignores when it does not know them.
void PutModeResets() {
    const bool ecma = EcmaTerminal();
    if (const char* xm = Capability("XM")) Put(tiparm(xm, 0));
    if (ecma) Put("\033[?1000l\033[?1002l\033[?1003l\033[?1005l\033[?1006l\033[?1015l");
    if (tigetflag("am") > 0) {
        if (const char* smam = Capability("smam")) Put(smam);
        else if (ecma) Put("\033[?7h");
    }
    PutPasteMode(false);
    if (const char* fd = Capability("fd")) Put(fd);
    else if (ecma) Put("\033[?1004l");
}

void PutEnd() {
    Put(Capability("sgr0"));
    if (has_colors()) Put(Capability("op"));
    Put(Capability("clear"));
    PutModeResets();
    Put(Capability("rmkx"));
    Put(Capability("cnorm"));
    Put(Capability("rmcup"));
}

// Whatever path ends the process, the terminal goes back to its own modes.
// The screen is cleared in the terminal's own colours before the normal
// screen comes back: a terminal without a second screen is left so, the
// cursor at the top, where the program's last message then goes.
void RestoreAtExit() {
    if (!g_cursesActive) return;
    g_cursesActive = false;
    g_terminalOurs = 0;
    PutEnd();
    std::fflush(stdout);
    reset_shell_mode();
}

void Catch(int sig, void (*handler)(int)) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

// Sequences common terminals send whatever TERM claims (a multiplexer or a
// TERM copied from another machine); taken only where terminfo left them free.
struct CommonKey {
    const char* s;
    int key;
};
const CommonKey kCommonKeys[] = {
        {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},   {"\033[C", KEY_RIGHT},  {"\033[D", KEY_LEFT},
        {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},   {"\033OC", KEY_RIGHT},  {"\033OD", KEY_LEFT},
        {"\033[H", KEY_HOME},   {"\033[F", KEY_END},    {"\033OH", KEY_HOME},   {"\033OF", KEY_END},
        {"\033[1~", KEY_HOME},  {"\033[4~", KEY_END},   {"\033[7~", KEY_HOME},  {"\033[8~", KEY_END},
        {"\033[2~", KEY_IC},    {"\033[3~", KEY_DC},    {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
        {"\033OP", KEY_F(1)},   {"\033OQ", KEY_F(2)},   {"\033OR", KEY_F(3)},   {"\033OS", KEY_F(4)},
        {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)}, {"\033[14~", KEY_F(4)},
        {"\033[[A", KEY_F(1)},  {"\033[[B", KEY_F(2)},  {"\033[[C", KEY_F(3)},  {"\033[[D", KEY_F(4)},
        {"\033[[E", KEY_F(5)},  {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)}, {"\033[18~", KEY_F(7)},
        {"\033[19~", KEY_F(8)}, {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)}, {"\033[23~", KEY_F(11)},
        {"\033[24~", KEY_F(12)}, {"\033OM", KEY_ENTER},
};

}  // namespace

bool TerminalHost::Start(const char* programName) {
    const char* name = std::strrchr(programName, '/');
    name = name ? name + 1 : programName;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "%s: standard input and output must be a terminal\n", name);
        return false;
    }
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "%s: cannot set up signal handling: %s\n", name, std::strerror(errno));
        return false;
    }
    // Before curses starts, so that it leaves these signals to us.
    Catch(SIGINT, OnBreakSignal);
    Catch(SIGTERM, OnBreakSignal);
    Catch(SIGHUP, OnBreakSignal);
    Catch(SIGWINCH, OnResizeSignal);
    // A stop (kill -TSTP; Ctrl-Z is an ordinary key here) gives the terminal
    // back first, and a continue draws the screen again; curses, which would
    // stop at once and come back to a blank screen, leaves them to us.
    Catch(SIGTSTP, OnStopSignal);
    Catch(SIGCONT, OnContinueSignal);
    // A write past a file-size limit or into a closed pipe must fail and be
    // reported, not end the process.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);

    std::setlocale(LC_ALL, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    g_haveShellModes = tcgetattr(STDIN_FILENO, &g_shellModes) == 0;
    // A terminal that cannot place the cursor or clear the screen (a printing
    // or "dumb" one) cannot show the screens at all.
    int setupError = 0;
    bool usable = setupterm(nullptr, STDOUT_FILENO, &setupError) == OK && Capability("cup") != nullptr &&
                  Capability("clear") != nullptr;
    if (cur_term != nullptr) del_curterm(cur_term);
    if (!usable || newterm(nullptr, stdout, stdin) == nullptr) {
        const char* t = std::getenv("TERM");
        std::fprintf(stderr, "%s: cannot drive terminal type \"%s\"\n", name, t ? t : "");
        return false;
    }
    g_cursesActive = true;
    std::atexit(RestoreAtExit);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // Application keypad mode, which the terminfo key strings are written for.
    keypad(stdscr, TRUE);
    // Every update is finished before the next key is read.
    typeahead(-1);
    escDelayMs_ = EscapeDelay();
    LearnKeys();
    curs_set(1);
    SetUpColors();
    // A terminal of direct colour takes RGB values, not palette numbers.
    wire_.Start(utf8_, colors_ ? &plan_ : nullptr, tigetflag("RGB") > 0 || COLORS >= 0x1000000);
    wire_.SetSize(LINES, COLS);
    g_takingDown = true;
    PutEnd();
    g_takingDown = false;
    CatchFatalSignals();
    g_terminalOurs = 1;
    return true;
}

void TerminalHost::SetUpColors() {
    // NO_COLOR set and not empty: drawn as on a terminal without colours.
    if (const char* no = std::getenv("NO_COLOR"); no != nullptr && *no != 0) return;
    if (!has_colors() || start_color() == ERR) return;
    term::PlanPairs(COLORS, COLOR_PAIRS, &plan_);
    // curses clears the screen in the terminal's own colours.
    use_default_colors();
    colors_ = true;
}

void TerminalHost::DrawRow(const ScreenModel& s, int row, int y, int left) {
    static term::WireCell cells[kCols];
    wire_.PutRow(y, cells, CellsOf(s, row, left, cells));
}

int TerminalHost::CellsOf(const ScreenModel& s, int row, int left, term::WireCell* cells) const {
    const int n = COLS < kCols - left ? COLS : kCols - left;
    const Cell* from = s.cells[row] + left;
    for (int x = 0; x < n; ++x) {
        const int fg = Foreground(from[x].attr), bg = Background(from[x].attr);
        term::WireCell& c = cells[x];
        c.ch = from[x].ch;
        c.attrs = Blinking(from[x].attr) ? term::kAttrBlink : 0;
        c.pair = term::kDefaultColors;
        if (colors_) {
            const short pair = plan_.pair[fg][bg];
            // Pair 0 is the terminal's own colours unless the plan made it grey on black.
            if (pair != 0 || plan_.pairZeroGrey) c.pair = pair;
            if (plan_.bold[fg]) c.attrs |= term::kAttrBold;
        } else {
            if (fg >= 8) c.attrs |= term::kAttrBold;
            if (bg != 0 && bg != (fg & 7)) c.attrs |= term::kAttrReverse;
            // The screens are blue, shown in reverse video: a background of
            // another colour (the input box's) is underlined as well, to stand out.
            if (bg != kBlack && bg != kBlue) c.attrs |= term::kAttrUnderline;
        }
    }
    return n;
}

namespace {

// The first row (or column) of a view `size` long over `total` that keeps
// `at` in sight, moving `from` as little as it can.
int Follow(int from, int at, int size, int total) {
    if (at < from) from = at;
    if (at >= from + size) from = at - size + 1;
    if (from > total - size) from = total - size;
    return from < 0 ? 0 : from;
}

}  // namespace

void TerminalHost::DrawNotice() {
    char text[80];
    std::snprintf(text, sizeof text, "Window %dx%d too small: %dx%d needed", COLS, LINES, kCols, kRows);
    term::WireCell cells[kCols];
    // One short of the last column: nothing is ever written in the bottom-right cell.
    int n = 0;
    for (; text[n] != 0 && n < COLS - 1; ++n) cells[n] = {static_cast<uint8_t>(text[n]), term::kAttrReverse, term::kDefaultColors};
    wire_.PutRow(LINES - 1, cells, n);
}

void TerminalHost::Present(const Frame& f) {
    last_ = &f.screen;
    uint32_t damaged = f.rows;
    // A window smaller than the screen shows the part of it around the
    // cursor, above a last row that says what the window lacks.
    const bool small = LINES < kRows || COLS < kCols;
    const int viewRows = !small ? kRows : LINES > 1 ? LINES - 1 : 1;
    const int viewCols = COLS < kCols ? COLS : kCols;
    int top = 0, left = 0;
    if (small) {
        const int cy = f.cursorY < 1 ? 0 : f.cursorY > kRows ? kRows - 1 : f.cursorY - 1;
        const int cx = f.cursorX < 1 ? 0 : f.cursorX > kCols ? kCols - 1 : f.cursorX - 1;
        top = Follow(viewTop_, cy, viewRows, kRows);
        // Sideways the view stays as far left as it may: a value's label is on its left.
        left = Follow(0, cx, viewCols, kCols);
    }
    if (small != small_ || top != viewTop_ || left != viewLeft_) fullRedraw_ = true;
    small_ = small;
    viewTop_ = top;
    viewLeft_ = left;
    // curses' first refresh sends the set-up strings.
    if (!cursesStarted_) {
        cursesStarted_ = true;
        CursesClear();
        // A paste comes marked, so that it can be told from typing.
        PutPasteMode(true);
        std::fflush(stdout);
    }
    if (fullRedraw_ || cursesCleared_) {
        if (!cursesCleared_) wire_.Clear();
        fullRedraw_ = cursesCleared_ = false;
        damaged = kAllRows;
        if (small && LINES > 1) DrawNotice();
        if (!small) {
            static term::WireCell screen[kRows][kCols];
            int n = 0;
            for (int r = 0; r < kRows; ++r) n = CellsOf(f.screen, r, 0, screen[r]);
            wire_.ClearFor(screen, kRows, n);
        }
    }
    for (int r = top; r < top + viewRows && r < kRows; ++r)
        if (damaged & (1u << r)) DrawRow(f.screen, r, r - top, left);
    int y = f.cursorY - 1 - top, x = f.cursorX - 1 - left;
    if (y >= viewRows) y = viewRows - 1;
    if (x >= viewCols) x = viewCols - 1;
    if (y >= 0 && x >= 0) wire_.PlaceCursor(y, x);
    for (uint32_t i = 0; i < f.beeps; ++i) wire_.Bell();
    wire_.Flush();
}

// curses sends the terminal's set-up strings and clears it; the wire then
// knows the screen as blank.
void TerminalHost::CursesClear() {
    clearok(curscr, TRUE);
    refresh();
    termios t;
    if (tcgetattr(STDOUT_FILENO, &t) == 0) {
        const bool post = (t.c_oflag & OPOST) != 0;
        wire_.SetOutputModes(post && (t.c_oflag & ONLCR), post && (t.c_oflag & TABDLY) == TAB3,
                             post && (t.c_oflag & (OCRNL | ONOCR | ONLRET)));
    }
    wire_.ClearedByCurses();
    wire_.SetTabStops();
    cursesCleared_ = true;
}

void TerminalHost::PresentAgain() {
    if (last_ != nullptr) Present(Frame{*last_, 0, 0, last_->curX, last_->curY});
}

void TerminalHost::Redraw() {
    fullRedraw_ = true;
    PresentAgain();
}

void TerminalHost::Queue(term::DosKey k) {
    for (int i = 0; i < k.n; ++i) queue_.Push(k.b[i]);
}

void TerminalHost::LearnKeys() {
    decoder_.SetUtf8(utf8_);
    if (!utf8_)
        for (int b = 0x80; b < 0x100; ++b) {
            wint_t w = btowc(b);
            if (w != WEOF) decoder_.SetHighByte(static_cast<uint8_t>(b), static_cast<char32_t>(w));
        }
    decoder_.LearnKeypad();
    // Every key string of the terminfo entry, the extended names included,
    // as the key curses decodes it to: one lookup for each string the entry
    // has, not for each key code curses could have (that was most of the
    // start-up).
    auto learn = [this](const char* name) {
        if (name == nullptr || name[0] != 'k') return;
        const char* seq = Capability(name);
        if (seq == nullptr || *seq == 0) return;
        const int code = key_defined(seq);
        // A mouse report is no key; its bytes are taken by their syntax.
        if (code <= 0 || code == KEY_MOUSE || code == KEY_RESIZE) return;
        decoder_.Learn(seq, term::KeyCodeToDos(code));
    };
    for (int i = 0; strnames[i] != nullptr; ++i) learn(strnames[i]);
    const TERMTYPE& entry = cur_term->type;
    for (int i = 0; i < entry.ext_Strings; ++i) learn(entry.ext_Names[entry.ext_Booleans + entry.ext_Numbers + i]);
    for (const CommonKey& k : kCommonKeys) decoder_.Learn(k.s, term::KeyCodeToDos(k.key));
}

void TerminalHost::Resize() {
    struct winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resizeterm(ws.ws_row, ws.ws_col);
    wire_.SetSize(LINES, COLS);
    Redraw();
}

int TerminalHost::ReadKeyByte() {
    term::DosKey keys[term::KeyDecoder::kMaxOut];
    for (;;) {
        if (g_break) {
            g_break = 0;
            return kKeyBreak;
        }
        if (!queue_.Empty()) return queue_.Pop();
        if (g_stop) {
            g_stop = 0;
            Stop();
            continue;
        }
        if (g_continued) {
            // Continued after a stop that was not ours (SIGSTOP): the shell
            // may have written on the screen or changed the modes.
            g_continued = 0;
            reset_prog_mode();
            Put(Capability("smkx"));
            PutPasteMode(true);
            std::fflush(stdout);
            Redraw();
            continue;
        }
        if (g_resized) {
            g_resized = 0;
            Resize();
            continue;
        }
        if (inputPos_ < inputLen_) {
            int n = decoder_.Feed(input_[inputPos_++], typingLine_, keys);
            for (int i = 0; i < n; ++i) Queue(keys[i]);
            RefusedPaste();
            continue;
        }
        if (hungUp_ && !decoder_.Pending()) return kKeyHangup;
        // A paste's end comes with its last bytes; a pause that long means it was lost.
        int wait = decoder_.Pending() ? escDelayMs_ : decoder_.Pasting() ? kPasteLostMs : -1;
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
        int ready = hungUp_ ? 0 : poll(fds, 2, wait);
        if (ready < 0) {
            if (errno != EINTR) hungUp_ = true;
            continue;  // a signal: its flag is looked at above
        }
        if (ready == 0) {
            int n = decoder_.Timeout(typingLine_, keys);
            for (int i = 0; i < n; ++i) Queue(keys[i]);
            RefusedPaste();
            continue;
        }
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (read(g_pipe[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            ssize_t got = read(STDIN_FILENO, input_, sizeof input_);
            if (got > 0) {
                inputLen_ = static_cast<int>(got);
                inputPos_ = 0;
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                hungUp_ = true;  // only a terminal that is gone reads as nothing at all
            }
        }
    }
}

// A paste where no line is typed did nothing: one beep says so.
void TerminalHost::RefusedPaste() {
    if (!decoder_.TakeRefusedPaste()) return;
    wire_.Bell();
    wire_.Flush();
}

void TerminalHost::SuspendTerminal() {
    PresentAgain();
    // The child gets the keyboard's signals; a SIGTERM or SIGHUP still waits
    // for the next key read.
    struct sigaction ign;
    std::memset(&ign, 0, sizeof ign);
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, &g_savedInt);
    sigaction(SIGQUIT, &ign, &g_savedQuit);
    // While the child runs the terminal is its own: a stop and a continue
    // (Ctrl-Z, fg) stop and continue the program too, and touch nothing.
    struct sigaction dfl = ign;
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &dfl, &g_savedTstp);
    ReleaseTerminal();
}

void TerminalHost::ReleaseTerminal() {
    g_terminalOurs = 0;
    // curses takes the cursor to be where its last refresh left it.
    wire_.ResetLook();
    wire_.PlaceCursor(0, 0);
    wire_.Flush();
    def_prog_mode();
    endwin();
    if (const char* cl = tigetstr("clear"); cl != nullptr && cl != reinterpret_cast<char*>(-1))
        tputs(cl, 1, PutToStdout);
    PutPasteMode(false);
    std::fflush(stdout);
}

void TerminalHost::ResumeTerminal() {
    TakeTerminalBack();
    sigaction(SIGTSTP, &g_savedTstp, nullptr);
    sigaction(SIGINT, &g_savedInt, nullptr);
    sigaction(SIGQUIT, &g_savedQuit, nullptr);
}

void TerminalHost::TakeTerminalBack() {
    reset_prog_mode();
    CursesClear();
    PutModeResets();
    PutPasteMode(true);
    Put(Capability("smkx"));
    std::fflush(stdout);
    g_terminalOurs = 1;
    // Every row is drawn next: a continue on the way changes nothing more.
    g_continued = 0;
}

// The terminal goes back to the shell as for a child, the program stops
// as the signal asked, and on its continue the whole screen is drawn at once.
void TerminalHost::Stop() {
    PresentAgain();
    ReleaseTerminal();
    struct sigaction dfl, ours;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &ours);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    TakeTerminalBack();
    PresentAgain();
}

void TerminalHost::Exit(int status, const char* message, MessageStream stream, const char* note) {
    RestoreAtExit();
    std::FILE* f = stream == MessageStream::Stdout ? stdout : stderr;
    std::fputs(message, f);
    std::fflush(f);
    std::fputs(note, stderr);
    std::fflush(stderr);
    std::exit(status);
}

}  // namespace ds
