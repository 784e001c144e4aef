#include "platform/hosts/posix/terminal_host.h"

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
#include <initializer_list>

namespace ds {

namespace {

volatile sig_atomic_t g_break = 0;
int g_pipe[2] = {-1, -1};
bool g_cursesActive = false;
struct sigaction g_savedInt, g_savedQuit, g_savedTstp;

// What a signal that ends the process leaves the terminal with: made at
// start-up, so that the handler needs nothing but write and tcsetattr.
char g_resetBytes[256];
size_t g_resetLen = 0;
termios g_shellModes;
bool g_haveShellModes = false;
volatile sig_atomic_t g_terminalOurs = 0;  // raw, on the program's screen
alignas(16) char g_signalStack[64 * 1024];  // a stack overflow still gets its handler

// A terminfo string as bytes to send as they are: delays ($<5>) left out.
void AppendCapability(const char* name) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
    for (; *s; ++s) {
        if (s[0] == '$' && s[1] == '<' && std::strchr(s, '>') != nullptr) {
            s = std::strchr(s, '>');
            continue;
        }
        if (g_resetLen < sizeof g_resetBytes) g_resetBytes[g_resetLen++] = *s;
    }
}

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

// Whatever path ends the process, the terminal goes back to its own mode.
void RestoreAtExit() {
    if (g_cursesActive) {
        g_cursesActive = false;
        g_terminalOurs = 0;
        endwin();
    }
}

int PutToStdout(int c) { return std::fputc(c, stdout); }

void Catch(int sig, void (*handler)(int)) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

// Sequences common terminals send whatever TERM claims (a multiplexer or a
// TERM copied from another machine); added only where terminfo left them free.
void DefineCommonKeys() {
    struct Seq {
        const char* s;
        int key;
    };
    static const Seq kSeqs[] = {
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
    for (const Seq& q : kSeqs)
        if (key_defined(q.s) == 0) define_key(q.s, q.key);
}

}  // namespace

void TerminalHost::Start(const char* programName) {
    const char* name = std::strrchr(programName, '/');
    name = name ? name + 1 : programName;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "%s: standard input and output must be a terminal\n", name);
        std::exit(1);
    }
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "%s: cannot set up signal handling: %s\n", name, std::strerror(errno));
        std::exit(1);
    }
    // Before curses starts, so that it leaves these signals to us.
    Catch(SIGINT, OnBreakSignal);
    Catch(SIGTERM, OnBreakSignal);
    Catch(SIGHUP, OnBreakSignal);
    // A write past a file-size limit or into a closed pipe must fail and be
    // reported, not end the process.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);

    std::setlocale(LC_ALL, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    g_haveShellModes = tcgetattr(STDIN_FILENO, &g_shellModes) == 0;
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        const char* t = std::getenv("TERM");
        std::fprintf(stderr, "%s: cannot drive terminal type \"%s\"\n", name, t ? t : "");
        std::exit(1);
    }
    g_cursesActive = true;
    std::atexit(RestoreAtExit);
    for (const char* cap : {"rmkx", "sgr0", "cnorm", "rmcup"}) AppendCapability(cap);
    CatchFatalSignals();
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    DefineCommonKeys();
    curs_set(1);
    SetUpColors();
    g_terminalOurs = 1;
}

void TerminalHost::SetUpColors() {
    if (!has_colors() || start_color() == ERR) return;
    term::PlanPairs(COLORS, COLOR_PAIRS, &plan_);
    // ncurses puts the terminal back to pair 0 after every refresh: when the
    // plan leaves pair 0 to the terminal, that return is shortest as the
    // terminal's own default colours.
    if (plan_.pairZeroGrey) assume_default_colors(plan_.fg[0], plan_.bg[0]);
    else use_default_colors();
    for (int i = 1; i < plan_.pairsUsed; ++i) init_pair(static_cast<short>(i), plan_.fg[i], plan_.bg[i]);
    colors_ = true;
}

