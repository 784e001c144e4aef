// Start-up, the command line and the end of the program, over whole sessions
// of both profiles:
// what the screen shows, the exit status, what is left on the terminal, and
// that neither file is ever written or created.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "core/startup.h"
#include "data/state.h"
#include "hosts/script/script_host.h"
#include "runtime/console.h"
#include "os/dos.h"
#include "runtime/profile.h"
#include "screen/frames.h"
#include "support/fixtures.h"
#include "support/frame_checks.h"
#include "support/session.h"

namespace ds {
namespace {

namespace fs = std::filesystem;
using testing::Backslashed;
using testing::Board;
using testing::ConfigBytes;
using testing::ExpectBanner;
using testing::ExpectFrameLines;
using testing::kBlueBlank;
using testing::kFrame;
using testing::HistoryBytes;
using testing::OpenDescriptors;
using testing::Pad;
using testing::ReadBytes;
using testing::Records;
using testing::Session;
using testing::TempDir;
using testing::WriteBytes;

// The double line end makes the blank row 7 between the two lines that ExpectUsageScreen looks for
// on rows 6 and 8.
const std::string kUsageMessage = "DAYSTATS \"Path to CONFIG.MV\"\n\nEX: DAYSTATS D:\\MEROVALE\n";

// Pointers to the profile objects themselves, so that a test can ask which one it has by comparing
// addresses.
const Profile* const kProfiles[] = {&kDosProfile, &kOs2Profile};

// The screen and the text left behind are the same for every status, so the callers check the
// status and the note themselves. The usage text goes to standard output even when the program
// ends with 1.
void ExpectUsageScreen(const SessionResult& r) {
    ExpectBanner(r.screen);
    // The banner has its own check; from row 4 down all rows are compared, so stray text fails
    // too.
    for (int y = 4; y <= kRows; ++y) {
        std::string want = y == 6 ? "DAYSTATS \"Path to CONFIG.MV\"" : y == 8 ? "EX: DAYSTATS D:\\MEROVALE" : "";
        EXPECT_EQ(RowText(r.screen, y), Pad(want)) << "row " << y;
        for (int x = 1; x <= kCols; ++x) ASSERT_EQ(r.screen.cells[y - 1][x - 1].attr, Attribute(kLightGray, kBlack)) << x << "," << y;
    }
    EXPECT_EQ(r.screen.curX, 1);
    // The second line stands on row 8 and ends with a line end, which leaves the cursor at the
    // start of row 9.
    EXPECT_EQ(r.screen.curY, 9);
    EXPECT_EQ(r.stream, MessageStream::Stdout);
    EXPECT_EQ(r.message, kUsageMessage);
}

// The usage text is the same whatever went wrong; the line on standard
// error after it names the file tried and why.
TEST(Startup, UsageText) {
    TempDir empty, dirConfig;
    Board readOnly(Records(2));
    ASSERT_EQ(chmod(readOnly.config().c_str(), 0444), 0);
    fs::create_directory(dirConfig.File("CONFIG.MV"));
    // A drive letter is mapped to a directory by a variable of this form. Without it W: leads
    // nowhere, even if the caller's environment had one.
    unsetenv("DAYSTATS_DRIVE_W");
    struct Case {
        const char* name;
        std::string tail;
        int status;
        // What standard error gets after the usage text; empty where no file was tried.
        std::string note;
    };
    // A tail that is empty, blank or --help asks for the usage text and ends with 0. A path whose
    // CONFIG.MV cannot be opened ends with 1 and a note naming that file, with the reason in
    // words.
    const Case cases[] = {
        {"no parameter", "", 0, ""},
        {"blanks only", "   ", 0, ""},
        {"--help", "--help", 0, ""},
        {"directory without CONFIG.MV", empty.path(), 1, "daystats: " + empty.File("CONFIG.MV") + ": not found\n"},
        {"directory that does not exist", empty.path() + "/gone", 1,
         "daystats: " + empty.File("gone/CONFIG.MV") + ": not found\n"},
        {"CONFIG.MV without write access", readOnly.dir.path(), 1,
         "daystats: " + readOnly.config() + ": permission denied\n"},
        {"CONFIG.MV a directory", dirConfig.path(), 1, "daystats: " + dirConfig.File("CONFIG.MV") + ": is a directory\n"},
        {"drive letter with no directory", "W:\\BBS", 1, "daystats: W:\\BBS\\CONFIG.MV: not found\n"},
    };
    for (const Profile* p : kProfiles)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p->name) + ": " + c.name);
            SessionResult r = Session(*p, c.tail);
            EXPECT_EQ(r.status, c.status);
            ExpectUsageScreen(r);
            EXPECT_EQ(r.note, c.note);
        }
    EXPECT_TRUE(fs::is_empty(empty.path()));  // no CONFIG.MV made
}

