#include "hosts/posix/wire.h"

#include <curses.h>
#include <term.h>
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

#include "runtime/cp437.h"
#include "os/dos.h"

namespace ds::term {

const char* Capability(const char* name) {
    const char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

namespace {

constexpr int kNone = 1 << 20;  // the cost of a move there is no string for

// tputs hands its bytes to a function of one int: these count them, or put
// them into the wire being written.
int g_counted = 0;
int CountByte(int c) {
    ++g_counted;
    return c;
}
char* g_out = nullptr;
size_t* g_outLen = nullptr;
size_t g_outRoom = 0;
int PutByte(int c) {
    if (*g_outLen < g_outRoom) g_out[(*g_outLen)++] = static_cast<char>(c);
    return c;
}

bool IsBlank(uint8_t ch) { return ch == ' ' || ch == 0; }

// An ECMA-48 "select graphic rendition" of the reset (ESC [ m, ESC [ 0 m or
// ESC [ 0 ; ...) puts the colours back to the terminal's own as well.
bool ResetsColours(const char* s) {
    for (const char* p = s; (p = std::strchr(p, '\033')) != nullptr; ++p)
        if (p[1] == '[' && (p[2] == 'm' || (p[2] == '0' && (p[3] == 'm' || p[3] == ';')))) return true;
    return false;
}

}  // namespace

// A sequence of the entry's strings, one move, and what it costs.
struct Moves {
    char text[192];
    size_t len = 0;
    bool ok = true;
    void Add(const char* s, int times = 1) {
        if (s == nullptr) {
            ok = false;
            return;
        }
        const size_t n = std::strlen(s);
        for (int i = 0; i < times; ++i) {
            if (len + n >= sizeof text) {
                ok = false;
                return;
            }
            std::memcpy(text + len, s, n);
            len += n;
        }
        text[len] = 0;
    }
    void Clear() {
        len = 0;
        text[0] = 0;
        ok = true;
    }
    // Takes out the last copy of `s`, when there is one.
    void Drop(const char* s) {
        if (s == nullptr || *s == 0) return;
        const size_t n = std::strlen(s);
        for (size_t i = len >= n ? len - n + 1 : 0; i-- > 0;)
            if (std::memcmp(text + i, s, n) == 0) {
                std::memmove(text + i, text + i + n, len - i - n + 1);
                len -= n;
                return;
            }
    }
};

// The cheapest of the moves offered.
struct Cheapest {
    Moves best;
    int cost = kNone;
    void Offer(const Moves& m, int c) {
        if (m.ok && c < cost) {
            cost = c;
            best = m;
        }
    }
};

void Wire::Start(bool utf8, const PairPlan* plan, bool direct) {
    utf8_ = utf8;
    plan_ = plan;
    direct_ = direct;
    caps_ = {Capability("cup"),  Capability("hpa"),   Capability("vpa"),   Capability("cuf"),   Capability("cuf1"),
             Capability("cub"),  Capability("cub1"),  Capability("cud"),   Capability("cud1"),  Capability("cuu"),
             Capability("cuu1"), Capability("cr"),    Capability("ht"),    Capability("home"),  Capability("clear"),
             Capability("sgr"),  Capability("sgr0"),  Capability("bold"),  Capability("blink"), Capability("rev"),
             Capability("smul"), Capability("setaf"), Capability("setab"), Capability("op"),    Capability("smacs"),
             Capability("rmacs"), Capability("smam"), Capability("rmam"),  Capability("bel"),   Capability("flash"),
             Capability("ich1"), Capability("smir"), Capability("rmir"), Capability("hts"),  Capability("tbc"),
             Capability("el"),   Capability("ech"),
             tigetflag("am") > 0, tigetflag("msgr") > 0, tigetnum("it") == 8, tigetflag("bce") > 0, false, false};
    caps_.sgr0ResetsColours = caps_.sgr0 != nullptr && ResetsColours(caps_.sgr0);
    caps_.sgr0LeavesAcs = caps_.rmacs != nullptr && caps_.sgr0 != nullptr && std::strstr(caps_.sgr0, caps_.rmacs);
    if (caps_.setaf == nullptr || caps_.setab == nullptr || caps_.op == nullptr) plan_ = nullptr;
    cursorKnown_ = pendingWrap_ = attrsKnown_ = shownKnown_ = false;
    tabsUpTo_ = 0;
    tabsToSet_ = 0;
    fg_ = bg_ = -2;
    acs_ = -1;
}

void Wire::SetSize(int rows, int cols) {
    lines_ = rows;
    cols_ = cols;
    cursorKnown_ = pendingWrap_ = false;
}

void Wire::SetOutputModes(bool newlineIsCrLf, bool tabsExpanded, bool crLfAltered) {
    newlineIsCrLf_ = newlineIsCrLf;
    tabsExpanded_ = tabsExpanded;
    crLfAltered_ = crLfAltered;
}

void Wire::Put(const char* s) {
    if (s == nullptr) return;
    if (outLen_ + 512 > sizeof out_) Flush();
    g_out = out_;
    g_outLen = &outLen_;
    g_outRoom = sizeof out_;
    tputs(s, 1, PutByte);
}

void Wire::PutBytes(const char* s, size_t n) {
    if (outLen_ + n > sizeof out_) Flush();
    std::memcpy(out_ + outLen_, s, n);
    outLen_ += n;
}

void Wire::Flush() {
    WriteDeferred();
    for (size_t done = 0; done < outLen_;) {
        ssize_t w = write(fd_, out_ + done, outLen_ - done);
        if (w > 0) {
            done += static_cast<size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Output left non-blocking by someone else: wait until the terminal takes more.
            pollfd p = {fd_, POLLOUT, 0};
            if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
        } else {
            break;  // a terminal that is gone: the next key read finds out
        }
    }
    outLen_ = 0;
}

int Wire::WireCost(const char* s) const {
    g_counted = 0;
    tputs(s, 1, CountByte);
    int n = g_counted;
    // The driver sends a newline as two bytes.
    if (newlineIsCrLf_)
        for (const char* p = s; *p; ++p) n += *p == '\n';
    return n;
}

static void ColoursOf(const PairPlan* plan, bool direct, short pair, int* fg, int* bg) {
    if (plan == nullptr || pair == kDefaultColors) {
        *fg = *bg = -1;
    } else if (direct) {
        *fg = static_cast<int>(kVgaRgb[plan->vgaFg[pair]]);
        *bg = static_cast<int>(kVgaRgb[plan->vgaBg[pair]]);
    } else {
        *fg = plan->fg[pair];
        *bg = plan->bg[pair];
    }
}

bool Wire::LookKnown() const { return attrsKnown_ && (plan_ == nullptr || (fg_ != -2 && bg_ != -2)); }

bool Wire::SameLook(const Look& a, const Look& b) const {
    if (a.attrs != b.attrs) return false;
    int af, ab, bf, bb;
    ColoursOf(plan_, direct_, a.pair, &af, &ab);
    ColoursOf(plan_, direct_, b.pair, &bf, &bb);
    return af == bf && ab == bb;
}

// A blank shows only its background, so its foreground (and, in colour, the
// bold that brightens it) may be whatever saves the terminal a change, while
// the cell still looks the same: same background colour, same blink. In
// reverse video a blank shows its foreground as a block, and an underlined
// one a line: there the real attributes stay, but for bold on a blank that
// is neither, without colours.
bool Wire::BlankMayLookAs(const Look& blank, const Look& other) const {
    constexpr uint8_t kSeen = kAttrReverse | kAttrBlink | kAttrUnderline;
    if ((blank.attrs & kAttrReverse) || (other.attrs & kAttrReverse)) return SameLook(blank, other);
    if ((blank.attrs & kSeen) != (other.attrs & kSeen)) return false;
    if (plan_ == nullptr) return true;
    int bf, bb, of, ob;
    ColoursOf(plan_, direct_, blank.pair, &bf, &bb);
    ColoursOf(plan_, direct_, other.pair, &of, &ob);
    return bb == ob;
}

bool Wire::Known(int y, int x, const WireCell& c, const Look& real) const {
    if (!shownKnown_) return false;
    const Shown& s = shown_[y][x];
    const uint8_t ch = c.ch == 0 ? ' ' : c.ch;
    if (s.ch != ch) return false;
    const Look shown{s.attrs, s.pair};
    return SameLook(shown, real) || (IsBlank(ch) && BlankMayLookAs(real, shown));
}

int Wire::GlyphBytes(uint8_t ch, char* out, int* acs) const {
    if (IsBlank(ch)) {
        *acs = -1;  // a blank is a blank in either character set
        out[0] = ' ';
        return 1;
    }
    *acs = 0;
    if (utf8_) return EncodeUtf8(Cp437Glyph(ch), out);
    LegacyGlyph g = Cp437Legacy(ch);
    if (g.acs) {
        const chtype c = acs_map[static_cast<unsigned char>(g.ch)];
        if (c & A_ALTCHARSET) *acs = 1;
        out[0] = static_cast<char>(c & A_CHARTEXT);
    } else {
        out[0] = g.ch;
    }
    return 1;
}

void Wire::SetLook(Look want, int acs) {
    int wfg, wbg;
    ColoursOf(plan_, direct_, want.pair, &wfg, &wbg);
    const uint8_t a = want.attrs;
    const int acsOn = acs >= 0 ? acs : acs_ == 1 ? 1 : 0;
    // Adding an attribute has a string of its own; taking one away is a
    // reset, then the rest again (or all in one, where the entry has sgr).
    const uint8_t adding = attrsKnown_ ? static_cast<uint8_t>(a & ~look_.attrs) : a;
    const bool reset = !attrsKnown_ || (look_.attrs & ~a) != 0 ||
                       ((adding & kAttrBold) && !caps_.bold) || ((adding & kAttrBlink) && !caps_.blink) ||
                       ((adding & kAttrReverse) && !caps_.rev) || ((adding & kAttrUnderline) && !caps_.smul);
    auto addEach = [&](Moves& m, uint8_t bits) {
        if (bits & kAttrBold) m.Add(caps_.bold);
        if (bits & kAttrBlink) m.Add(caps_.blink);
        if (bits & kAttrReverse) m.Add(caps_.rev);
        if (bits & kAttrUnderline) m.Add(caps_.smul);
    };
    if (reset) {
        Moves all, each;
        if (caps_.sgr != nullptr)
            all.Add(tiparm(caps_.sgr, 0, (a & kAttrUnderline) != 0, (a & kAttrReverse) != 0, (a & kAttrBlink) != 0, 0,
                           (a & kAttrBold) != 0, 0, 0, acsOn));
        else
            all.ok = false;
        each.Add(caps_.sgr0);
        // The reset also leaves the alternate character set, with a string
        // of its own (SI, or ESC ( B): nothing to do when it is off already.
        if (acs_ == 0 && acsOn == 0) {
            all.Drop(caps_.rmacs);
            each.Drop(caps_.rmacs);
        }
        addEach(each, a);
        const bool useAll = all.ok && (!each.ok || WireCost(all.text) <= WireCost(each.text));
        const Moves& m = useAll ? all : each;
        if (m.ok) Put(m.text);
        if (useAll) acs_ = acsOn;
        else if (acs_ != 0)
            acs_ = caps_.sgr0LeavesAcs ? 0 : -1;
        if (ResetsColours(m.text)) fg_ = bg_ = -1;
        else fg_ = bg_ = -2;
    } else if (adding != 0) {
        Moves m;
        addEach(m, adding);
        Put(m.text);
    }
    look_.attrs = a;
    attrsKnown_ = true;
    if (plan_ != nullptr && (wfg != fg_ || wbg != bg_)) {
        if ((wfg == -1 && fg_ != -1) || (wbg == -1 && bg_ != -1)) {
            Put(caps_.op);
            fg_ = bg_ = -1;
        }
        if (wfg != fg_) Put(tiparm(caps_.setaf, wfg));
        if (wbg != bg_) Put(tiparm(caps_.setab, wbg));
        fg_ = wfg;
        bg_ = wbg;
    }
    look_.pair = want.pair;
    if (acs == 1 && acs_ != 1) {
        Put(caps_.smacs);
        acs_ = 1;
    } else if (acs == 0 && acs_ != 0) {
        Put(caps_.rmacs);
        acs_ = 0;
    }
}

void Wire::Sideways(int from, int to, Moves& m) const {
    if (from == to || !m.ok) return;
    Moves c;
    Cheapest cheapest;
    auto offer = [&](const Moves& cand) { cheapest.Offer(cand, WireCost(cand.text)); };
    // Forward from `at` to `to` with cuf1 or cuf, into `c`.
    auto forward = [&](int at, Moves& into) {
        const int n = to - at;
        if (n == 0) return;
        Moves one = into, param = into;
        if (n <= 8) one.Add(caps_.cuf1, n);
        else one.ok = false;
        if (caps_.cuf != nullptr) param.Add(tiparm(caps_.cuf, n));
        else param.ok = false;
        if (one.ok && (!param.ok || WireCost(one.text) <= WireCost(param.text))) into = one;
        else if (param.ok) into = param;
        else into.ok = false;
    };
    if (caps_.hpa != nullptr) {
        c.Clear();
        c.Add(tiparm(caps_.hpa, to));
        offer(c);
    }
    if (to > from) {
        c.Clear();
        forward(from, c);
        offer(c);
        // Hard tabs stop every eight columns, as the entry says they start.
        if (tabsUpTo_ > 0 && !tabsExpanded_) {
            const int last = cols_ < tabsUpTo_ ? cols_ : tabsUpTo_;
            int at = from, tabs = 0;
            while ((at / 8 + 1) * 8 <= to && (at / 8 + 1) * 8 < last) {
                at = (at / 8 + 1) * 8;
                ++tabs;
            }
            if (tabs > 0) {
                c.Clear();
                c.Add(caps_.ht, tabs);
                forward(at, c);
                offer(c);
            }
        }
    } else {
        const int n = from - to;
        c.Clear();
        if (n <= 8) {
            c.Add(caps_.cub1, n);
            offer(c);
        }
        if (caps_.cub != nullptr) {
            c.Clear();
            c.Add(tiparm(caps_.cub, n));
            offer(c);
        }
        if (caps_.cr != nullptr && !crLfAltered_) {
            c.Clear();
            c.Add(caps_.cr);
            forward(0, c);
            offer(c);
        }
    }
    if (cheapest.cost == kNone) m.ok = false;
    else m.Add(cheapest.best.text);
}

void Wire::GoTo(int y, int x, const WireCell* row, const Look* pick) {
    if (pendingWrap_) {
        // The next character goes to the start of the next row.
        if (y == cy_ + 1 && x == 0) {
            pendingWrap_ = false;
            cursorKnown_ = true;
            cy_ = y;
            cx_ = 0;
            return;
        }
        pendingWrap_ = false;
    }
    if (cursorKnown_ && cy_ == y && cx_ == x) return;
    // Where moving in an attribute is not safe, the attributes go first.
    if (!caps_.msgr && attrsKnown_ && look_.attrs != 0) {
        Put(caps_.sgr0);
        look_.attrs = 0;
        fg_ = bg_ = caps_.sgr0ResetsColours ? -1 : -2;
        acs_ = caps_.sgr0LeavesAcs ? 0 : -1;
    }
    Moves c;
    Cheapest cheapest;
    auto offer = [&](const Moves& cand) { cheapest.Offer(cand, WireCost(cand.text)); };
    c.Add(tiparm(caps_.cup, y, x));
    offer(c);
    if (cursorKnown_) {
        const int dy = y - cy_;
        // Down, up or not at all in the same column, then sideways.
        Cheapest down;
        auto offerV = [&](const Moves& cand) { down.Offer(cand, WireCost(cand.text)); };
        const bool lfIsDown = caps_.cud1 != nullptr && !(caps_.cud1[0] == '\n' && (newlineIsCrLf_ || crLfAltered_));
        if (dy > 0) {
            if (dy <= 8 && lfIsDown) {
                c.Clear();
                c.Add(caps_.cud1, dy);
                offerV(c);
            }
            if (caps_.cud != nullptr) {
                c.Clear();
                c.Add(tiparm(caps_.cud, dy));
                offerV(c);
            }
        } else if (dy < 0) {
            if (-dy <= 8) {
                c.Clear();
                c.Add(caps_.cuu1, -dy);
                offerV(c);
            }
            if (caps_.cuu != nullptr) {
                c.Clear();
                c.Add(tiparm(caps_.cuu, -dy));
                offerV(c);
            }
        } else {
            down.best.Clear();
            down.cost = 0;
        }
        if (dy != 0 && caps_.vpa != nullptr) {
            c.Clear();
            c.Add(tiparm(caps_.vpa, y));
            offerV(c);
        }
        if (down.cost != kNone) {
            Sideways(cx_, x, down.best);
            offer(down.best);
        }
        // A newline the driver sends as CR LF: the start of the next row.
        if (dy > 0 && dy <= 8 && newlineIsCrLf_ && !crLfAltered_) {
            c.Clear();
            for (int i = 0; i < dy; ++i) c.Add("\n");
            Sideways(0, x, c);
            offer(c);
        }
        // Or by writing again the cells between, when they are shown in
        // the attributes already set.
        if (row != nullptr && dy == 0 && x > cx_ && LookKnown()) {
            char glyph[4];
            int cost = 0, acs = 0;
            bool can = true;
            int i = cx_;
            for (; i < x && can && cost <= cheapest.cost; ++i) {
                const Look real{row[i].attrs, row[i].pair};
                cost += GlyphBytes(row[i].ch, glyph, &acs);
                can = (acs < 0 || acs == acs_) &&
                      (SameLook(real, look_) || (IsBlank(row[i].ch) && BlankMayLookAs(real, look_)));
            }
            if (can && i == x && cost <= cheapest.cost) {
                for (i = cx_; i < x; ++i) PutCell(y, i, row[i], pick[i]);
                return;
            }
        }
    }
    Put(cheapest.best.text);
    cy_ = y;
    cx_ = x;
    cursorKnown_ = true;
}

void Wire::PutCell(int y, int x, const WireCell& c, const Look& pick) {
    const uint8_t ch = c.ch == 0 ? ' ' : c.ch;
    char glyph[4];
    int acs = 0;
    const int n = GlyphBytes(ch, glyph, &acs);
    Look use = pick;
    const Look real{c.attrs, c.pair};
    if (IsBlank(ch) && LookKnown() && BlankMayLookAs(real, look_)) use = look_;
    SetLook(use, acs);
    if (tabsToSet_ != 0 && x % 8 == 0 && (tabsToSet_ & (1u << (x / 8)))) {
        Put(caps_.hts);
        tabsToSet_ &= ~(1u << (x / 8));
        if (tabsToSet_ == 0) tabsUpTo_ = cols_;
    }
    const bool corner = y == lines_ - 1 && x == cols_ - 1 && caps_.am;
    // The bottom-right cell with autowrap on would scroll the screen.
    if (corner) Put(caps_.rmam);
    PutBytes(glyph, static_cast<size_t>(n));
    if (corner) Put(caps_.smam);
    shown_[y][x] = {ch, use.attrs, use.pair};
    if (corner) {
        cursorKnown_ = false;
    } else if (x + 1 >= cols_) {
        if (caps_.am) {
            pendingWrap_ = true;
            cursorKnown_ = false;
            cy_ = y;
        } else {
            cx_ = cols_ - 1;
        }
    } else {
        cy_ = y;
        cx_ = x + 1;
    }
}

// Without a way to turn autowrap off, the bottom-right cell is written one
// to the left and pushed into place by inserting the cell that belongs there.
void Wire::PutCornerByInsert(int y, const WireCell* row, const Look* pick) {
    const int x = cols_ - 2;
    GoTo(y, x, nullptr, nullptr);
    const uint8_t ch = row[x + 1].ch == 0 ? ' ' : row[x + 1].ch;
    char glyph[4];
    int acs = 0;
    int n = GlyphBytes(ch, glyph, &acs);
    SetLook(pick[x + 1], acs);
    PutBytes(glyph, static_cast<size_t>(n));
    shown_[y][x + 1] = {ch, pick[x + 1].attrs, pick[x + 1].pair};
    cx_ = x + 1;
    GoTo(y, x, nullptr, nullptr);
    const uint8_t left = row[x].ch == 0 ? ' ' : row[x].ch;
    n = GlyphBytes(left, glyph, &acs);
    SetLook(pick[x], acs);
    if (caps_.ich1 != nullptr) Put(caps_.ich1);
    else Put(caps_.smir);
    PutBytes(glyph, static_cast<size_t>(n));
    if (caps_.ich1 == nullptr) Put(caps_.rmir);
    shown_[y][x] = {left, pick[x].attrs, pick[x].pair};
    cursorKnown_ = false;
}

bool Wire::Erasable(const WireCell& c) const {
    if (!IsBlank(c.ch) || (c.attrs & (kAttrReverse | kAttrBlink | kAttrUnderline)) != 0) return false;
    if (caps_.bce || plan_ == nullptr) return true;
    // Without bce an erase leaves the terminal's own background.
    int fg, bg;
    ColoursOf(plan_, direct_, c.pair, &fg, &bg);
    return bg == -1;
}

bool Wire::Erase(int y, int x, const WireCell* row, const Look* pick, int n, int* end) {
    // A wrap still pending is resolved by the next character written, not by an erase.
    if ((caps_.el == nullptr && caps_.ech == nullptr) || pendingWrap_ || !Erasable(row[x])) return false;
    // The look to erase in: the blanks' own background, with no attribute
    // an erased cell would not show (an erase gives the colours alone; bold
    // does not show on a blank). The one set already, where it will do.
    const Look real{row[x].attrs, row[x].pair};
    constexpr uint8_t kShown = kAttrReverse | kAttrBlink | kAttrUnderline;
    Look use = pick[x];
    if (LookKnown() && (look_.attrs & kShown) == 0 && BlankMayLookAs(real, look_)) use = look_;
    else if ((use.attrs & kShown) != 0) use = real;
    if (!caps_.bce) use = {0, kDefaultColors};
    int e = x + 1, toWrite = 1;
    while (e < n && Erasable(row[e]) && BlankMayLookAs(real, {row[e].attrs, row[e].pair})) {
        if (!Known(y, e, row[e], {row[e].attrs, row[e].pair})) ++toWrite;
        ++e;
    }
    // Written as blanks the run costs a byte a cell that differs, and more
    // for the moves over those that do not.
    const bool toEnd = e == cols_ && caps_.el != nullptr;
    int cost = kNone;
    Moves m;
    if (toEnd) {
        m.Add(caps_.el);
        cost = WireCost(m.text);
    }
    if (caps_.ech != nullptr) {
        Moves c;
        c.Add(tiparm(caps_.ech, e - x));
        // The cursor stays: what comes after on the row needs a move to it.
        int later = e;
        while (later < n && Known(y, later, row[later], {row[later].attrs, row[later].pair})) ++later;
        int c2 = WireCost(c.text);
        if (later < n) {
            Moves to;
            Sideways(x, later, to);
            c2 = to.ok ? c2 + WireCost(to.text) : kNone;
        }
        if (c2 < cost) {
            cost = c2;
            m = c;
        }
    }
    if (cost >= toWrite) return false;
    GoTo(y, x, row, pick);
    if (pendingWrap_ || !cursorKnown_ || cy_ != y || cx_ != x) return false;
    SetLook(use, -1);
    Put(m.text);
    for (int i = x; i < e; ++i) shown_[y][i] = {' ', 0, use.pair};
    *end = e;
    return true;
}

void Wire::PutRow(int y, const WireCell* cells, int n) {
    static Look pick[kCols];
    if (n > kCols) n = kCols;
    for (int x = 0; x < n; ++x) pick[x] = {cells[x].attrs, cells[x].pair};
    // Each run of blanks that look alike takes the look of the cell after
    // it, or else of the cell before it, when it may: the cell after is most
    // often a frame or a label, which keep their looks from one screen to
    // the next, so the blanks' looks do not change with the values.
    for (int x = 0; x < n;) {
        if (!IsBlank(cells[x].ch)) {
            ++x;
            continue;
        }
        const Look real{cells[x].attrs, cells[x].pair};
        int end = x + 1;
        while (end < n && IsBlank(cells[end].ch) && BlankMayLookAs(real, pick[end])) ++end;
        Look p = real;
        if (end < n && !IsBlank(cells[end].ch) && BlankMayLookAs(real, pick[end])) p = pick[end];
        else if (x > 0 && BlankMayLookAs(real, pick[x - 1])) p = pick[x - 1];
        for (int i = x; i < end; ++i) pick[i] = p;
        x = end;
    }
    for (int x = 0; x < n; ++x) {
        if (Known(y, x, cells[x], {cells[x].attrs, cells[x].pair})) continue;
        if (y == lines_ - 1 && x == cols_ - 1 && caps_.am && (caps_.rmam == nullptr || caps_.smam == nullptr)) {
            const bool insert = caps_.ich1 != nullptr || (caps_.smir != nullptr && caps_.rmir != nullptr);
            if (insert && x > 0) PutCornerByInsert(y, cells, pick);
            continue;
        }
        if (int end = 0; Erase(y, x, cells, pick, n, &end)) {
            x = end - 1;
            continue;
        }
        if (Defer(y, x, cells, pick, n)) continue;
        GoTo(y, x, cells, pick);
        PutCell(y, x, cells[x], pick[x]);
    }
}

bool Wire::Defer(int y, int x, const WireCell* row, const Look* pick, int n) {
    if (deferredCount_ >= static_cast<int>(sizeof deferred_ / sizeof deferred_[0])) return false;
    // Only where the cursor stands on it, with cells on both sides, clear of
    // the last columns (the wrap, the bottom-right cell).
    if (x == 0 || x + 1 >= n || x + 2 >= cols_ || !cursorKnown_ || pendingWrap_ || cy_ != y || cx_ != x ||
        !LookKnown())
        return false;
    auto showsAsSet = [&](int i) {
        const Look real{row[i].attrs, row[i].pair};
        return IsBlank(row[i].ch) ? BlankMayLookAs(real, look_) : SameLook(pick[i], look_);
    };
    // The cell does not show in the look set; the next one does and is to be written.
    if (showsAsSet(x) || !showsAsSet(x + 1) || Known(y, x + 1, row[x + 1], {row[x + 1].attrs, row[x + 1].pair}))
        return false;
    deferred_[deferredCount_++] = {y, x, row[x], pick[x]};
    return true;
}

void Wire::WriteDeferred() {
    const int n = deferredCount_;
    if (n == 0) return;
    deferredCount_ = 0;
    // Those of one look together, each look's in screen order.
    Deferred* d = deferred_;
    for (int i = 1; i < n; ++i) {
        const Deferred t = d[i];
        int j = i;
        auto before = [&](const Deferred& a, const Deferred& b) {
            if (a.pick.attrs != b.pick.attrs) return a.pick.attrs < b.pick.attrs;
            if (a.pick.pair != b.pick.pair) return a.pick.pair < b.pick.pair;
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        };
        while (j > 0 && before(t, d[j - 1])) {
            d[j] = d[j - 1];
            --j;
        }
        d[j] = t;
    }
    for (int i = 0; i < n; ++i) {
        GoTo(d[i].y, d[i].x, nullptr, nullptr);
        PutCell(d[i].y, d[i].x, d[i].cell, d[i].pick);
    }
}

void Wire::PlaceCursor(int y, int x) {
    WriteDeferred();
    // A wrap still pending leaves the cursor where it was: the place is not known.
    if (pendingWrap_) pendingWrap_ = cursorKnown_ = false;
    GoTo(y, x, nullptr, nullptr);
}

void Wire::ResetLook() {
    Put(caps_.sgr0);
    if (plan_ != nullptr) Put(caps_.op);
    look_ = {0, kDefaultColors};
    attrsKnown_ = true;
    fg_ = bg_ = -1;
    acs_ = caps_.sgr0LeavesAcs ? 0 : -1;
}

void Wire::Clear() {
    deferredCount_ = 0;
    ResetLook();
    Put(caps_.clear);
    for (auto& row : shown_)
        for (Shown& s : row) s = {' ', 0, kDefaultColors};
    shownKnown_ = true;
    cy_ = cx_ = 0;
    cursorKnown_ = true;
    pendingWrap_ = false;
}

void Wire::ClearFor(const WireCell (*rows)[kCols], int count, int n) {
    // Only where the rows fill the window: a clear colours all of it.
    if (!caps_.bce || plan_ == nullptr || caps_.clear == nullptr || !shownKnown_ || count != lines_ || n != cols_) return;
    for (int y = 0; y < count; ++y)
        for (int x = 0; x < n; ++x)
            if (shown_[y][x].ch != ' ' || shown_[y][x].pair != kDefaultColors) return;
    // Blanks by background: the terminal's own (-1) and up to eight others.
    int bgs[9] = {-1}, cells[9] = {}, kinds = 1;
    short pairOf[9] = {kDefaultColors};
    for (int y = 0; y < count; ++y)
        for (int x = 0; x < n; ++x) {
            const WireCell& c = rows[y][x];
            if (!Erasable(c)) continue;
            int fg, bg;
            ColoursOf(plan_, direct_, c.pair, &fg, &bg);
            int k = 0;
            while (k < kinds && bgs[k] != bg) ++k;
            if (k == kinds) {
                if (kinds == 9) continue;
                bgs[kinds] = bg;
                pairOf[kinds++] = c.pair;
            }
            ++cells[k];
        }
    int best = 0;
    for (int k = 1; k < kinds; ++k)
        if (cells[k] > cells[best]) best = k;
    // A byte for each blank spared, one for each blank of the terminal's own
    // colours then to write, and the clear with its colours.
    Moves m;
    m.Add(tiparm(caps_.setab, bgs[best]));
    m.Add(caps_.clear);
    if (best == 0 || cells[best] - cells[0] <= WireCost(m.text) + WireCost(tiparm(caps_.setaf, 0))) return;
    deferredCount_ = 0;
    const Look fill{0, pairOf[best]};
    SetLook(fill, -1);
    Put(caps_.clear);
    for (auto& row : shown_)
        for (Shown& s : row) s = {' ', 0, fill.pair};
    cy_ = cx_ = 0;
    cursorKnown_ = true;
    pendingWrap_ = false;
}

void Wire::ClearedByCurses() {
    deferredCount_ = 0;
    for (auto& row : shown_)
        for (Shown& s : row) s = {' ', 0, kDefaultColors};
    shownKnown_ = true;
    // A refresh ends with the cursor where the window's is: nothing moved it from the top left.
    cy_ = cx_ = 0;
    cursorKnown_ = true;
    pendingWrap_ = attrsKnown_ = false;
    fg_ = bg_ = -2;
    acs_ = -1;
}

void Wire::SetTabStops() {
    tabsUpTo_ = 0;
    tabsToSet_ = 0;
    if (!caps_.tabs || caps_.ht == nullptr || caps_.hts == nullptr || caps_.tbc == nullptr || caps_.cup == nullptr)
        return;
    Put(caps_.tbc);
    // Past the screen's columns at once; within them as the cursor passes
    // each stop's column, writing the screen (two bytes a stop).
    const int within = cols_ < kCols ? cols_ : kCols;
    for (int x = within / 8 * 8 + (within % 8 ? 8 : 0); x < cols_; x += 8) {
        Put(tiparm(caps_.cup, 0, x));
        Put(caps_.hts);
        cursorKnown_ = pendingWrap_ = false;
    }
    for (int x = 8; x < within; x += 8) tabsToSet_ |= 1u << (x / 8);
    if (tabsToSet_ == 0) tabsUpTo_ = cols_;
}

void Wire::Bell() { Put(caps_.bel != nullptr ? caps_.bel : caps_.flash); }

}  // namespace ds::term