namespace {

// A cell as the terminal is told to show it.
struct Look {
    attr_t a;
    short pair;
};

bool IsBlank(uint8_t ch) { return ch == ' ' || ch == 0; }

}  // namespace

// A blank shows only its background, so its foreground (and, in colour, the
// bold that brightens it) may be whatever saves the terminal a change, while
// the cell still looks the same: same background colour, same blink. Without
// colours a blank in reverse video shows as a block: there the real
// attributes stay.
static bool BlankMayLookAs(const Look& blank, const Look& other, const term::PairPlan* plan) {
    if (plan != nullptr)
        return plan->bg[blank.pair] == plan->bg[other.pair] && (blank.a & A_BLINK) == (other.a & A_BLINK);
    if (blank.a & A_REVERSE) return blank.a == other.a;
    return (other.a & (A_REVERSE | A_BLINK)) == (blank.a & A_BLINK);
}

void TerminalHost::DrawRow(const ScreenModel& s, int row) {
    const int n = COLS < kCols ? COLS : kCols;
    static cchar_t wide[kCols];
    static chtype narrow[kCols + 1];
    static Look looks[kCols];
    const Cell* cells = s.cells[row];
    for (int x = 0; x < n; ++x) {
        const int fg = Foreground(cells[x].attr), bg = Background(cells[x].attr);
        Look& l = looks[x];
        l.a = Blinking(cells[x].attr) ? A_BLINK : A_NORMAL;
        l.pair = 0;
        if (colors_) {
            l.pair = plan_.pair[fg][bg];
            if (plan_.bold[fg]) l.a |= A_BOLD;
        } else {
            if (fg >= 8) l.a |= A_BOLD;
            if (bg != 0 && bg != (fg & 7)) l.a |= A_REVERSE;
        }
    }
    // Each run of blanks that look alike takes the look of the cell after
    // it, or else of the cell before it, when it may: the cell after is most
    // often a frame or a label, which keep their looks from one screen to
    // the next, so the blanks' looks do not change with the values.
    const term::PairPlan* plan = colors_ ? &plan_ : nullptr;
    for (int x = 0; x < n;) {
        if (!IsBlank(cells[x].ch)) {
            ++x;
            continue;
        }
        int end = x + 1;
        while (end < n && IsBlank(cells[end].ch) && BlankMayLookAs(looks[x], looks[end], plan)) ++end;
        Look pick = looks[x];
        if (end < n && !IsBlank(cells[end].ch) && BlankMayLookAs(looks[x], looks[end], plan)) pick = looks[end];
        else if (x > 0 && BlankMayLookAs(looks[x], looks[x - 1], plan)) pick = looks[x - 1];
        for (int i = x; i < end; ++i) looks[i] = pick;
        x = end;
    }
    for (int x = 0; x < n; ++x) {
        const uint8_t ch = cells[x].ch;
        const Look& l = looks[x];
        if (utf8_) {
            wchar_t w[2] = {static_cast<wchar_t>(Cp437Glyph(ch)), 0};
            setcchar(&wide[x], w, l.a, l.pair, nullptr);
        } else {
            term::LegacyGlyph g = term::Cp437Legacy(ch);
            chtype c = g.acs ? acs_map[static_cast<unsigned char>(g.ch)] : static_cast<unsigned char>(g.ch);
            narrow[x] = c | l.a | static_cast<chtype>(COLOR_PAIR(l.pair));
        }
    }
    // The *nstr calls neither wrap nor scroll, so the bottom-right cell is safe.
    if (utf8_) mvadd_wchnstr(row, 0, wide, n);
    else mvaddchnstr(row, 0, narrow, n);
}

void TerminalHost::Present(ScreenModel& s) {
    last_ = &s;
    if (fullRedraw_) {
        fullRedraw_ = false;
        erase();
        clearok(curscr, TRUE);
        ScreenDamageAll(s);
    }
    const int rows = LINES < kRows ? LINES : kRows;
    for (int r = 0; r < rows; ++r)
        if (s.damagedRows & (1u << r)) DrawRow(s, r);
    s.damagedRows = 0;
    int y = s.curY - 1, x = s.curX - 1;
    if (y >= LINES) y = LINES - 1;
    if (x >= COLS) x = COLS - 1;
    if (y >= 0 && x >= 0) move(y, x);
    refresh();
    for (; s.beepsPresented != s.beeps; ++s.beepsPresented) beep();
}