// Another editor of the OS/2 build holds the board: this one, of either
// build, cannot share it.
TEST(Startup, ABoardHeldByAnotherEditorIsNamedAfterTheUsageText) {
    Board board(Records(2));
    OsHandle held = kNoHandle;
    int api = 0;
    // The handle stays open through both sessions and is closed after the loop, so each profile
    // finds the board held.
    ASSERT_EQ(OsOpen(board.config().c_str(), OpenMode::ReadWrite, true, &held, &api), 0);
    for (const Profile* p : kProfiles) {
        SCOPED_TRACE(p->name);
        SessionResult r = Session(*p, board.dir.path());
        EXPECT_EQ(r.status, 1);
        ExpectUsageScreen(r);
        EXPECT_EQ(r.note, "daystats: " + board.config() + ": held by another program\n");
    }
    OsClose(held, &api);
}

TEST(Startup, ShortConfigShowsErrorLine1) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{8611}}) {
        for (const Profile* p : kProfiles) {
            Board b(Records(3));
            auto config = ConfigBytes(b.dir.path(), "a", "b");
            // Cut from a complete configuration, so that the length is the one thing wrong with
            // it.
            config.resize(size);
            WriteBytes(b.config(), config);
            auto history = b.historyBytes();
            SCOPED_TRACE(std::string(p->name) + ", CONFIG.MV of " + std::to_string(size) + " bytes");
            SessionResult r = Session(*p, b.dir.path());
            EXPECT_NE(r.status, 0);
            // Needed beside the check against 0, because -1, a session still waiting for a key,
            // would pass that one.
            EXPECT_NE(r.status, -1);  // ended, not waiting for a key
            EXPECT_EQ(r.stream, MessageStream::Stderr);
            EXPECT_EQ(r.message, "Erreur lors de la lecture du fichier CONFIG.MV\n");
            ExpectBanner(r.screen);
            for (int y = 4; y <= kRows; ++y) {
                std::string want = y == 5 ? "Erreur lors de la lecture du fichier CONFIG.MV" : "";
                EXPECT_EQ(RowText(r.screen, y), Pad(want)) << "row " << y;
            }
            // The message is 46 characters long: columns 1 to 46 carry the text colour, and the
            // rest of the row is plain blue.
            for (int x = 1; x <= 46; ++x) EXPECT_EQ(r.screen.cells[4][x - 1].attr, kFrame) << x;
            for (int x = 47; x <= kCols; ++x) EXPECT_EQ(r.screen.cells[4][x - 1].attr, kBlueBlank) << x;
            EXPECT_EQ(r.screen.cells[10][10].attr, kBlueBlank);
            EXPECT_EQ(ReadBytes(b.config()), config);
            EXPECT_EQ(b.historyBytes(), history);
        }
    }
}

// A board whose HISTORY.DAT cannot be opened, and a check that none appeared.
struct NoHistory {
    const char* name;
    // Runs in a fresh directory for each profile, before CONFIG.MV is written, because the
    // configuration needs the HistoryDir it returns.
    std::function<std::string(TempDir&)> setUp;  // makes the board, gives HistoryDir
    // An empty name skips the check, as in the cases where HISTORY.DAT is there from the start or
    // the path leads outside the directory.
    std::string createdCheck;                    // relative file that must not exist after
};

// The patterns have to match a whole row of 80 columns, hence the blanks allowed at the end. The
// digits of the place are left open here and compared with each other later.
const std::regex kDosReport(R"(Runtime error 103 at [0-9A-F]{4}:[0-9A-F]{4}\. *)");
const std::regex kOs2Status(R"(I/O error: status = 103  API code = -?[0-9]+ *)");
const std::regex kOs2RunError(R"(RunError #103 at [0-9A-F]{8} *)");

