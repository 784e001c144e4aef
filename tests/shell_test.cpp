// The Z key with real child programs: scripts written by the test stand in
// for the command interpreter.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "runtime/profile.h"
#include "support/fixtures.h"
#include "support/probe_host.h"
#include "support/session.h"

namespace ds {
namespace {

using testing::Board;
using testing::EntryHeader;
using testing::ProbeHost;
using testing::Session;

// Puts COMSPEC and SHELL back as they were.
class EnvGuard {
  public:
    // Reads the environment as it is at this point, so a test has to create the guard before its
    // first Set. An unset variable is kept as nullopt, apart from an empty one, and is unset again
    // at the end.
    EnvGuard() : comspec_(Get("COMSPEC")), shell_(Get("SHELL")) {}
    ~EnvGuard() {
        Restore("COMSPEC", comspec_);
        Restore("SHELL", shell_);
    }
    static void Set(const char* name, const std::optional<std::string>& v) { Restore(name, v); }

  private:
    static std::optional<std::string> Get(const char* name) {
        // The value is copied at once, because a later setenv or unsetenv may invalidate the
        // pointer that getenv returned.
        const char* v = getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& v) {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    }
    std::optional<std::string> comspec_, shell_;
};

// The script ends with status 3, so the tests that run one also show that a child's nonzero exit
// is not taken for a failed start. A mode without execute bits gives a file that exists but cannot
// be run.
std::string WriteScript(const Board& b, const std::string& name, const std::string& body, mode_t mode = 0755) {
    std::string path = b.dir.File(name);
    std::string text = "#!/bin/sh\n" + body + "\nexit 3\n";
    testing::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    chmod(path.c_str(), mode);
    return path;
}

// Leaves its argument count and one variable of the environment it got.
std::string MarkScript(const Board& b, mode_t mode = 0755) {
    // The existence of MARK is the proof that the script ran. The path stands between single
    // quotes in the shell line and so may not contain one itself.
    return WriteScript(b, "shell.sh", "printf '%s %s' \"$#\" \"$DAYSTATS_PROBE\" > '" + b.dir.File("MARK") + "'", mode);
}

bool Exists(const std::string& p) { return std::filesystem::exists(p); }

// Checks the title, frame, entry header and background, and that no "Unable" message is left over
// from a shell start.
void ExpectRecordScreen(const ScreenModel& s, const std::string& header) {
    EXPECT_NE(RowText(s, 2).find("Merovale History Editor v1.0"), std::string::npos);
    EXPECT_EQ(s.cells[3][0].ch, 0xDA);
    EXPECT_EQ(EntryHeader(s), header);
    EXPECT_EQ(Background(s.cells[10][1].attr), 1);
    EXPECT_FALSE(testing::ScreenHas(s, "Unable"));
}

TEST(Shell, RunsComspecAndComesBackToTheSameEntry) {
    EnvGuard env;
    Board b(testing::Records(3));
    EnvGuard::Set("COMSPEC", MarkScript(b));
    EnvGuard::Set("SHELL", "/no/such/shell");  // COMSPEC wins
    setenv("DAYSTATS_PROBE", "handed-on", 1);
    ProbeHost h;
    SessionResult r = Session(b, h, "]ZQ");
    // EnvGuard does not cover this variable, so the test removes it itself.
    unsetenv("DAYSTATS_PROBE");
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(Exists(b.dir.File("MARK")));
    auto mark = testing::ReadBytes(b.dir.File("MARK"));
    EXPECT_EQ(std::string(mark.begin(), mark.end()), "0 handed-on");  // no arguments, our environment
    EXPECT_EQ(h.suspends(), 1);
    // There is one snapshot for each key read, taken before the key acts. Three keys and three
    // snapshots mean that Q was read at the record screen.
    ASSERT_EQ(h.atKey.size(), 3u);  // nothing waited for a key
    ExpectRecordScreen(h.atKey.back(), "2/3");
    EXPECT_EQ(testing::ShownDate(h.atKey.back()), "01/02/97");
}

TEST(Shell, WithoutComspecShellIsRun) {
    EnvGuard env;
    Board b(testing::Records(3));
    EnvGuard::Set("COMSPEC", std::nullopt);
    EnvGuard::Set("SHELL", MarkScript(b));
    ProbeHost h;
    SessionResult r = Session(b, h, "]ZQ", kOs2Profile);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Exists(b.dir.File("MARK")));
    ExpectRecordScreen(h.atKey.back(), "2/3");
}

struct FailCase {
    const char* name;
    // Empty means set to an empty string, which still counts as set: SHELL is not tried then.
    enum { Unset, Missing, Empty, NotExecutable } comspec;
    bool shellSet;  // SHELL names a working script; with COMSPEC set it must not run
};

// GoogleTest calls this to show the parameter in its messages.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class ShellFailTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(ShellFailTest, SaysUnableToLoadAndWaitsForEnter) {
    const FailCase& c = GetParam();
    EnvGuard env;
    Board b(testing::Records(3));
    // With NeitherSet this script is written too, but no variable points to it.
    std::string script = MarkScript(b, c.comspec == FailCase::NotExecutable ? 0644 : 0755);
    switch (c.comspec) {
    case FailCase::Unset: EnvGuard::Set("COMSPEC", std::nullopt); break;
    case FailCase::Missing: EnvGuard::Set("COMSPEC", b.dir.File("NOSUCH.EXE")); break;
    case FailCase::Empty: EnvGuard::Set("COMSPEC", ""); break;
    case FailCase::NotExecutable: EnvGuard::Set("COMSPEC", script); break;
    }
    // This script touches the same MARK file, so a missing MARK shows that neither variable's
    // script ran.
    EnvGuard::Set("SHELL", c.shellSet ? std::optional<std::string>(WriteScript(b, "sh2.sh", "touch '" +
                                                                                   b.dir.File("MARK") + "'"))
                                      : std::nullopt);
    ProbeHost h;
    // The D is typed into the wait, so it must not delete anything.
    SessionResult r = Session(b, h, "]ZD\rQ");
    EXPECT_EQ(r.status, 0);
    // The keys are ], Z, D, Enter and Q, so snapshot 2 is the screen at which D was read: the
    // message during the wait.
    ASSERT_EQ(h.atKey.size(), 5u);
    const ScreenModel& msg = h.atKey[2];
    // The message has 26 characters and 54 blanks fill the row to 80.
    EXPECT_EQ(RowText(msg, 1), "Unable to load COMMAND.COM" + std::string(54, ' '));
    EXPECT_EQ(msg.cells[0][0].attr, 0x07);
    EXPECT_EQ(msg.cells[12][40].attr, 0x07);  // the whole screen black
    EXPECT_EQ(msg.curX, 1);
    EXPECT_EQ(msg.curY, 2);
    EXPECT_FALSE(Exists(b.dir.File("MARK")));
    EXPECT_EQ(b.historyBytes(), testing::HistoryBytes(testing::Records(3)));
    ExpectRecordScreen(h.atKey.back(), "2/3");
}

