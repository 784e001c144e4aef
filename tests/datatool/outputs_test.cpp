// Where daystats-data writes an output: never over one of the board's files
// however the path reaches it, a regular file only renamed in when complete
// (a link followed, the mode kept), anything else written as it goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "datatool/run_tool.h"
#include "support/fixtures.h"

namespace ds::testing {
namespace {

namespace fs = std::filesystem;

// Directory order is unspecified, so the names are sorted before two listings are compared. Links,
// pipes and directories are listed too, so a leftover of any kind shows.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every file of the board directory, by name, with its bytes.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::string& dir) {
    std::map<std::string, std::vector<uint8_t>> files;
    // A directory such as sub has no bytes to read and is left out. The map sorts by name, so two
    // snapshots compare equal whatever order the directory gave.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().filename().string()] = ReadBytes(e.path().string());
    return files;
}

std::vector<std::vector<std::string>> WritingCommands(const std::string& board, const std::string& out) {
    return {{"export", board, "-o", out}, {"export", board, "--format", "json", "-o", out}, {"report", board, "-o", out}};
}

// Ten spellings times three commands make 30 runs, each of which must end with status 2, print
// nothing to standard output and leave both directories as they were.
TEST(Outputs, TheBoardsFilesAreRefusedHoweverNamed) {
    Board b(Records(3));
    WriteBytes(b.dir.File("HISTORY.BAK"), HistoryBytes(Records(2)));
    TempDir side;
    fs::create_symlink(b.history(), side.File("to-history"));
    // A hard link has no target to resolve: it is a second name for the same inode, so comparing
    // resolved paths would miss it and the files' identity has to be compared.
    fs::create_hard_link(b.config(), side.File("config-again"));
    fs::create_directory_symlink(b.dir.path(), side.File("board-link"));
    // Without this directory sub/../CONFIG.MV would not resolve at all.
    fs::create_directory(b.dir.File("sub"));
    // HELP.DAT belongs to the current directory here, not the board's. It must be absent first, or
    // the later checks that it was not created would mean nothing.
    std::string help = fs::current_path().string() + "/HELP.DAT";
    ASSERT_FALSE(fs::exists(help));
    struct Case {
        std::string out, names;  // the output, and the board's file it is
    };
    // Names in another case are refused even where the file system tells case apart and would make
    // a separate file.
    const std::vector<Case> cases{
        {b.history(), b.history()},
        {b.dir.File("sub/../CONFIG.MV"), b.config()},
        {b.dir.File("history.dat"), b.history()},
        {b.dir.File("Config.Mv"), b.config()},
        {side.File("to-history"), b.history()},
        {side.File("config-again"), b.config()},
        {side.File("board-link/HISTORY.DAT"), b.history()},
        {b.dir.File("HISTORY.BAK"), b.dir.File("HISTORY.BAK")},
        {help, "HELP.DAT"},
        {"help.dat", "HELP.DAT"},
    };
    auto before = Snapshot(b.dir.path());
    auto sideBefore = Names(side.path());
    for (const Case& c : cases) {
        for (const auto& args : WritingCommands(b.dir.path(), c.out)) {
            std::string line;
            for (const std::string& a : args) line += " " + a;
            SCOPED_TRACE(line);
            ToolResult t = RunTool(args);
            EXPECT_EQ(t.status, 2) << t.err;
            EXPECT_NE(t.err.find(c.out + " is "), std::string::npos) << t.err;
            EXPECT_NE(t.err.find(c.names + ", one of the board's files: nothing was written"), std::string::npos)
                << t.err;
            EXPECT_EQ(t.out, "");
            EXPECT_EQ(Snapshot(b.dir.path()), before);
            EXPECT_EQ(Names(side.path()), sideBefore);
            EXPECT_FALSE(fs::exists(help));
            EXPECT_FALSE(fs::exists("help.dat"));
        }
    }
    // A board's HISTORY.BAK not made yet is refused by its name too.
    fs::remove(b.dir.File("HISTORY.BAK"));
    // With the file gone there is no inode to compare, so the name has to give it away, whatever
    // its case.
    ToolResult t = RunTool({"export", b.dir.path(), "-o", b.dir.File("History.Bak")});
    EXPECT_EQ(t.status, 2) << t.err;
    EXPECT_FALSE(fs::exists(b.dir.File("History.Bak")));
}

TEST(Outputs, ARegularFileIsReplacedWholeThroughItsLinkWithItsMode) {
    Board b(Records(3));
    TempDir out;
    std::string target = out.File("days.csv"), link = out.File("link.csv");
    WriteBytes(target, {'o', 'l', 'd'});
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a mode that was
    // not carried over would show.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // The link's text is relative: it resolves from the link's own directory, not from the one the
    // tool runs in.
    fs::create_symlink("days.csv", link);
    struct stat before;
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    ToolResult t = RunTool({"export", b.dir.path(), "-o", link});
    ASSERT_EQ(t.status, 0) << t.err;
    ToolResult direct = RunTool({"export", b.dir.path()});
    EXPECT_TRUE(fs::is_symlink(link));
    std::string text(direct.out);
    auto bytes = ReadBytes(target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
    struct stat after;
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    // The mask keeps the permission, set-id and sticky bits and drops the file type that st_mode
    // also carries.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file, renamed in
    EXPECT_EQ(Names(out.path()), (std::vector<std::string>{"days.csv", "link.csv"}));
}

// The shell lowers the limit and then execs the tool, so the status seen is the tool's own. The
// arguments after the script become $0, $1 and $2, which needs no quoting of the paths.
TEST(Outputs, AFailedWriteLeavesTheFileThatWasThere) {
    Board b(Records(200));
    TempDir out;
    std::string target = out.File("days.csv");
    WriteBytes(target, {'o', 'l', 'd'});
    // A file-size limit of 1 KB stops the export in its first block.
    ToolResult t = RunProgram("/bin/sh", {"-c", "ulimit -f 1; exec \"$0\" export \"$1\" -o \"$2\"", kTool,
                                          b.dir.path(), target});
    // Going over the limit raises SIGXFSZ, which by default ends the process. Status 3, not 128
    // plus the signal, shows that the tool lived on to report the error.
    EXPECT_EQ(t.status, 3) << t.err;
    EXPECT_NE(t.err.find(target + ": File too large"), std::string::npos) << t.err;
    EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(Names(out.path()), std::vector<std::string>{"days.csv"});
}

TEST(Outputs, WhatIsNotARegularFileIsWrittenAsItGoes) {
    Board b(Records(3));
    std::string whole = RunTool({"export", b.dir.path()}).out;
    ASSERT_FALSE(whole.empty());
    TempDir out;
    std::string fifo = out.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    // Opening a FIFO blocks until the other end is opened too, so the reading has to run beside
    // the tool. The string belongs to this thread until the join.
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        read.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    ToolResult t = RunTool({"export", b.dir.path(), "-o", fifo});
    reader.join();
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(read, whole);

    t = RunTool({"export", b.dir.path(), "-o", "/dev/null"});
    EXPECT_EQ(t.status, 0) << t.err;
    // A file renamed over the device would be a regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    t = RunTool({"export", b.dir.path(), "-o", "-"});
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, whole);
    // A full device, through a link, fails as it is written. (Through a
    // link of its own: a tool that removes a failed output takes the link.)
    fs::create_symlink("/dev/full", out.File("full"));
    t = RunTool({"export", b.dir.path(), "-o", out.File("full")});
    EXPECT_EQ(t.status, 3);
    EXPECT_NE(t.err.find(out.File("full") + ": No space left on device"), std::string::npos) << t.err;
    EXPECT_TRUE(fs::is_symlink(out.File("full")));
    t = RunTool({"report", b.dir.path(), "-o", out.path()});
    EXPECT_EQ(t.status, 3);
    EXPECT_NE(t.err.find(out.path() + ": is a directory"), std::string::npos) << t.err;
    EXPECT_EQ(Names(out.path()), (std::vector<std::string>{"full", "pipe"}));
}

}  // namespace
}  // namespace ds::testing