TEST(Startup, MissingHistoryShowsErrorLine2AndReport103) {
    unsetenv("DAYSTATS_DRIVE_V");
    const NoHistory cases[] = {
        {"directory without HISTORY.DAT", [](TempDir& d) { return d.path(); }, "HISTORY.DAT"},
        {"directory that does not exist", [](TempDir& d) { return d.path() + "\\DATA"; }, "DATA"},
        {"HISTORY.DAT without write access",
         [](TempDir& d) {
             WriteBytes(d.File("HISTORY.DAT"), HistoryBytes(Records(2)));
             chmod(d.File("HISTORY.DAT").c_str(), 0444);
             return d.path();
         },
         ""},
        {"HISTORY.DAT is a directory",
         [](TempDir& d) {
             fs::create_directory(d.File("HISTORY.DAT"));
             return d.path();
         },
         ""},
        {"drive letter with no directory", [](TempDir&) { return std::string("V:\\BBS"); }, ""},
    };
    // Collects the place that each run reports, the DOS runs first, as kProfiles lists them.
    std::vector<std::string> places;
    for (const Profile* p : kProfiles)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p->name) + ": " + c.name);
            TempDir d;
            std::string historyDir = c.setUp(d);
            auto config = ConfigBytes(historyDir, "a", "b");
            WriteBytes(d.File("CONFIG.MV"), config);
            std::vector<uint8_t> before;
            // Stays empty when HISTORY.DAT is missing or a directory, and the comparison after the
            // session is then skipped.
            if (fs::is_regular_file(d.File("HISTORY.DAT"))) before = ReadBytes(d.File("HISTORY.DAT"));

            SessionResult r = Session(*p, d.path());
            EXPECT_EQ(r.status, kErrFileNotOpen);
            ExpectBanner(r.screen);
            EXPECT_EQ(RowText(r.screen, 4), Pad(""));
            EXPECT_EQ(RowText(r.screen, 5), Pad("Impossible D'ouvrir..."));
            std::string row6 = RowText(r.screen, 6), row7 = RowText(r.screen, 7);
            int lastRow = 6;
            std::string left = "Impossible D'ouvrir...\n";
            // The DOS profile reports on one row, the OS/2 profile on two: a status line and then
            // the run error.
            if (p == &kDosProfile) {
                EXPECT_TRUE(std::regex_match(row6, kDosReport)) << row6;
                // "Runtime error 103 at " is 21 characters long, so the place, four digits, a
                // colon and four digits, starts at index 21. With the full stop after it the
                // report ends at 31.
                places.push_back(row6.substr(21, 9));
                left += row6.substr(0, 31) + "\n";
            } else {
                lastRow = 7;
                EXPECT_TRUE(std::regex_match(row6, kOs2Status)) << row6;
                EXPECT_TRUE(std::regex_match(row7, kOs2RunError)) << row7;
                // "RunError #103 at " is 17 characters long and the place has 8 digits, so the
                // report ends at 25.
                places.push_back(row7.substr(17, 8));
                // The status line is trimmed by searching for its last character, since the API
                // code varies in length.
                left += row6.substr(0, row6.find_last_not_of(' ') + 1) + "\n" + row7.substr(0, 25) + "\n";
            }
            for (int y = lastRow + 1; y <= kRows; ++y) EXPECT_EQ(RowText(r.screen, y), Pad("")) << "row " << y;
            EXPECT_EQ(r.screen.cells[10][10].attr, kBlueBlank);  // the screen stays blue
            EXPECT_EQ(r.stream, MessageStream::Stderr);
            // The expected text was put together from the rows of the screen, so this shows that
            // standard error repeats them without their padding.
            EXPECT_EQ(r.message, left);

            if (!c.createdCheck.empty()) {
                EXPECT_FALSE(fs::exists(d.File(c.createdCheck)));
            }
            if (!before.empty()) {
                EXPECT_EQ(ReadBytes(d.File("HISTORY.DAT")), before);
            }
            EXPECT_EQ(ReadBytes(d.File("CONFIG.MV")), config);
        }
    // One call site, one place: every run reports the same one, in both formats.
    ASSERT_EQ(places.size(), 10u);
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(places[i], places[0]);
    for (size_t i = 6; i < 10; ++i) EXPECT_EQ(places[i], places[5]);
    // The DOS form has a colon in the middle; without it both profiles give the same eight digits,
    // as 1234:ABCD and 1234ABCD would.
    EXPECT_EQ(places[0].substr(0, 4) + places[0].substr(5, 4), places[5]);
}