void TerminalHost::Redraw() {
    fullRedraw_ = true;
    if (last_ != nullptr) Present(*last_);
}

void TerminalHost::Queue(term::DosKey k) {
    for (int i = 0; i < k.n && queueLen_ < static_cast<int>(sizeof queue_); ++i)
        queue_[(queueHead_ + queueLen_++) % sizeof queue_] = k.b[i];
}

bool TerminalHost::TakeEvent() {
    wint_t wc = 0;
    int rc = get_wch(&wc);
    if (rc == ERR) return false;
    auto keyCode = [this](wint_t k) {
        if (k == KEY_RESIZE) Redraw();  // not a key of the program's
        else Queue(term::KeyCodeToDos(static_cast<int>(k)));
    };
    if (rc == KEY_CODE_YES) {
        keyCode(wc);
        return true;
    }
    if (wc == kKeyEscape) {
        // ESC with a key right behind it, in the same burst, is Alt with that key.
        wint_t next = 0;
        int rc2 = get_wch(&next);
        if (rc2 == OK) {
            term::DosKey alt = term::AltToDos(next);
            if (alt.n > 0) {
                Queue(alt);
                return true;
            }
        }
        Queue(term::DosKey{1, {kKeyEscape, 0}});
        if (rc2 == OK) Queue(term::CharToDos(next));
        else if (rc2 == KEY_CODE_YES) keyCode(next);
        return true;
    }
    Queue(term::CharToDos(wc));
    return true;
}

int TerminalHost::ReadKeyByte() {
    int emptyWakeups = 0;
    for (;;) {
        if (g_break) {
            g_break = 0;
            return kKeyBreak;
        }
        if (queueLen_ > 0) {
            int b = queue_[queueHead_];
            queueHead_ = (queueHead_ + 1) % static_cast<int>(sizeof queue_);
            --queueLen_;
            return b;
        }
        if (hungUp_) return kKeyHangup;
        if (TakeEvent()) {
            emptyWakeups = 0;
            continue;
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno != EINTR) hungUp_ = true;
            continue;  // a signal: its flag, or a resize, is looked at above
        }
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (read(g_pipe[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            hungUp_ = true;
            continue;
        }
        if (fds[0].revents & POLLIN) {
            if (TakeEvent()) {
                emptyWakeups = 0;
                continue;
            }
            // Readable yet nothing to read, twice over: the end of the input.
            int avail = 0;
            if (ioctl(STDIN_FILENO, FIONREAD, &avail) == 0 && avail == 0 && ++emptyWakeups >= 2) hungUp_ = true;
        }
    }
}

void TerminalHost::SuspendTerminal() {
    if (last_ != nullptr) Present(*last_);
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
    g_terminalOurs = 0;
    def_prog_mode();
    endwin();
    if (const char* cl = tigetstr("clear"); cl != nullptr && cl != reinterpret_cast<char*>(-1))
        tputs(cl, 1, PutToStdout);
    std::fflush(stdout);
}

void TerminalHost::ResumeTerminal() {
    reset_prog_mode();
    refresh();
    g_terminalOurs = 1;
    sigaction(SIGTSTP, &g_savedTstp, nullptr);
    sigaction(SIGINT, &g_savedInt, nullptr);
    sigaction(SIGQUIT, &g_savedQuit, nullptr);
    fullRedraw_ = true;
}

void TerminalHost::Exit(int status, const char* message, MessageStream stream) {
    RestoreAtExit();
    std::FILE* f = stream == MessageStream::Stdout ? stdout : stderr;
    std::fputs(message, f);
    std::fflush(f);
    std::exit(status);
}

}  // namespace ds
