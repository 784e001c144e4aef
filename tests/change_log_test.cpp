// The change log beside HISTORY.DAT: what each change of the editor puts in
// it before the change is made, a damaged or full log, and a log that cannot
// be written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/change_log.h"
#include "os/os.h"
#include "runtime/profile.h"
#include "support/fixtures.h"
#include "support/session.h"

namespace ds {
namespace {

using testing::Board;
using testing::Records;
using testing::Session;

std::vector<std::string> Lines(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::vector<LogEntry> Entries(const Board& b) {
    std::vector<LogEntry> out;
    for (const std::string& l : Lines(b.dir.File(kChangeLogName))) {
        LogEntry e;
        EXPECT_TRUE(ParseLogLine(l, &e)) << l;
        out.push_back(e);
    }
    return out;
}

// Set, or unset with an empty value, for both builds.
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    if (*value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}

bool Same(const HistoryRecord& a, const HistoryRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct ChangeCase {
    const char* name;
    const char* keys;
    LogKind kind;
    int64_t index;
};

class EditorChangeTest : public ::testing::TestWithParam<ChangeCase> {};

// One entry per change, naming the day and holding the bytes it had and gets.
TEST_P(EditorChangeTest, LeavesOneEntryWithTheBytesBeforeAndAfter) {
    const ChangeCase& c = GetParam();
    for (const Profile* p : {&kDosProfile, &kOs2Profile}) {
        SCOPED_TRACE(p->name);
        const auto days = Records(4);
        Board b(days);
        SessionResult r = Session(b, std::string(c.keys) + "q", *p);
        ASSERT_EQ(r.status, 0) << r.message;
        const auto after = b.historyBytes();
        const std::vector<LogEntry> log = Entries(b);
        ASSERT_EQ(log.size(), 1u);
        const LogEntry& e = log[0];
        EXPECT_EQ(e.number, 1u);
        EXPECT_STREQ(e.program, p->program);
        EXPECT_STREQ(e.build, p->name);
        EXPECT_STREQ(e.system, OsSystemName());
        EXPECT_EQ(std::strlen(e.time), 20u);
        EXPECT_EQ(e.change.kind, c.kind);
        EXPECT_EQ(e.change.index, c.index);
        const size_t at = static_cast<size_t>(c.index) * kHistoryRecordSize;
        HistoryRecord now;
        std::memcpy(&now, after.data() + at, sizeof now);
        switch (c.kind) {
        case LogKind::Edit:
            EXPECT_TRUE(Same(e.change.day, days[static_cast<size_t>(c.index)]));
            EXPECT_TRUE(Same(e.change.next, now));
            EXPECT_EQ(static_cast<int>(now.Calls), 25);
            break;
        case LogKind::Insert:
            EXPECT_EQ(e.change.count, 4);
            EXPECT_TRUE(Same(e.change.day, now));
            break;
        case LogKind::Delete:
            EXPECT_EQ(e.change.count, 4);
            EXPECT_TRUE(Same(e.change.day, days[static_cast<size_t>(c.index)]));
            ASSERT_TRUE(e.change.hasNext);
            EXPECT_TRUE(Same(e.change.next, now));
            break;
        default: ADD_FAILURE();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ChangeLog, EditorChangeTest,
                         ::testing::Values(ChangeCase{"Edit", "]225\r", LogKind::Edit, 1},
                                           ChangeCase{"Insert", "]I010297", LogKind::Insert, 1},
                                           ChangeCase{"Delete", "]D", LogKind::Delete, 1}),
                         [](const auto& c) { return std::string(c.param.name); });

// A log cut in the middle of an entry, or overwritten, is set aside whole
// and a new one begun; the editor goes on editing.
TEST(ChangeLog, DamagedLogIsSetAsideAndTheEditorGoesOn) {
    for (const char* damage : {"1 2027-01-01T00:00:00Z daystats DOS posix - E 0 6", "\x01\x02garbage\n"}) {
        Board b(Records(3));
        testing::WriteBytes(b.dir.File(kChangeLogName), std::vector<uint8_t>(damage, damage + std::strlen(damage)));
        SessionResult r = Session(b, "225\r" "]I010297" "q");
        ASSERT_EQ(r.status, 0) << r.message;
        EXPECT_EQ(r.beeps, 0u);
        EXPECT_EQ(b.historyBytes().size(), 4u * kHistoryRecordSize);
        const auto aside = testing::ReadBytes(b.dir.File(kDamagedLogName));
        EXPECT_EQ(std::string(aside.begin(), aside.end()), damage);
        const std::vector<LogEntry> log = Entries(b);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].number, 1u);
        EXPECT_EQ(log[1].change.kind, LogKind::Insert);
    }
}

// Past the limit the log becomes the older one, and the numbers go on.
TEST(ChangeLog, FullLogBecomesTheOlderOne) {
    Board b(Records(3));
    SetVariable(kLogLimitVariable, "600");
    SessionResult r = Session(b, "21\r" "22\r" "23\r" "24\r" "q");
    SetVariable(kLogLimitVariable, "");
    ASSERT_EQ(r.status, 0) << r.message;
    const auto older = Lines(b.dir.File(kOlderLogName)), newer = Lines(b.dir.File(kChangeLogName));
    // An edit's entry is some 280 bytes: the log has passed 600 after the
    // third, and the fourth begins a new one.
    EXPECT_EQ(older.size(), 3u);
    EXPECT_EQ(newer.size(), 1u);
    LogEntry last;
    ASSERT_TRUE(ParseLogLine(newer.back(), &last));
    EXPECT_EQ(last.number, 4u);
    EXPECT_FALSE(std::filesystem::exists(b.dir.File(kDamagedLogName)));
}

// A log that cannot be written refuses the change: a beep, the file as it
// was, the reason when the run ends.
TEST(ChangeLog, UnwritableLogRefusesTheChange) {
    for (const Profile* p : {&kDosProfile, &kOs2Profile})
        for (const char* keys : {"225\r", "I010297", "D"}) {
            SCOPED_TRACE(std::string(p->name) + " " + keys);
            Board b(Records(3));
            std::filesystem::create_directory(b.dir.File(kChangeLogName));
            const auto before = b.historyBytes();
            SessionResult r = Session(b, std::string(keys) + "q", *p);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.beeps, 1u);
            EXPECT_EQ(b.historyBytes(), before);
            EXPECT_NE(r.message.find("HISTORY.LOG: "), std::string::npos) << r.message;
            EXPECT_NE(r.message.find("the change log cannot be written, so no change was made"), std::string::npos)
                << r.message;
        }
}

}  // namespace
}  // namespace ds