TEST(Startup, ReportPlaceNamesTheCallSite) {
    // Ctrl-C at the record screen fails at another site than the count of a
    // missing HISTORY.DAT, so its report names another place.
    TempDir d;
    // Writes a configuration that points to a directory without HISTORY.DAT, so start-up fails at
    // that file.
    WriteBytes(d.File("CONFIG.MV"), ConfigBytes(d.path(), "a", "b"));
    SessionResult missing = Session(kOs2Profile, d.path());
    Board b(Records(1));
    SessionResult ctrlC = Session(kOs2Profile, b.dir.path(), "\x03");
    ASSERT_EQ(missing.status, kErrFileNotOpen);
    ASSERT_EQ(ctrlC.status, kErrCtrlC);
    std::smatch m1, m2;
    // Named strings, because the match results point into the text searched and are read after the
    // search.
    std::string s1 = RowText(missing.screen, 7);
    std::string s2 = ctrlC.message;
    ASSERT_TRUE(std::regex_search(s1, m1, std::regex("RunError #103 at ([0-9A-F]{8})")));
    ASSERT_TRUE(std::regex_search(s2, m2, std::regex("RunError #306 at ([0-9A-F]{8})")));
    EXPECT_NE(m1[1].str(), m2[1].str());
    // And a second Ctrl-C run names the same place again.
    Board b2(Records(4));
    // The board has another path and four records instead of one, so the message, place included,
    // does not depend on the data.
    EXPECT_EQ(Session(kOs2Profile, b2.dir.path(), "\x03").message, ctrlC.message);
}

struct Opening {
    const char* name;
    // May rewrite the board's files or the environment before the session starts, so it has to be
    // called before anything is read for a later comparison.
    std::function<std::string(Board&)> prepare;  // gives the command tail
    const char* header;
};

std::vector<Opening> OpeningCases() {
    return {
        {"empty HISTORY.DAT",
         [](Board& b) {
             // With no records the header still shows entry 1, of a total of 0.
             WriteBytes(b.history(), {});
             return b.dir.path();
         },
         "[1/0]"},
        {"ten records", [](Board& b) { return b.dir.path(); }, "[1/10]"},
        {"ten records and a fragment",
         [](Board& b) {
             // The four extra bytes do not make a whole record, and the total stays at 10.
             auto h = b.historyBytes();
             h.insert(h.end(), {9, 9, 9, 9});
             WriteBytes(b.history(), h);
             return b.dir.path();
         },
         "[1/10]"},
        {"CONFIG.MV longer than one record",
         [](Board& b) {
             auto c = ReadBytes(b.config());
             // What follows the configuration record is ignored, where a file that is too short is
             // an error.
             c.resize(c.size() + 1000, 0xEE);
             WriteBytes(b.config(), c);
             return b.dir.path();
         },
         "[1/10]"},
        {"trailing backslash on the parameter", [](Board& b) { return b.dir.path() + "\\"; }, "[1/10]"},
        {"parameter with backslashes and more parameters",
         // Appended, not " " + a temporary: GCC 12 warns falsely (-Wrestrict) on that.
         [](Board& b) { return std::string(" ").append(Backslashed(b.dir.path())).append(" extra words"); },
         "[1/10]"},
        {"HistoryDir with a trailing backslash",
         [](Board& b) {
             // The directory already ends in a backslash, and the file name still has to join onto
             // it correctly.
             WriteBytes(b.config(), ConfigBytes(Backslashed(b.dir.path()) + "\\", "Merovale BBS", "Sysop Test"));
             return b.dir.path();
         },
         "[1/10]"},
        {"HistoryDir on a drive letter",
         [](Board& b) {
             setenv("DAYSTATS_DRIVE_X", fs::path(b.dir.path()).parent_path().c_str(), 1);
             std::string base = fs::path(b.dir.path()).filename().string();
             WriteBytes(b.config(), ConfigBytes("X:\\" + base, "Merovale BBS", "Sysop Test"));
             return b.dir.path();
         },
         "[1/10]"},
    };
}

