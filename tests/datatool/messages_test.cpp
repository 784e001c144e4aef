// What daystats-data says when something is wrong: the cell as it is, on one
// line; the system's own reason; paths as this host writes them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "datatool/run_tool.h"
#include "support/fixtures.h"

namespace ds::testing {
namespace {

namespace fs = std::filesystem;

// Counts newline characters, so a raw newline let through from a cell would raise the count:
// "a\nb\n" gives 2.
size_t Lines(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

// A cell with control bytes, quoted in the CSV, is quoted back escaped: the
// message is whole and one line.
TEST(Messages, ControlBytesInACellAreEscaped) {
    Board b(Records(1));
    TempDir out;
    ASSERT_EQ(RunTool({"export", b.dir.path(), "-o", out.File("d.csv")}).status, 0);
    auto bytes = ReadBytes(out.File("d.csv"));
    std::string csv(bytes.begin(), bytes.end());
    // Everything after the header, the row's own line end included.
    const std::string row = csv.substr(csv.find('\n') + 1);
    // The cell of calls, the fifth.
    auto withCalls = [&](const std::string& cell) {
        size_t at = 0;
        // Each pass steps past one comma. In "a,b,c,d,60,x" the commas are at 1, 3, 5 and 7, so at
        // ends as 8, where the fifth cell starts. This counts on the first four cells having no
        // comma inside.
        for (int k = 0; k < 4; ++k) at = row.find(',', at) + 1;
        // Keeps what is before the cell and from the next comma on. The new cell goes in as it is,
        // so it must bring its own quotes.
        std::string r = row.substr(0, at) + cell + row.substr(row.find(',', at));
        return csv.substr(0, csv.find('\n') + 1) + r;
    };
    // The cell holds the raw bytes put into the CSV; shown is the printable text the message must
    // have in their place.
    struct Case {
        std::string cell, shown;
    };
    // The length 5 is needed because a plain literal would end at the NUL. The literal is split so
    // that the 2 is not read as part of the octal escape: the bytes are quote, 1, NUL, 2, quote.
    for (const Case& c : std::vector<Case>{{std::string("\"1\0" "2\"", 5), "\"1\\02\""},
                                           {"\"1\n2\"", "\"1\\n2\""},
                                           {"\"1\r\n2\"", "\"1\\r\\n2\""},
                                           {"\"\x1b[2J\"", "\"\\x1b[2J\""},
                                           {"\"a\\b\"", "\"a\\\\b\""}}) {
        SCOPED_TRACE(c.shown);
        std::string text = withCalls(c.cell);
        WriteBytes(out.File("bad.csv"), std::vector<uint8_t>(text.begin(), text.end()));
        ToolResult i = RunTool({"import", b.dir.path(), out.File("bad.csv")});
        EXPECT_EQ(i.status, 1);
        // The row is named by the line it starts on, also when the cell itself holds a newline.
        EXPECT_NE(i.err.find(":2:"), std::string::npos) << i.err;
        // The newline at the end of the search text makes sure that the message stops there and
        // the cell did not break it in two.
        EXPECT_NE(i.err.find("calls: " + c.shown + " is not a whole number\n"), std::string::npos) << i.err;
        EXPECT_EQ(Lines(i.err), 2u) << i.err;  // the cell's line and the count of errors
    }
}

TEST(Messages, NameTheFileAndTheSystemsReason) {
    struct Case {
        const char* what;
        // Does the damage. It runs after the input has been exported, so it may spoil the board as
        // well as the input.
        std::function<void(Board&, TempDir&)> make;
        std::vector<std::string> args;  // BOARD and IN stand for the board and the input
        std::string says;               // FILE stands for the path at fault
        std::string file;               // CONFIG, HISTORY, IN
    };
    const std::vector<Case> cases{
        {"CONFIG.MV a directory",
         [](Board& b, TempDir&) {
             // The file has to go first: create_directory fails where a plain file has the name.
             fs::remove(b.config());
             fs::create_directory(b.config());
         },
         {"export", "BOARD"}, "FILE: is a directory", "CONFIG"},
        {"HISTORY.DAT a directory, exported",
         [](Board& b, TempDir&) {
             fs::remove(b.history());
             fs::create_directory(b.history());
         },
         {"export", "BOARD"}, "FILE: is a directory", "HISTORY"},
        {"HISTORY.DAT a directory, imported",
         [](Board& b, TempDir&) {
             fs::remove(b.history());
             fs::create_directory(b.history());
         },
         {"import", "BOARD", "IN"}, "FILE: is a directory", "HISTORY"},
        {"HISTORY.DAT missing",
         [](Board& b, TempDir&) { fs::remove(b.history()); },
         {"check", "BOARD"}, "FILE: No such file or directory", "HISTORY"},
        {"CONFIG.MV short",
         [](Board& b, TempDir&) { WriteBytes(b.config(), std::vector<uint8_t>(100, 0)); },
         {"summary", "BOARD"}, "FILE: 100 bytes, shorter than", "CONFIG"},
        {"the input missing",
         [](Board&, TempDir& d) { fs::remove(d.File("in.csv")); },
         {"import", "BOARD", "IN"}, "FILE: No such file or directory: nothing was changed", "IN"},
        {"the input a directory",
         [](Board&, TempDir& d) {
             fs::remove(d.File("in.csv"));
             fs::create_directory(d.File("in.csv"));
         },
         {"import", "BOARD", "IN"}, "FILE: is a directory: nothing was changed", "IN"},
    };
    // Each case gets a fresh board and directory, so the damage of one does not reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board b(Records(2));
        TempDir d;
        // Done while the board is still whole, since the export needs the very files that make may
        // remove.
        ASSERT_EQ(RunTool({"export", b.dir.path(), "-o", d.File("in.csv")}).status, 0);
        c.make(b, d);
        std::vector<std::string> args;
        // The cases name their paths by placeholder because the temporary directories exist only
        // from here on; other arguments pass through unchanged.
        for (const std::string& a : c.args) args.push_back(a == "BOARD" ? b.dir.path() : a == "IN" ? d.File("in.csv") : a);
        std::string file = c.file == "CONFIG" ? b.config() : c.file == "HISTORY" ? b.history() : d.File("in.csv");
        std::string says = c.says;
        // Replaces the first FILE only. Each case's text must hold one, or replace throws on the
        // position npos.
        says.replace(says.find("FILE"), 4, file);
        ToolResult t = RunTool(args);
        EXPECT_EQ(t.status, 3);
        // The path must follow the program's name directly, with the reason right after it.
        EXPECT_NE(t.err.find("daystats-data: " + says), std::string::npos) << t.err;
        EXPECT_EQ(t.err.find('\\'), std::string::npos) << t.err;  // the host's own separators
    }
    // Root reads a file whatever its permission bits say, so the refusal can be seen only as
    // another user.
    if (geteuid() != 0) {
        Board b(Records(2));
        TempDir d;
        ASSERT_EQ(RunTool({"export", b.dir.path(), "-o", d.File("in.csv")}).status, 0);
        // The file is still there but cannot be opened, so the reason must differ from that of a
        // missing input.
        fs::permissions(d.File("in.csv"), fs::perms::none);
        ToolResult t = RunTool({"import", b.dir.path(), d.File("in.csv")});
        EXPECT_EQ(t.status, 3);
        EXPECT_NE(t.err.find(d.File("in.csv") + ": Permission denied"), std::string::npos) << t.err;
    }
}

// A path the board writes with a backslash is named as this host writes it.
TEST(Messages, PathsAreTheHostsOwn) {
    Board b(Records(2));
    auto bytes = b.historyBytes();
    // Forty bytes are too few for a third record, so they count as a tail after record 2.
    bytes.insert(bytes.end(), 40, 0);
    WriteBytes(b.history(), bytes);
    ToolResult t = RunTool({"export", b.dir.path()});
    // The tail is only a warning: the export goes through and the message goes to the error
    // stream.
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.err.find(b.history() + " ends in 40 bytes after record 2"), std::string::npos) << t.err;
    // Looks at the whole error text, so a backslash in any other message would fail the test too.
    EXPECT_EQ(t.err.find('\\'), std::string::npos) << t.err;
}

}  // namespace
}  // namespace ds::testing
