// What the terminal shows, cell by cell, and the fewest bytes that change it.
// curses would repaint a changed row with absolute cursor addressing and a
// full colour change for every run; at 9600 baud those bytes are seconds.
// The host hands over rows of cells; this sends only the cells that differ
// from what the terminal shows, reaching them by the cheapest moves the
// terminfo entry offers (or by writing over the cells between, when that is
// shorter), and changes attributes and colours only as far as needed.
// Everything it sends comes from the entry's strings, through tputs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hosts/posix/terminal_maps.h"
#include "runtime/screen_model.h"

namespace ds::term {

// Attributes a cell is shown with, as bits.
enum : uint8_t { kAttrBold = 1, kAttrBlink = 2, kAttrReverse = 4, kAttrUnderline = 8 };
// The terminal's own colours, in place of a pair of the plan.
constexpr short kDefaultColors = -1;

// A string capability of the terminal, or nullptr when its entry lacks it.
const char* Capability(const char* name);

struct WireCell {
    uint8_t ch;     // code page 437
    uint8_t attrs;  // kAttr* bits
    short pair;     // a pair of the colour plan, or kDefaultColors
};

struct Moves;

class Wire {
  public:
    // After setupterm. `plan` is null on a terminal shown without colours;
    // `direct` when the entry takes RGB values for its colours.
    void Start(bool utf8, const PairPlan* plan, bool direct);
    void SetSize(int rows, int cols);
    // curses has cleared the screen, the cursor at the top left: the
    // attributes it left are not known.
    void ClearedByCurses();
    // Clears the screen in the terminal's own colours.
    void Clear();
    // Right after a clear, before `count` rows of `n` cells that fill the
    // window are put: where the terminal erases in the colour set (bce) and
    // most of them are blanks of one other background, clears again in that
    // one, so that those blanks need not be written.
    void ClearFor(const WireCell (*rows)[kCols], int count, int n);
    // Sets the tab stops every eight columns, where the entry says they
    // start: a user or a child may have moved them, and moves by tab are
    // used only once they are known. Those within the screen's columns are
    // set as the cursor passes them.
    void SetTabStops();
    // Row `y` of the window, columns 0 to n-1.
    void PutRow(int y, const WireCell* cells, int n);
    void PlaceCursor(int y, int x);
    void Bell();
    // The terminal's own attributes and colours, for whoever writes next.
    void ResetLook();
    // Sends what has been put.
    void Flush();
    // Where it is sent: standard output unless a test says otherwise.
    void SetOutput(int fd) { fd_ = fd; }
    // How the terminal driver treats output, from its modes: "\n" is sent
    // as CR LF (ONLCR), tabs are expanded to blanks (TAB3), or CR and LF
    // are changed in other ways, so neither may serve as a move.
    void SetOutputModes(bool newlineIsCrLf, bool tabsExpanded, bool crLfAltered);

  private:
    struct Caps {
        const char *cup, *hpa, *vpa, *cuf, *cuf1, *cub, *cub1, *cud, *cud1, *cuu, *cuu1, *cr, *ht, *home, *clear;
        const char *sgr, *sgr0, *bold, *blink, *rev, *smul, *setaf, *setab, *op, *smacs, *rmacs, *smam, *rmam;
        const char *bel, *flash, *ich1, *smir, *rmir, *hts, *tbc, *el, *ech;
        bool am, msgr, tabs;
        bool bce;  // an erase fills with the background set, not the terminal's own
        // What sgr0 does besides: the colours back to the terminal's own,
        // the alternate character set left.
        bool sgr0ResetsColours, sgr0LeavesAcs;
    };
    struct Shown {
        uint8_t ch;
        uint8_t attrs;
        short pair;
    };
    struct Look {
        uint8_t attrs;
        short pair;
    };
    int WireCost(const char* s) const;
    bool Known(int y, int x, const WireCell& c, const Look& real) const;
    bool BlankMayLookAs(const Look& blank, const Look& other) const;
    bool SameLook(const Look& a, const Look& b) const;
    // Moves the cursor to (y, x) by the cheapest way, or writes the cells
    // from the cursor to there when that is cheaper.
    void GoTo(int y, int x, const WireCell* row, const Look* pick);
    void PutCell(int y, int x, const WireCell& c, const Look& pick);
    void PutCornerByInsert(int y, const WireCell* row, const Look* pick);
    // The blanks from x on, when erasing them (to the end of the line, or so
    // many characters) costs less than writing them: true once erased, with
    // *end the first cell after them.
    bool Erase(int y, int x, const WireCell* row, const Look* pick, int n, int* end);
    // A blank whose look an erase can give: a background alone.
    bool Erasable(const WireCell& c) const;
    // A cell in a look of its own between cells in the look set now: writing
    // it later, with the others of its look, spares two changes of look.
    bool Defer(int y, int x, const WireCell* row, const Look* pick, int n);
    void WriteDeferred();
    bool LookKnown() const;
    void SetLook(Look want, int acs);
    int GlyphBytes(uint8_t ch, char* out, int* acs) const;
    // The cheapest moves from column `from` to `to` on one row, added to `m`.
    void Sideways(int from, int to, Moves& m) const;
    void Put(const char* s);
    void PutBytes(const char* s, size_t n);

    Caps caps_ = {};
    bool utf8_ = true;
    const PairPlan* plan_ = nullptr;
    bool direct_ = false;
    int lines_ = kRows, cols_ = kCols;
    Shown shown_[kRows][kCols] = {};
    bool shownKnown_ = false;
    // The cursor: where it is, and whether that is known. After the last
    // column with autowrap, only the next character's place is known.
    int cy_ = 0, cx_ = 0;
    bool cursorKnown_ = false;
    bool pendingWrap_ = false;
    // The attributes and colours set on the terminal; -2 where unknown.
    Look look_ = {0, kDefaultColors};
    bool attrsKnown_ = false;
    int fg_ = -2, bg_ = -2;
    int acs_ = -1;  // the alternate character set: 0 off, 1 on, -1 unknown
    bool newlineIsCrLf_ = false, tabsExpanded_ = false, crLfAltered_ = false;
    int tabsUpTo_ = 0;  // the columns the stops were set in; 0 when not set
    uint32_t tabsToSet_ = 0;  // bit n: the stop at column 8n is still to set
    struct Deferred {
        int y, x;
        WireCell cell;
        Look pick;
    };
    Deferred deferred_[128] = {};
    int deferredCount_ = 0;
    int fd_ = 1;
    char out_[64 * 1024] = {};
    size_t outLen_ = 0;
};

}  // namespace ds::term