TEST(Startup, OpensTheRecordScreen) {
    for (const Profile* p : kProfiles)
        for (const auto& c : OpeningCases()) {
            SCOPED_TRACE(std::string(p->name) + ": " + c.name);
            // A new board for each run, since prepare changes the files.
            Board b(Records(10));
            std::string tail = c.prepare(b);
            SessionResult r = Session(*p, tail);
            EXPECT_EQ(r.status, -1);  // waiting at the record screen
            ExpectBanner(r.screen);
            ExpectFrameLines(r.screen, false);
            EXPECT_NE(RowText(r.screen, 4).find(std::string("\xC4\xC4\xC4\xC4\xC4") + c.header), std::string::npos)
                << RowText(r.screen, 4);
            std::string footer = "Merovale BBS, Sysop Test";
            // The footer has 24 characters: 27 blanks go in front, (78 - 24) / 2, and the other 29
            // behind.
            EXPECT_EQ(RowText(r.screen, 25), std::string(27, ' ') + footer + std::string(29, ' '));
            // The empty history is left out, as it has no first record whose date could be shown.
            if (std::string(c.header) == "[1/10]") {
                // The first record of the file is the one shown.
                EXPECT_NE(RowText(r.screen, 5).find("01/01/97"), std::string::npos) << RowText(r.screen, 5);
            }
        }
    unsetenv("DAYSTATS_DRIVE_X");
}

TEST(Startup, QuitLeavesFilesUntouchedAndTheScreenEmpty) {
    for (const Profile* p : kProfiles)
        for (const auto& c : OpeningCases())
            for (const char* quit : {"Q", "q"}) {
                SCOPED_TRACE(std::string(p->name) + ": " + c.name + ", " + quit);
                Board b(Records(10));
                std::string tail = c.prepare(b);
                auto config = ReadBytes(b.config());
                auto history = b.historyBytes();
                struct stat st;
                // Taken after prepare, which may itself write the history, and before the session.
                ASSERT_EQ(stat(b.history().c_str(), &st), 0);
                // The session runs in this process, so a file it leaves open shows up as one more
                // descriptor here.
                int fds = OpenDescriptors();

                SessionResult r = Session(*p, tail, quit);
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.message, "");
                // Quitting leaves a cleared screen in grey on black, not the blue of the record
                // screen, with the cursor in the corner.
                for (int y = 1; y <= kRows; ++y)
                    for (int x = 1; x <= kCols; ++x) {
                        ASSERT_EQ(r.screen.cells[y - 1][x - 1].ch, ' ') << x << "," << y;
                        ASSERT_EQ(r.screen.cells[y - 1][x - 1].attr, Attribute(kLightGray, kBlack)) << x << "," << y;
                    }
                EXPECT_EQ(r.screen.curX, 1);
                EXPECT_EQ(r.screen.curY, 1);
                EXPECT_EQ(ReadBytes(b.config()), config);
                EXPECT_EQ(b.historyBytes(), history);
                struct stat after;
                ASSERT_EQ(stat(b.history().c_str(), &after), 0);
                // Equal bytes alone would not reveal a write that put the same data back; the
                // modification time does.
                EXPECT_EQ(after.st_mtim.tv_sec, st.st_mtim.tv_sec);
                EXPECT_EQ(after.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
                EXPECT_EQ(OpenDescriptors(), fds);  // both files closed
                // The program's state is global, so the handles can still be looked at after the
                // session has ended.
                EXPECT_EQ(g.HistoryFile.handle, kNoHandle);
                EXPECT_EQ(g.ConfigFile.handle, kNoHandle);
            }
    unsetenv("DAYSTATS_DRIVE_X");
}

struct FooterCase {
    const char* name;
    std::vector<uint8_t> config;  // built around the board's own HistoryDir
    std::string row25;
    // The field as it was read, before the two footers are joined and cut to the row.
    std::string footer1;  // what FooterText1 holds after start-up
};

