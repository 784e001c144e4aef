// export and import --format sqlite, run as the executables: the database
// as the sqlite3 shell sees it, and what import refuses in one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "datatool/run_tool.h"
#include "support/fixtures.h"

namespace ds::testing {
namespace {

// Zeroing first leaves no old bytes behind the text, so the text alone describes the stored date.
// It may be 8 bytes long at most, the size of DateChars.
void SetDate(HistoryRecord& r, const std::string& date) {
    std::memset(r.DateChars, 0, sizeof r.DateChars);
    r.DateLen = static_cast<uint8_t>(date.size());
    std::memcpy(r.DateChars, date.data(), date.size());
}

// The sqlite3 shell's answer to `sql`, rows on lines, cells between bars.
std::string Shell(const std::string& db, const std::string& sql) {
    ToolResult r = RunProgram(DS_SQLITE3, {"-batch", "-noheader", db, sql});
    EXPECT_EQ(r.status, 0) << sql << ": " << r.err;
    return r.out;
}

// Values that show up a wrong export: calls of 97, 108 and 5 sort differently as numbers and as
// text. The X lies past the three characters of bad, so the date column cannot show it and
// date_raw_hex has to.
std::vector<HistoryRecord> OddDays() {
    auto days = Records(3);
    days[0].Calls = 97;
    days[1].Calls = 108;
    days[2].Calls = 5;
    days[1].Uk = -5;
    SetDate(days[2], "bad");
    days[2].DateChars[7] = 'X';
    return days;
}

TEST(SqliteExport, TheShellSeesTypedColumnsTheBoardAndTheIndex) {
    Board b(OddDays());
    TempDir out;
    std::string db = out.File("days.db");
    // SOURCE_DATE_EPOCH fixes the time stored in the board table. 86461 is one day (86400) and 61
    // seconds, hence 1970-01-02T00:01:01Z.
    ToolResult e = RunTool({"export", b.dir.path(), "--format", "sqlite", "-o", db}, {"SOURCE_DATE_EPOCH=86461"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out, "");
    // As numbers, not as text (which puts 108 before 5).
    EXPECT_EQ(Shell(db, "SELECT day FROM days ORDER BY calls"), "3\n1\n2\n");
    // typeof gives the type of the stored value, not of the declared column. date_raw_hex is null
    // on day 1, whose text says all there is to its date.
    EXPECT_EQ(Shell(db, "SELECT typeof(day), typeof(date), typeof(iso_date), typeof(calls), typeof(upload_kb),"
                        " typeof(tail_hex), typeof(date_raw_hex) FROM days WHERE day = 1"),
              "integer|text|text|integer|integer|blob|null\n");
    EXPECT_EQ(Shell(db, "SELECT date, iso_date FROM days WHERE day = 2"), "01/02/97|1997-01-02\n");
    EXPECT_EQ(Shell(db, "SELECT upload_kb FROM days WHERE day = 2"), "-5\n");
    // bad is no date, so iso_date is NULL. The raw bytes are the length 03, then 62 61 64, four
    // zeros and 58 for the X.
    EXPECT_EQ(Shell(db, "SELECT date, iso_date IS NULL, hex(date_raw_hex) FROM days WHERE day = 3"),
              "bad|1|036261640000000058\n");
    EXPECT_EQ(Shell(db, "SELECT length(tail_hex) FROM days WHERE day = 3"), "16\n");
    EXPECT_EQ(Shell(db, "SELECT * FROM board"),
              "Merovale BBS|Sysop Test|" + b.dir.path() + "\\HISTORY.DAT|1970-01-02T00:01:01Z\n");
    EXPECT_EQ(Shell(db, "SELECT name FROM pragma_index_list('days')"), "days_iso_date\n");
    // The index may exist and still not serve a lookup by iso_date; its name in the query plan
    // shows that it is used.
    EXPECT_EQ(Shell(db, "EXPLAIN QUERY PLAN SELECT day FROM days WHERE iso_date = '1997-01-02'").find("days_iso_date") !=
                  std::string::npos,
              true);
}

TEST(SqliteExport, ReplacesAFileWholeLeavesNothingBesideAndRefusesAStream) {
    Board b(Records(3));
    TempDir out;
    std::string db = out.File("days.db");
    // These bytes are no database, so opening the file in place would fail: success needs a new
    // file.
    WriteBytes(db, {'o', 'l', 'd'});
    ToolResult e = RunTool({"export", b.dir.path(), "--format", "sqlite", "-o", db});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(Shell(db, "SELECT count(*) FROM days"), "3\n");
    // A count of 1 also rules out a journal, which SQLite keeps beside a database while writing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), {}), 1);

    // A directory in the way: refused, and no temporary file stays.
    std::filesystem::create_directory(out.File("dir.db"));
    e = RunTool({"export", b.dir.path(), "--format", "sqlite", "-o", out.File("dir.db")});
    EXPECT_EQ(e.status, 3) << e.err;
    EXPECT_NE(e.err.find("dir.db"), std::string::npos) << e.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), {}), 2);

