/*
 * Builds an example board out of nothing but code and writes it to a directory. WriteDemoBoard
 * makes the directories, has BoardPath turn the data directory into the form CONFIG.MV uses, and
 * writes that record, the days from History and the pages from HelpText, each through WriteFile.
 * The days come from a generator with a fixed seed, so only the path in CONFIG.MV differs from one
 * place to another. WriteDemoBoard replaces files that are there already; BoardIn is the separate
 * test for a caller that wants to keep them.
 */
#include "data/demo_board.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace ds::demo {

namespace {

// A small fixed generator, so the board is the same on every machine
// (the standard distributions are not).
struct Rng {
    uint64_t s;
    uint32_t Next() {
        // This is SplitMix64: the state moves by a fixed step and a mixed copy of it is returned,
        // the upper 32 bits only. Each call moves the state, so a draw added, dropped or reordered
        // in History changes all that follows.
        s += 0x9E3779B97F4A7C15ull;
        uint64_t z = s;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
    // Both ends can come up: Range(1, 4) gives 1, 2, 3 or 4. hi must not be below lo, as hi = lo -
    // 1 would divide by zero.
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
    // Chance(150) is true for 0 to 149 out of 1000 values, or 15 days in a hundred.
    bool Chance(int perMille) { return Range(0, 999) < perMille; }
};

// Share of the calls, per thousand, at each of the 26 slots: modems of the
// late nineties, mostly 14400 to 33600; slots 22-25 are the board's own
// extra counters the editor does not show.
constexpr int kSpeedShare[kSpeedSlotCount] = {
    25, 3, 5, 2, 30, 6, 10, 40, 18, 130, 35, 45, 40,   // Local .. 21600
    50, 70, 170, 80, 190, 12, 25, 4, 3,                // 24000 .. 115200
    3, 2, 1, 1,                                        // not shown
};

// month runs from 1 to 12 and is not checked. February has 28 days in 1998 and 29 in 2000, which
// 400 divides.
int DaysIn(int month, int year) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Holds a value at the ends of the counter's range where a plain cast would wrap: -1 gives 0, not
// 65535.
uint16_t U16(int v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); }

// Written beside and renamed in, so that a file is never left half written.
bool WriteFile(const std::filesystem::path& p, const void* data, size_t n, std::string* error) {
    std::filesystem::path beside = p;
    // The same directory, so the rename stays on one file system and can replace the old file in
    // one step.
    beside += ".new";
    std::ofstream out(beside, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    // Closing writes out what is still buffered, so a full disk may show only here; the stream is
    // therefore tested after it.
    out.close();
    std::error_code ec;
    if (out) std::filesystem::rename(beside, p, ec);
    if (!out || ec) {
        // Takes away the unfinished copy. Its own result does not matter, as the failure is
        // already known.
        std::filesystem::remove(beside, ec);
        *error = "cannot write " + p.string();
        return false;
    }
    return true;
}

// One help line with a title band: white on blue across 79 columns.
std::string Title(const std::string& text) {
    std::string t = " " + text;
    // Pads the band to one length before the colour is set back, and cuts a title that is longer.
    t.resize(78, ' ');
    return "`1F" + t + "`07";
}

// Byte C4 is the horizontal line of the DOS character set, code page 437.
std::string Rule() { return "`09" + std::string(78, '\xC4') + "`07"; }

// Line `n` of the speed slots' keys, five to a line, each with the speed
// its slot counts.
std::string SpeedLine(size_t n) {
    static constexpr const char* kKeys[] = {"tilde", "!", "@", "#", "$", "%", "^", "&", "*", "(", ")",
                                            "-",     "=", "_", "+", "{", "}", ";", ":", ",", ".", "/"};
    // Key and speed are paired by position, so a slot added to the shown ones without a key fails
    // to compile.
    static_assert(std::size(kKeys) == kShownSlotCount);
    std::string line = "   ";
    for (size_t i = 5 * n; i < 5 * n + 5 && i < kShownSlotCount; ++i) {
        std::string entry = std::string(kKeys[i]) + " " + std::string(kSlotSpeeds[i]);
        // Padded before the colour codes go in, because those take up no column on the screen. The
        // last entry of a line needs no padding.
        if (i % 5 != 4 && i + 1 < kShownSlotCount) entry.resize(i % 5 == 0 ? 14 : 11, ' ');
        const size_t key = std::strlen(kKeys[i]);
        // Splits the entry after the key, to show the key bright and the speed in the normal
        // colour.
        line += "|15" + entry.substr(0, key) + "|07" + entry.substr(key);
    }
    return line;
}

// The header is the title line that the reader of the file skips; lines are the text as stored,
// colour codes included.
struct Page {
    const char* header;
    std::vector<std::string> lines;
};

// Each page ends with ~SP, so that it stays until Enter, and those after the first begin with ~SC
// to clear the one before. A backquote, bar or tilde in the text can be taken for a code, so the
// text names these in words. No line may begin with an at sign, which would end the page early.
std::vector<Page> HelpPages() {
    return {
        {"[page 1] The record screen",
         {
             Title("The record screen"),
             "",
             " One day of HISTORY.DAT per screen. Row 4 shows |15[day/days]|07: the number of",
             " the day shown and the number of days in the file.",
             "",
             "`0B Moving between days`07",
             "   |15Right|07 or |15]|07      the next day          |15Left|07 or |15[|07       the day before",
             "   |15Up|07 or |15PgUp|07      ten days on           |15Down|07 or |15PgDn|07    ten days back",
             "   |15Home|07            the first day         |15End|07             the last day",
             "   Up and PgUp go towards the end of the file, Down and PgDn towards its",
             "   start. A move past either end stops at the first or last day, with a beep.",
             "",
             "`0B Other keys`07",
             "   |15F1|07  this help              |15J|07  jump to a date     |15I|07  insert a day",
             "   |15D|07   delete the day shown   |15Z|07  OS shell           |15Q|07  quit the program",
             "   |15Enter|07 only beeps. Letters may be typed in lower case too. No key asks",
             "   for confirmation: D and Q act at once.",
             Rule(),
             "~SP",
         }},
        {"[page 2] Field keys",
         {
             "~SC" + Title("Field keys: type the new value, then Enter"),
             " The value is written to HISTORY.DAT at once and read back for the screen.",
             "",
             "`0B Counters`07",
             "   |151|07 Min Active      |155|07 Private Post    |159|07 Downloads",
             "   |152|07 Calls           |156|07 Netmail Post    |150|07 Upload K (kilobytes)",
             "   |153|07 New Users       |157|07 Error           |15backquote|07 Download K (kilobytes)",
             "   |154|07 Public Post     |158|07 Uploads",
             "",
             "`0B Calls by connection speed`07",
             SpeedLine(0),
             SpeedLine(1),
             SpeedLine(2),
             SpeedLine(3),
             SpeedLine(4),
             "",
             "`0B Numbers`07",
             "   |15daystats|07: decimal, or |15$|07 and hex digits, with an optional sign. A counter",
             "   keeps the low 16 bits: 70000 gives 4464, -1 gives 65535.",
             "   |15daystats-os2|07: decimal digits only; a value out of range is refused.",
             "   Upload K and Download K hold -2147483648 to 2147483647. A wrong number",
             "   beeps and the day stays as it was. A second number typed on the same",
             "   line goes to the next field chosen, without waiting.",
             "~SP",
         }},
        {"[page 3] Jump, insert, delete, shell, quit",
         {
             "~SC" + Title("Jump, insert, delete, shell and quit"),
             "",
             "`0E J`0B  Jump to entry`07",
             "   Type the date as six digits: 120597 for 12/05/97. The slashes come by",
             "   themselves, other keys are ignored, and a date cannot be corrected.",
             "   The last day in the file with that date is shown; when no day has it,",
             "   the screen stays where it was.",
             "`0E I`0B  Insert entry`07",
             "   Asks for a date the same way and puts a new day, with that date and every",
             "   counter 0, in front of the day shown. Dates are not sorted or checked.",
             "`0E D`0B  Delete entry`07",
             "   Removes the day shown at once and closes the gap in the file.",
             "`0E Z`0B  OS Shell`07",
             "   Starts the command interpreter that COMSPEC names (|15SHELL|07 when COMSPEC",
             "   is not set). Leave it with its exit command to come back to the same day.",
             "   When it cannot be started: |12Unable to load COMMAND.COM|07, then Enter.",
             "`0E F1`0B Help`07",
             "   Shows this text, HELP.DAT from the current directory.",
             "`0E Q`0B  Quit program`07",
             "   Clears the screen, closes both files and ends the program.",
             "~SP",
         }},
        {"[page 4] Files and paths",
         {
             "~SC" + Title("Where the files are looked for"),
             "",
             "`0B CONFIG.MV`07    in the directory named on the command line:",
             "              |15daystats D:\\MEROVALE|07 reads D:\\MEROVALE\\CONFIG.MV. It is only",
             "              read; it names the directory of HISTORY.DAT and holds the two",
             "              texts of the bottom line.",
             "`0B HISTORY.DAT`07  in the directory that CONFIG.MV names, one day per 103-byte",
             "              record. It must exist: the program never creates it.",
             "`0B HELP.DAT`07     this text, in the current directory.",
             "",
             "`0B Paths`07",
             "   A backslash or a slash separates directories. A name that does not exist",
             "   as written is matched without regard to case. A drive letter X: stands",
             "   for the directory in the environment variable |15DAYSTATS_DRIVE_X|07; when",
             "   that is not set, the path is not found.",
             "",
             "`0B This file`07",
             "   Pages: a title line that is never shown, the text, and a line that begins",
             "   with an at sign. A backquote and two hex digits set the background and",
             "   text colours, a bar with 00-15 the text colour and 16-31 the background;",
             "   tilde SC clears the screen and tilde SP waits for Enter.",
             "`0E Enter goes back to the record screen.`07",
             "~SP",
         }},
    };
}

}  // namespace

// Gives the directory as CONFIG.MV holds it, or an empty string when it cannot be named there.
// /tmp/demo/ becomes \tmp\demo; the closing separator goes because HistoryPathOf adds its own.
std::string BoardPath(const std::string& absDir) {
    std::string s = absDir;
    // A backslash is a separator on Windows and a name's own character elsewhere.
    constexpr bool kBackslashSeparates = std::filesystem::path::preferred_separator == '\\';
    while (s.size() > 1 && (s.back() == '/' || (kBackslashSeparates && s.back() == '\\'))) s.pop_back();
    // Where a backslash is part of a name, it would be read back as a separator and lead to
    // another directory.
    if (!kBackslashSeparates && s.find('\\') != std::string::npos) return "";
    for (char& c : s)
        if (c == '/') c = '\\';
    // HistoryPathOf adds 12 characters to this directory and the whole must stay within 255, so
    // 243 is the longest that passes.
    if (s.size() + std::strlen("\\HISTORY.DAT") > 255) return "";
    return s;
}

// Expects a directory that BoardPath has already converted; nothing is checked or changed here.
std::vector<uint8_t> ConfigBytes(const std::string& historyDir) {
    const ConfigRecord c = MakeConfig(historyDir, kFooter1, kFooter2);
    return {c.bytes, c.bytes + kConfigRecordSize};
}

std::vector<HistoryRecord> History() {
    // The seed fixes all the days below; another one gives a different board.
    Rng rng{19971015};
    std::vector<HistoryRecord> days;
    int month = 10, day = 15, year = 1997;
    // Must agree with the start date above, since the weekday is only counted on from here and not
    // worked out from the date.
    int weekday = 3;  // 10/15/97 was a Wednesday; 0 is Sunday
    for (int n = 0; n < kDemoDays; ++n) {
        HistoryRecord r;
        // The records go to the file byte for byte, and the counters below are added to, so all of
        // it has to start at zero.
        std::memset(&r, 0, sizeof r);
        char date[40];
        std::snprintf(date, sizeof date, "%02d/%02d/%02d", month, day, year % 100);
        // The date is stored with its length in front and no zero at its end, hence exactly 8
        // bytes, as in 10/15/97.
        r.DateLen = 8;
        std::memcpy(r.DateChars, date, 8);

        // More calls at weekends and over the holidays, a slow rise over the season.
        int base = 48 + n / 8;
        // Both rises can apply to one day. 12/27/97 is a Saturday with n = 73: 48 + 9 = 57, then
        // 76 for the weekend, then 114 for the holidays.
        if (weekday == 0 || weekday == 6) base = base * 4 / 3;
        if (month == 12 && day >= 24) base = base * 3 / 2;
        int calls = base + rng.Range(-12, 12);
        if (calls < 8) calls = 8;

        int active = 0;
        for (int c = 0; c < calls; ++c) {
            // The shares add up to 1000 and pick is at most 999, so the walk ends inside the
            // table. A pick of 30 takes off 25 and then 3, and the 2 left is below the 5 of slot
            // 2. Shares changed to a lower sum could run past the end.
            int pick = rng.Range(0, 999), slot = 0;
            while (pick >= kSpeedShare[slot]) pick -= kSpeedShare[slot++];
            ++r.SpeedCalls[slot];
            // Local calls, slot 0, last longer than those by modem.
            active += slot == 0 ? rng.Range(15, 90) : rng.Range(3, 35);
        }
        r.Calls = U16(calls);
        // Calls overlap when several nodes are busy, so their sum can pass the 1440 minutes of a
        // day, where it is held.
        r.Active = U16(active > 1440 ? 1440 : active);
        // Can come to -1 on a slow day, which U16 turns into 0.
        r.NewUsers = U16(calls / 25 + rng.Range(0, 3) - 1);
        r.PubPost = U16(calls / 2 + rng.Range(-6, 10));
        r.PrivPost = U16(calls / 4 + rng.Range(-4, 6));
        r.NetPost = U16(rng.Range(0, calls / 6));
        // The second draw is made only when the first one hits, so a day with an error also shifts
        // the numbers drawn after it.
        r.CritErr = U16(rng.Chance(150) ? (rng.Chance(250) ? 2 : 1) : 0);
        int uploads = calls / 12 + rng.Range(0, 3);
        int downloads = calls / 2 + rng.Range(0, calls / 3);
        r.Uploads = U16(uploads);
        r.Downloads = U16(downloads);
        // One draw for each file, so the kilobytes agree with the count. The totals can pass
        // 65535: 100 downloads of 1000 K already make 100000.
        for (int u = 0; u < uploads; ++u) r.Uk += rng.Range(20, 1500);
        for (int d = 0; d < downloads; ++d) r.Dk += rng.Range(30, 1200);

        // The board's own bytes: busiest node count, busiest hour, longest call.
        r.TailBytes[0] = static_cast<uint8_t>(rng.Range(1, 4));
        r.TailBytes[1] = static_cast<uint8_t>(rng.Range(17, 23));
        uint16_t longest = static_cast<uint16_t>(rng.Range(30, 120));
        // Copied as bytes, since the place in TailBytes need not be aligned for a 16-bit value.
        std::memcpy(&r.TailBytes[2], &longest, 2);
        days.push_back(r);

        weekday = (weekday + 1) % 7;
        // Moves to the next date after the day is stored: 10/31/97 to 11/01/97, and 12/31/97 to
        // 01/01/98.
        if (++day > DaysIn(month, year)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    return days;
}

std::string HelpText() {
    std::string out;
    for (const Page& p : HelpPages()) {
        out += p.header;
        out += "\r\n";
        for (const std::string& l : p.lines) out += l + "\r\n";
        // The line with the at sign closes the page; the next page's title line follows it
        // directly.
        out += "@\r\n";
    }
    return out;
}

// Returns the path of the first file found that marks a board, or an empty string when there is
// none.
std::string BoardIn(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path root = fs::absolute(dir, ec).lexically_normal();
    // Looks for the three files WriteDemoBoard writes, and for a CONFIG.MV in dir itself, which
    // means that dir is a board already. Links are not followed, so one that points nowhere still
    // counts as a file in the way.
    for (const fs::path& p : {root / "CONFIG.MV", root / "BOARD" / "CONFIG.MV", root / "BOARD" / "DATA" / "HISTORY.DAT",
                              root / "HELP.DAT"})
        if (fs::exists(fs::symlink_status(p, ec))) return p.string();
    return "";
}

bool WriteDemoBoard(const std::string& dir, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Made absolute because this path ends up in CONFIG.MV, which must lead to the data from any
    // current directory. A board moved later still names the old place.
    fs::path root = fs::absolute(dir, ec).lexically_normal();
    fs::path board = root / "BOARD", data = board / "DATA";
    // Directories that exist already are no error.
    fs::create_directories(data, ec);
    if (ec) {
        *error = "cannot make " + data.string() + ": " + ec.message();
        return false;
    }
    std::string historyDir = BoardPath(data.string());
    // Tested before the first file is written, so a directory that cannot be named leaves only
    // empty directories behind.
    if (historyDir.empty()) {
        *error = "the board's directory cannot be named in CONFIG.MV: " + data.string();
        return false;
    }
    std::vector<uint8_t> config = ConfigBytes(historyDir);
    std::vector<HistoryRecord> days = History();
    std::string help = HelpText();
    // Stops at the first file that fails, with its message in error; files written before it stay.
    // HELP.DAT goes beside BOARD and not into it, as the editor reads it from the current
    // directory and so is to be started from dir.
    return WriteFile(board / "CONFIG.MV", config.data(), config.size(), error) &&
           WriteFile(data / "HISTORY.DAT", days.data(), days.size() * sizeof(HistoryRecord), error) &&
           WriteFile(root / "HELP.DAT", help.data(), help.size(), error);
}

}  // namespace ds::demo