TEST(Startup, ConfigurationFields) {
    TempDir dir;
    WriteBytes(dir.File("HISTORY.DAT"), HistoryBytes(Records(2)));
    std::vector<FooterCase> cases;
    cases.push_back({"two empty footers", ConfigBytes(dir.path(), "", ""),
                     std::string(38, ' ') + ", " + std::string(40, ' '), ""});
    {
        // A length byte of 85 takes five bytes of FooterText2's place.
        auto c = ConfigBytes(dir.path(), "", "xyz");
        // FooterText1 has its length at 1004 and its characters from 1005 to 1084. A length of 85
        // reads on to 1089, over the length byte of FooterText2, 3, its "xyz" and the Q put there.
        c[1004] = 85;
        for (int i = 0; i < 80; ++i) c[1005 + i] = static_cast<uint8_t>('A' + i % 26);
        c[1089] = 'Q';
        std::string f1;
        for (int i = 0; i < 80; ++i) f1 += static_cast<char>('A' + i % 26);
        f1 += std::string("\x03xyzQ");
        // FooterText2 still has its own length of 3. The joined text has 90 characters, of which
        // 79 are shown; column 80 stays blank.
        std::string joined = f1 + ", xyz";
        cases.push_back({"FooterText1 length byte of 85", c, joined.substr(0, 79) + " ", f1});
    }
    {
        // 50 + 2 + 40 make 92 characters, and the cut at 79 falls within the second footer.
        std::string a(50, 'a'), b(40, 'b');
        cases.push_back({"joined footer of 92 characters", ConfigBytes(dir.path(), a, b),
                         (a + ", " + b).substr(0, 79) + " ", a});
    }
    {
        std::string a(38, 'a'), b(38, 'b');  // 78 joined: no padding
        cases.push_back({"joined footer of 78 characters", ConfigBytes(dir.path(), a, b), a + ", " + b + "  ", a});
    }
    {
        std::string a(39, 'a'), b(38, 'b');  // 79 joined: the last cell before the edge
        cases.push_back({"joined footer of 79 characters", ConfigBytes(dir.path(), a, b), a + ", " + b + " ", a});
    }
    {
        std::string a(40, 'a'), b(38, 'b');  // 80 joined: cut to 79
        cases.push_back({"joined footer of 80 characters", ConfigBytes(dir.path(), a, b),
                         (a + ", " + b).substr(0, 79) + " ", a});
    }
    // "abc, " has 5 characters. Half of 78 - 5 = 73, rounded down, puts 36 blanks in front, and
    // the other 39 go behind. The separator stays even though the second footer is empty.
    cases.push_back({"odd padding goes behind", ConfigBytes(dir.path(), "abc", ""),
                     std::string(36, ' ') + "abc, " + std::string(39, ' '), "abc"});
    {
        // A damaged CONFIG.MV: control characters show as their glyphs and
        // neither move the cursor, scroll the screen nor beep.
        std::string a = "Line\r\nTwo", b = "b\x07\x08\n";
        cases.push_back({"CR LF, BEL and BS in the footer", ConfigBytes(dir.path(), a, b),
                         std::string(31, ' ') + a + ", " + b + std::string(34, ' '), a});
        // The joined text has 82 characters, so 17 of the line feeds are shown, the last in column
        // 79. If one were carried out on the bottom row, the screen would scroll and the banner
        // check would fail.
        std::string c(60, 'c'), d(20, '\n');  // line feeds up to the last column
        cases.push_back({"line feeds at the edge", ConfigBytes(dir.path(), c, d), (c + ", " + d).substr(0, 79) + " ", c});
    }
    for (const Profile* p : kProfiles)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p->name) + ": " + c.name);
            // Every run writes its configuration anew into the one shared directory; the history
            // stays the same.
            WriteBytes(dir.File("CONFIG.MV"), c.config);
            SessionResult r = Session(*p, dir.path());
            EXPECT_EQ(r.status, -1);
            EXPECT_EQ(RowText(r.screen, 25), c.row25);
            // The BEL in one of the footers has to be drawn, not sounded.
            EXPECT_EQ(r.beeps, 0u);
            // The full text is kept even when the row shows only part of it.
            EXPECT_EQ(g.FooterText1.View(), c.footer1);
            ExpectBanner(r.screen);  // nothing scrolled
            ExpectFrameLines(r.screen, false);
            EXPECT_EQ(ReadBytes(dir.File("CONFIG.MV")), c.config);
        }
}