    // Never over one of the board's files; a FIFO cannot hold a database.
    mkfifo(out.File("fifo").c_str(), 0600);
    for (const std::string& target : {b.history(), b.config(), out.File("fifo")}) {
        e = RunTool({"export", b.dir.path(), "--format", "sqlite", "-o", target});
        EXPECT_EQ(e.status, 2) << target << ": " << e.err;
    }
    EXPECT_EQ(ReadBytes(b.config()), ConfigBytes(b.dir.path(), "Merovale BBS", "Sysop Test"));

    // Standard output, named or by default, and standard input are streams, and a database needs a
    // file that can be read and written at any position.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"export", b.dir.path(), "--format", "sqlite", "-o", "-"},
                                          {"export", b.dir.path(), "--format", "sqlite"},
                                          {"import", b.dir.path(), "-", "--format", "sqlite"}}) {
        e = RunTool(args);
        EXPECT_EQ(e.status, 2) << e.err;
        EXPECT_NE(e.err.find("a database is"), std::string::npos) << e.err;
    }
    EXPECT_EQ(b.historyBytes(), HistoryBytes(Records(3)));
}

// The name ends up in the test's name, where googletest allows just letters, digits and
// underscores.
struct BadDatabase {
    const char* name;
    std::string sql;  // run on a good export before the import
    std::vector<std::string> errors;
    int status = 1;
};

class SqliteImportRefuses : public ::testing::TestWithParam<BadDatabase> {};

TEST_P(SqliteImportRefuses, NamingTheDayAndTheColumn) {
    const BadDatabase& c = GetParam();
    Board b(Records(5));
    TempDir out;
    std::string db = out.File("days.db");
    ASSERT_EQ(RunTool({"export", b.dir.path(), "--format", "sqlite", "-o", db}).status, 0);
    // This one value is not run as SQL: its characters overwrite the export and become the file's
    // contents.
    if (c.sql == "not a database")
        WriteBytes(db, std::vector<uint8_t>(c.sql.begin(), c.sql.end()));
    else
        Shell(db, c.sql);
    ToolResult i = RunTool({"import", b.dir.path(), db, "--format", "sqlite"});
    EXPECT_EQ(i.status, c.status) << i.err;
    // The line feed ties each error to the end of its line, so a longer message does not match.
    // Their order is not checked.
    for (const std::string& e : c.errors) EXPECT_NE(i.err.find(db + ": " + e + "\n"), std::string::npos) << i.err;
    EXPECT_EQ(b.historyBytes(), HistoryBytes(Records(5)));
    EXPECT_FALSE(std::filesystem::exists(b.dir.File("HISTORY.BAK")));
}