// The name becomes part of the test's name, so it may hold letters, digits and underscores but no
// blanks.
INSTANTIATE_TEST_SUITE_P(Comspec, ShellFailTest,
                         ::testing::Values(FailCase{"NeitherSet", FailCase::Unset, false},
                                           FailCase{"MissingFile", FailCase::Missing, true},
                                           FailCase{"SetButEmpty", FailCase::Empty, true},
                                           FailCase{"NotExecutable", FailCase::NotExecutable, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Shell, FailedStartWaitsEvenAfterAFieldEdit) {
    EnvGuard env;
    Board b(testing::Records(3));
    EnvGuard::Set("COMSPEC", std::nullopt);
    EnvGuard::Set("SHELL", std::nullopt);
    ProbeHost h;
    // The edit takes 5 and leaves " 7" and the line end unread.
    SessionResult r = Session(b, h, "2" "5 7\r" "ZD\rQ");
    EXPECT_EQ(r.status, 0);
    // The keys are 2, 5, blank, 7, Enter, Z, D, Enter and Q. Snapshot 6 is the one at D, so the
    // Enter left over from the edit did not end the wait.
    ASSERT_EQ(h.atKey.size(), 9u);
    EXPECT_EQ(RowText(h.atKey[6], 1, 1, 26), "Unable to load COMMAND.COM");
    auto want = testing::Records(3);
    // The edit is stored, and the D typed into the wait deleted nothing.
    want[0].Calls = 5;
    EXPECT_EQ(b.historyBytes(), testing::HistoryBytes(want));
    ExpectRecordScreen(h.atKey.back(), "1/3");
}

TEST(Shell, DaysAppendedFromTheShellAreCounted) {
    EnvGuard env;
    auto rs = testing::Records(4);
    Board b({rs[0], rs[1], rs[2]});
    std::string extra = b.dir.File("extra.bin");
    testing::WriteBytes(extra, testing::HistoryBytes({rs[3]}));
    // The child adds the fourth record while the session is suspended, so the total of 3 counted
    // at the start is out of date on return.
    EnvGuard::Set("COMSPEC", WriteScript(b, "append.sh", "cat '" + extra + "' >> '" + b.history() + "'"));
    ProbeHost h;
    SessionResult r = Session(b, h, "]Z" + testing::kEnd + "Q");
    EXPECT_EQ(r.status, 0);
    // The ], Z and Q take one read each, and kEnd accounts for the other two. Snapshot 2 is
    // therefore the first screen after the shell: still entry 2, but already of 4.
    ASSERT_EQ(h.atKey.size(), 5u);
    ExpectRecordScreen(h.atKey[2], "2/4");
    ExpectRecordScreen(h.atKey.back(), "4/4");
    EXPECT_EQ(testing::ShownDate(h.atKey.back()), "01/04/97");
    EXPECT_EQ(b.historyBytes(), testing::HistoryBytes(rs));
}

}  // namespace
}  // namespace ds