TEST(Startup, BytesOutsideTheThreeFieldsChangeNothing) {
    Board b(Records(3));
    // The two files differ in the filler byte alone, 0x00 against 0xFF, so a difference on the
    // screen would mean that a byte outside the fields was used.
    auto plain = ConfigBytes(b.dir.path(), "Merovale BBS", "Sysop Test", 0x00);
    auto noisy = ConfigBytes(b.dir.path(), "Merovale BBS", "Sysop Test", 0xFF);
    for (const Profile* p : kProfiles) {
        WriteBytes(b.config(), plain);
        SessionResult r1 = Session(*p, b.dir.path());
        WriteBytes(b.config(), noisy);
        SessionResult r2 = Session(*p, b.dir.path());
        // Both sessions have to reach the record screen first, or two equal error screens would
        // pass the comparison.
        ASSERT_EQ(r1.status, -1);
        ASSERT_EQ(r2.status, -1);
        for (int y = 1; y <= kRows; ++y)
            for (int x = 1; x <= kCols; ++x) {
                ASSERT_EQ(r1.screen.cells[y - 1][x - 1].ch, r2.screen.cells[y - 1][x - 1].ch) << x << "," << y;
                ASSERT_EQ(r1.screen.cells[y - 1][x - 1].attr, r2.screen.cells[y - 1][x - 1].attr) << x << "," << y;
            }
    }
}

TEST(Startup, EmptyHistoryDirMeansTheRootDirectory) {
    // "\HISTORY.DAT" is the root of this host's file system. The test makes
    // that file only when it can do so without touching one that exists.
    TempDir d;
    WriteBytes(d.File("CONFIG.MV"), ConfigBytes("", "a", "b"));
    if (fs::exists("/HISTORY.DAT")) GTEST_SKIP() << "/HISTORY.DAT exists already";
    // Run while the file does not exist, to show that start-up fails and does not create it.
    SessionResult missing = Session(kDosProfile, d.path());
    EXPECT_EQ(missing.status, kErrFileNotOpen);
    EXPECT_FALSE(fs::exists("/HISTORY.DAT"));

    // O_EXCL makes the call fail if the file has appeared since the check above, so an existing
    // file is not overwritten.
    int fd = open("/HISTORY.DAT", O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) GTEST_SKIP() << "cannot make /HISTORY.DAT";
    // The destructor also runs when an ASSERT returns early. It is set up after open has
    // succeeded, so it removes nothing but the file made here.
    struct Remove {
        ~Remove() { unlink("/HISTORY.DAT"); }
    } remove;
    auto bytes = HistoryBytes(Records(3));
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Closed before the sessions, which open the file themselves.
    close(fd);
    SessionResult shown = Session(kDosProfile, d.path());
    EXPECT_NE(RowText(shown.screen, 4).find("[1/3]"), std::string::npos) << RowText(shown.screen, 4);
    SessionResult quit = Session(kDosProfile, d.path(), "Q");
    EXPECT_EQ(quit.status, 0);
    EXPECT_EQ(ReadBytes("/HISTORY.DAT"), bytes);
}

struct ParamCase {
    std::string tail;
    std::string dos;
    std::string os2;
};