// EveryBadCell expects six messages from five days, as day 5 has two bad cells and reading goes on
// after an error. SQLite keeps 'many' and 1.5 as they are even in an integer column, so import has
// to check the type itself. The raw bytes 0830312f30322f3938 are the length 8 and 01/02/98, while
// the date column of day 2 says 01/02/97.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqliteImportRefuses,
    ::testing::Values(
        BadDatabase{"EveryBadCell",
                    "UPDATE days SET calls = 70000 WHERE day = 1; UPDATE days SET errors = 'many' WHERE day = 2;"
                    "UPDATE days SET tail_hex = x'0102' WHERE day = 3; UPDATE days SET upload_kb = 1.5 WHERE day = 4;"
                    "UPDATE days SET date = '123456789', date_raw_hex = x'00' WHERE day = 5;",
                    {"day 1: calls: 70000 is out of range 0 to 65535", "day 2: errors: not a number",
                     "day 3: tail_hex: 16 bytes are needed, not 2", "day 4: upload_kb: \"1.5\" is not a whole number",
                     "day 5: date: \"123456789\" is longer than 8 characters",
                     "day 5: date_raw_hex: 9 bytes are needed, not 1"}},
        BadDatabase{"RawBytesThatAreNotTheDate",
                    "UPDATE days SET date_raw_hex = x'0830312f30322f3938' WHERE day = 2",
                    {"day 2: date: does not match the date in date_raw_hex (01/02/98)"}},
        BadDatabase{"MissingAndUnknownColumns", "ALTER TABLE days DROP COLUMN calls; ALTER TABLE days ADD COLUMN note",
                    {"table days: unknown column \"note\"", "table days: the column calls is missing"}},
        BadDatabase{"NoTableOfDays", "DROP TABLE days", {"no table days"}},
        BadDatabase{"NotADatabase", "not a database", {"not an SQLite database"}}),
    [](const ::testing::TestParamInfo<BadDatabase>& i) { return std::string(i.param.name); });

TEST(SqliteImport, TakesEditedRowsInTheOrderOfTheirKeysAndZeroFillsHiddenColumns) {
    Board b(Records(4));
    TempDir out;
    std::string db = out.File("days.db");
    ASSERT_EQ(RunTool({"export", b.dir.path(), "--format", "sqlite", "-o", db}).status, 0);
    // The keys left are 0, 1 and 3, once days 4, 1 and 3. They need not start at 1 or be without
    // gaps: their order alone places the rows, giving rs[3], rs[0], rs[2].
    Shell(db, "UPDATE days SET day = 0 WHERE day = 4; DELETE FROM days WHERE day = 2;"
              "UPDATE days SET calls = 77 WHERE day = 1; ALTER TABLE days DROP COLUMN slot_25");
    ToolResult i = RunTool({"import", b.dir.path(), db, "--format", "sqlite"});
    ASSERT_EQ(i.status, 0) << i.err;
    EXPECT_NE(i.err.find(db + " has no slot_25: filled with zero bytes"), std::string::npos) << i.err;
    auto rs = Records(4);
    rs[0].Calls = 77;
    // rs[1] is passed over because day 2 was deleted.
    for (HistoryRecord* r : {&rs[0], &rs[2], &rs[3]}) r->SpeedCalls[25] = 0;
    EXPECT_EQ(b.historyBytes(), HistoryBytes({rs[3], rs[0], rs[2]}));
}

// Status 3 sets a file that cannot be opened apart from one that is there with the wrong contents,
// which gives 1.
TEST(SqliteImport, AFileThatIsNotThereIsStatus3) {
    Board b(Records(2));
    ToolResult i = RunTool({"import", b.dir.path(), b.dir.File("none.db"), "--format", "sqlite"});
    EXPECT_EQ(i.status, 3) << i.err;
    EXPECT_NE(i.err.find("none.db"), std::string::npos) << i.err;
}

}  // namespace
}  // namespace ds::testing
