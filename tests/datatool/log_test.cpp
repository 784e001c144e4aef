// daystats-data log: the entries of the change log, newest first, as text
// and JSON, from a time on, into a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "data/change_log.h"
#include "datatool/run_tool.h"
#include "support/fixtures.h"

namespace ds::testing {
namespace {

// The log of an edit of day 57's calls, a deletion of day 2 and an import.
struct LoggedBoard {
    // Declared before b, which is built from it: members are initialised in the order of
    // declaration.
    std::vector<HistoryRecord> days = Records(60);
    Board b{days};
    // Writes the three entries by hand, oldest first, without touching days, so a test can still
    // look up day 57 as days[56]. The checks are EXPECT because ASSERT returns from the function,
    // which a constructor does not allow.
    LoggedBoard() {
        // The author holds for the entries appended after it: the edit and the deletion go under
        // this name, the import under the one set further down.
        SetLogAuthor("daystats", "DOS");
        LogFault f;
        LogChange edit;
        edit.kind = LogKind::Edit;
        // Counts from zero, so 56 is the day the log prints as 57; the deletion's index 1 likewise
        // prints as day 2.
        edit.index = 56;
        edit.day = days[56];
        edit.next = days[56];
        // Old and new calls are both set here, so the expected "calls 60 -> 66" does not hang on
        // what Records fills in.
        edit.next.Calls = 66;
        edit.day.Calls = 60;
        // Offset and size point at the two bytes of Calls; day and next are otherwise the same
        // record before and after.
        edit.offset = offsetof(HistoryRecord, Calls);
        edit.size = 2;
        EXPECT_TRUE(AppendToLog(b.history().c_str(), edit, &f));
        LogChange del;
        del.kind = LogKind::Delete;
        del.index = 1;
        del.count = 60;
        del.day = days[1];
        // The day that followed the deleted one goes along, and hasNext says that there is one.
        del.hasNext = true;
        del.next = days[2];
        EXPECT_TRUE(AppendToLog(b.history().c_str(), del, &f));
        SetLogAuthor("daystats-data", "tool");
        LogChange import;
        import.kind = LogKind::Import;
        import.count = 60;
        import.changed = 3;
        import.added = 1;
        import.backup = {6180, 0x0123456789abcdefull};
        EXPECT_TRUE(AppendToLog(b.history().c_str(), import, &f));
    }
};

// Splits at each newline and leaves it out. For "ab\ncd\n" the first pass finds the newline at 2,
// takes "ab" and goes on at 3; the second finds it at 5, takes "cd" and stops at 6, the size.
// Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

TEST(Log, NewestFirstOneLineEach) {
    LoggedBoard l;
    ToolResult r = RunTool({"log", l.b.dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = Lines(r.out);
    // Fatal, because the checks below index lines[0] to lines[2].
    ASSERT_EQ(lines.size(), 3u) << r.out;
    // The entries name the user who ran the test, so the expectation is taken from the same
    // environment, with "-" where USER is unset.
    const std::string user = std::getenv("USER") ? std::getenv("USER") : "-";
    // Entries are numbered from the oldest, so the first line shown, the import written last,
    // carries #3.
    EXPECT_NE(lines[0].find("#3  "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("  daystats-data (tool, posix, " + user + ")  import: 3 changed, 1 added, 0 removed"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("  daystats (DOS, posix, " + user + ")  day 2 (01/02/97) deleted"), std::string::npos)
        << lines[1];
    // Copied into a string of its own, since the DateText temporary is gone after this statement.
    const std::string date(DateText(l.days[56]).View());
    EXPECT_NE(lines[2].find("day 57 (" + date + "): calls 60 -> 66"), std::string::npos) << lines[2];
}

TEST(Log, JsonSinceAndOutputFile) {
    LoggedBoard l;
    ToolResult r = RunTool({"log", l.b.dir.path(), "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j[0]["kind"], "import");
    EXPECT_EQ(j[0]["backup_size"], 6180);
    // A string of sixteen hex digits, so the leading zero of 0x0123456789abcdef is kept.
    EXPECT_EQ(j[0]["backup_hash"], "0123456789abcdef");
    EXPECT_EQ(j[2]["kind"], "edit");
    // The day as a person counts it, index 56 plus one, as in the text form.
    EXPECT_EQ(j[2]["day"], 57);
    EXPECT_EQ(j[2]["old"], 60);
    EXPECT_EQ(j[2]["new"], 66);
    // Nothing was changed after the year 2999; everything since 2000.
    EXPECT_EQ(RunTool({"log", l.b.dir.path(), "--since", "2999-01-01"}).out, "");
    // A time of day may follow the date; the 2999 case above gives the date alone.
    EXPECT_EQ(Lines(RunTool({"log", l.b.dir.path(), "--since", "2000-01-01 00:00"}).out).size(), 3u);
    // Text that is no date is a usage error, status 2, and not an empty result.
    EXPECT_EQ(RunTool({"log", l.b.dir.path(), "--since", "yesterday"}).status, 2);
    TempDir out;
    ToolResult f = RunTool({"log", l.b.dir.path(), "-o", out.File("log.txt")});
    ASSERT_EQ(f.status, 0) << f.err;
    const auto bytes = ReadBytes(out.File("log.txt"));
    // "-o -" writes to standard output. Nothing is logged between the two runs, so file and output
    // must match byte for byte.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), RunTool({"log", l.b.dir.path(), "-o", "-"}).out);
    // The log is one of the board's files.
    EXPECT_EQ(RunTool({"log", l.b.dir.path(), "-o", l.b.dir.File("HISTORY.LOG")}).status, 2);
}

// A line that is no entry is left out and said; a damaged log set aside is said.
TEST(Log, DamageIsReported) {
    LoggedBoard l;
    {
        // The inner block closes the stream, so the bytes are on disk before the tool reads them.
        // Append mode keeps the three entries, which makes the new line number 4, the number the
        // message must give.
        std::ofstream log(l.b.dir.File("HISTORY.LOG"), std::ios::app | std::ios::binary);
        // Stops after the program's name and has no newline, like a write that broke off.
        log << "1 2027-01-01T00:00:00Z daystats";
    }
    WriteBytes(l.b.dir.File("HISTORY.LGX"), {'x'});
    ToolResult r = RunTool({"log", l.b.dir.path()});
    // Damage is told on the error stream only: the status stays 0 and the three good entries are
    // still shown.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Lines(r.out).size(), 3u);
    EXPECT_NE(r.err.find("HISTORY.LOG:4: an entry cut short, left out"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("HISTORY.LGX: a damaged change log, set aside"), std::string::npos) << r.err;
}

// Hashes the bytes in one go with the program's own FileHasher, to compare with the id the import
// logged.
FileId IdOf(const std::vector<uint8_t>& bytes) {
    FileHasher h;
    h.Add(bytes.data(), bytes.size());
    return h.Id();
}

// An import's entry names the HISTORY.BAK it made and the file it left.
TEST(Log, ImportEntryNamesItsBackup) {
    auto days = Records(5);
    Board b(days);
    TempDir out;
    ASSERT_EQ(RunTool({"export", b.dir.path(), "-o", out.File("d.csv")}).status, 0);
    // One changed day and one added make the counts in the entry: five days become six.
    days[2].Calls = 7;
    days.push_back(days[0]);
    // A second board serves only to have the tool itself write the edited CSV.
    Board edited(days);
    ASSERT_EQ(RunTool({"export", edited.dir.path(), "-o", out.File("e.csv")}).status, 0);
    // Read before the import, which replaces these bytes.
    const auto before = b.historyBytes();
    ToolResult i = RunTool({"import", b.dir.path(), out.File("e.csv")});
    ASSERT_EQ(i.status, 0) << i.err;
    ToolResult j = RunTool({"log", b.dir.path(), "--json"});
    const auto log = nlohmann::json::parse(j.out);
    ASSERT_EQ(log.size(), 1u) << j.out;
    EXPECT_EQ(log[0]["kind"], "import");
    EXPECT_EQ(log[0]["program"], "daystats-data");
    EXPECT_EQ(log[0]["build"], "tool");
    EXPECT_EQ(log[0]["text"], "import: 1 changed, 1 added, 0 removed; 6 days");
    const auto bak = ReadBytes(b.dir.File("HISTORY.BAK"));
    // Ties the backup to the file before the import, so the size and hash below are checked
    // against the right bytes.
    ASSERT_EQ(bak, before);
    EXPECT_EQ(log[0]["backup_size"], static_cast<int64_t>(bak.size()));
    // Sixteen digits and the closing NUL. The cast gives %llx the exact type it asks for, whatever
    // type the hash has.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(IdOf(bak).hash));
    EXPECT_EQ(log[0]["backup_hash"], hash);
}

// An import whose entry cannot be written changes nothing.
TEST(Log, UnwritableLogRefusesTheImport) {
    Board b(Records(5));
    TempDir out;
    ASSERT_EQ(RunTool({"export", b.dir.path(), "-o", out.File("d.csv")}).status, 0);
    // Seven days against five, so the import has something to change and unchanged bytes do show a
    // refusal.
    Board other(Records(7));
    ASSERT_EQ(RunTool({"export", other.dir.path(), "-o", out.File("e.csv")}).status, 0);
    // A directory under the log's name cannot be opened for writing even by root, whom permission
    // bits would not stop.
    std::filesystem::create_directory(b.dir.File("HISTORY.LOG"));
    const auto before = b.historyBytes();
    ToolResult i = RunTool({"import", b.dir.path(), out.File("e.csv")});
    EXPECT_EQ(i.status, 3);
    EXPECT_NE(i.err.find("HISTORY.LOG: is a directory: the change log cannot be written, so nothing was changed"),
              std::string::npos)
        << i.err;
    EXPECT_EQ(b.historyBytes(), before);
    // The refusal leaves no backup behind either.
    EXPECT_FALSE(std::filesystem::exists(b.dir.File("HISTORY.BAK")));
}

// No log yet: nothing to show, and no error.
TEST(Log, NoLogShowsNothing) {
    Board b(Records(3));
    ToolResult r = RunTool({"log", b.dir.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace ds::testing