TEST(CommandLine, FirstParameterByProfile) {
    // In both profiles blanks and tabs separate, and a missing closing quote runs to the end. For
    // DOS a comma is an ordinary character and a quote counts only at the start, so a"b c"d gives
    // a"b. For OS/2 commas separate too, leading ones are skipped, and a quote works anywhere,
    // which gives ab cd. An empty pair of quotes is an empty parameter; the next word does not
    // take its place.
    const ParamCase cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {"D:\\MEROVALE", "D:\\MEROVALE", "D:\\MEROVALE"},
        {"  D:\\BBS  extra", "D:\\BBS", "D:\\BBS"},
        {"\tD:\\BBS\tx", "D:\\BBS", "D:\\BBS"},
        {"\"C:\\MY BBS\" x", "C:\\MY BBS", "C:\\MY BBS"},
        {"  \"C:\\MY BBS", "C:\\MY BBS", "C:\\MY BBS"},  // no closing quote
        {"\"a b\"c d", "a bc", "a bc"},
        {"a,b c", "a,b", "a"},
        {",,a b", ",,a", "a"},
        {"a\"b c\"d e", "a\"b", "ab cd"},
        {"\"\" x", "", ""},
        {"\"a,b\",c", "a,b,c", "a,b"},
    };
    for (const auto& c : cases) {
        // The profile is a global setting that FirstParameter follows, so it has to be selected
        // before each call.
        SelectProfile(kDosProfile);
        EXPECT_EQ(FirstParameter(c.tail.c_str()).View(), c.dos) << "DOS: " << c.tail;
        SelectProfile(kOs2Profile);
        EXPECT_EQ(FirstParameter(c.tail.c_str()).View(), c.os2) << "OS/2: " << c.tail;
    }
}

TEST(CommandLine, JoinedArgumentsKeepABlankOrCommaArgumentWhole) {
    struct Case {
        std::string arg, tail;
    };
    const Case cases[] = {
        {"/tmp/my board", "\"/tmp/my board\" second"},
        {"/tmp/a,b", "\"/tmp/a,b\" second"},
        {"/tmp/plain", "/tmp/plain second"},
    };
    for (const Case& c : cases)
        for (const Profile* p : {&kDosProfile, &kOs2Profile}) {
            // The strings own the characters that argv points to, so they have to stay alive and
            // unchanged until the join is done. The program name comes first and does not appear
            // in the tail.
            std::vector<std::string> args = {"daystats", c.arg, "second"};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            char tail[512];
            SelectProfile(*p);
            JoinCommandTail(static_cast<int>(argv.size()), argv.data(), tail);
            // An argument with a comma is quoted for DOS as well, although a comma does not
            // separate there, so both profiles get the same tail.
            EXPECT_EQ(std::string(tail), c.tail) << p->name;
            // Reading the tail back has to give the argument without the quotes that the join
            // added.
            EXPECT_EQ(FirstParameter(tail).View(), c.arg) << p->name;
        }
}

TEST(CommandLine, SessionsFollowTheProfilesRules) {
    TempDir root;
    // The blank in the name is what splits this path when it is given without quotes.
    std::string dir = root.File("my board");
    fs::create_directory(dir);
    WriteBytes(dir + "/CONFIG.MV", ConfigBytes(dir, "a", "b"));
    WriteBytes(dir + "/HISTORY.DAT", HistoryBytes(Records(2)));
    std::string plainDir = root.File("plain");
    fs::create_directory(plainDir);
    WriteBytes(plainDir + "/CONFIG.MV", ConfigBytes(plainDir, "a", "b"));
    WriteBytes(plainDir + "/HISTORY.DAT", HistoryBytes(Records(3)));
    struct Case {
        const Profile* profile;
        std::string tail;
        int status;  // -1: the record screen is up
        const char* header;
    };
    // With ",junk" OS/2 stops at the comma and finds the board, while DOS takes the whole as the
    // name of a directory that does not exist. The boards have two and three records, so the
    // header tells which one was opened.
    const Case cases[] = {
        {&kOs2Profile, "\"" + dir + "\"", -1, "[1/2]"},
        {&kDosProfile, "\"" + dir + "\"", -1, "[1/2]"},
        {&kDosProfile, dir, 1, nullptr},  // the blank splits it
        {&kOs2Profile, plainDir + ",junk", -1, "[1/3]"},
        {&kDosProfile, plainDir + ",junk", 1, nullptr},
        {&kDosProfile, plainDir + " junk", -1, "[1/3]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile->name) + ": " + c.tail);
        SessionResult r = Session(*c.profile, c.tail);
        EXPECT_EQ(r.status, c.status);
        // Null where the session ends with the usage text and there is no header to look for.
        if (c.header) {
            EXPECT_NE(RowText(r.screen, 4).find(c.header), std::string::npos);
        }
        if (c.status == 1) ExpectUsageScreen(r);
    }
}

}  // namespace
}  // namespace ds
