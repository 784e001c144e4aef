// daystats-data import, run as the executable: the round trip through the
// real files, what it keeps, what it refuses, and an editor holding the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "datatool/run_tool.h"
#include "e2e/program.h"
#include "e2e/programs.h"
#include "os/os.h"
#include "support/fixtures.h"

namespace ds::testing {
namespace {

// Returns whole records of random bytes followed by `fragment` stray ones. Since nearly every byte
// value turns up in every field, a field that export or import normalises shows as a difference in
// the round trip.
std::vector<uint8_t> RandomHistory(std::mt19937_64& rng, size_t records, size_t fragment) {
    std::vector<uint8_t> b(records * kHistoryRecordSize + fragment);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    // Half the days with a date of the board's shape, so that ranges and
    // iso_date see real dates too.
    for (size_t r = 0; r < records; r += 2) {
        // Eight characters and the terminating NUL fit in the ten bytes. The day stops at 28 so
        // that the date exists in every month, February included.
        char d[10];
        std::snprintf(d, sizeof d, "%02d/%02d/%02d", static_cast<int>(rng() % 12 + 1), static_cast<int>(rng() % 28 + 1),
                      static_cast<int>(rng() % 100));
        // The date is stored as a length byte and then its text without a NUL: for 03/09/97 the
        // record starts with 8 and the eight characters follow. The odd records keep a random
        // length byte, which may not suit the text behind it.
        b[r * kHistoryRecordSize] = 8;
        std::memcpy(&b[r * kHistoryRecordSize + 1], d, 8);
    }
    return b;
}

TEST(Import, ExportThenImportLeavesTheFileByteForByte) {
    // A fixed seed makes every run draw from the same generator sequence, so a failing iteration
    // can be met again. The draws share one generator, so adding or removing one changes all the
    // data after it.
    std::mt19937_64 rng(1303);
    TempDir out;
    for (int iteration = 0; iteration < 16; ++iteration) {
        for (std::string format : {"csv", "json", "sqlite"}) {
            // Iterations 0, 3, 6 and so on may get 0 to 102 trailing bytes; the others end on a
            // whole record. The expectation below cuts off exactly `fragment` bytes, so a fragment
            // must stay shorter than one record.
            size_t fragment = iteration % 3 == 0 ? rng() % 103 : 0;
            // Up to 199 records, and possibly none, so an empty history can go through the round
            // trip too.
            auto bytes = RandomHistory(rng, rng() % 200, fragment);
            Board b({});
            WriteBytes(b.history(), bytes);
            std::string file = out.File("days." + format);
            ToolResult e = RunTool({"export", b.dir.path(), "--format", format, "-o", file});
            ASSERT_EQ(e.status, 0) << e.err;
            ToolResult i = RunTool({"import", b.dir.path(), file, "--format", format});
            ASSERT_EQ(i.status, 0) << i.err;
            // A trailing fragment is no day: the new file has none.
            std::vector<uint8_t> want(bytes.begin(), bytes.end() - static_cast<long>(fragment));
            ASSERT_EQ(b.historyBytes(), want) << "iteration " << iteration << " " << format;
            // The backup is compared with `bytes`, not `want`: it has to be the old file whole,
            // with the fragment that the new file loses.
            EXPECT_EQ(ReadBytes(b.dir.File("HISTORY.BAK")), bytes);
        }
    }
}

TEST(Import, MakesTheFileHoldExactlyTheRowsInTheirOrder) {
    Board b(Records(5));
    TempDir out;
    ToolResult e = RunTool({"export", b.dir.path(), "-o", out.File("d.csv")});
    ASSERT_EQ(e.status, 0);
    // Rows 5, 1 and 3 in that order: the others go.
    auto text = ReadBytes(out.File("d.csv"));
    std::string s(text.begin(), text.end());
    std::vector<std::string> lines;
    // Splits at each newline and leaves it out. The header becomes lines[0], so lines[k] is day k,
    // and the indexes below read as day numbers.
    for (size_t at = 0, nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(s.substr(at, nl - at));
    std::string edited = lines[0] + "\n" + lines[5] + "\n" + lines[1] + "\n" + lines[3] + "\n";
    WriteBytes(out.File("e.csv"), std::vector<uint8_t>(edited.begin(), edited.end()));
    ToolResult dry = RunTool({"import", b.dir.path(), out.File("e.csv"), "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("5 days now"), std::string::npos) << dry.out;
    // Days are compared by position. The old file starts 1, 2, 3 and the new one is 5, 1, 3:
    // places 1 and 2 differ, place 3 is the same, and going from five days to three removes two.
    EXPECT_NE(dry.out.find("3 days, 0 added, 2 removed, 2 changed (days 1, 2)"), std::string::npos) << dry.out;
    // The dry run has to leave both the file and the directory alone, so this is checked before
    // the real import below can hide a change.
    EXPECT_EQ(b.historyBytes(), HistoryBytes(Records(5)));
    EXPECT_FALSE(std::filesystem::exists(b.dir.File("HISTORY.BAK")));

    ToolResult i = RunTool({"import", b.dir.path(), out.File("e.csv")});
    ASSERT_EQ(i.status, 0) << i.err;
    auto rs = Records(5);
    // Records are indexed from 0, so days 5, 1 and 3 are rs[4], rs[0] and rs[2].
    EXPECT_EQ(b.historyBytes(), HistoryBytes({rs[4], rs[0], rs[2]}));
    EXPECT_EQ(ReadBytes(b.dir.File("HISTORY.BAK")), HistoryBytes(rs));
}

TEST(Import, KeepsOwnerAndModeOfTheFile) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    Board b(Records(3));
    // Ids other than root's, so that a new file simply created by the import, which runs as root
    // here, would not pass by chance.
    ASSERT_EQ(chown(b.history().c_str(), 1234, 2345), 0);
    ASSERT_EQ(chmod(b.history().c_str(), 0640), 0);
    TempDir out;
    ASSERT_EQ(RunTool({"export", b.dir.path(), "-o", out.File("d.csv")}).status, 0);
    ToolResult i = RunTool({"import", b.dir.path(), out.File("d.csv")});
    ASSERT_EQ(i.status, 0) << i.err;
    // ASSERT_EQ returns only from this lambda, which must therefore return void. After a failed
    // stat() the test itself goes on.
    auto ownedLikeTheFile = [&] {
        for (const std::string& f : {b.history(), b.dir.File("HISTORY.BAK")}) {
            struct stat st;
            ASSERT_EQ(stat(f.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 1234u) << f;
            EXPECT_EQ(st.st_gid, 2345u) << f;
            EXPECT_EQ(st.st_mode & 07777, 0640u) << f;
        }
    };
    ownedLikeTheFile();
    // Again, over a backup of another owner and mode: the old file itself
    // becomes the backup.
    ASSERT_EQ(chown(b.dir.File("HISTORY.BAK").c_str(), 0, 0), 0);
    // Owner 0:0 and mode 0604 differ from the live file's 1234:2345 and 0640. Had the import
    // written into the existing backup, these would remain and the second check would show it.
    ASSERT_EQ(chmod(b.dir.File("HISTORY.BAK").c_str(), 0604), 0);
    struct stat old;
    // The inode is taken before the import, because afterwards the name HISTORY.DAT belongs to
    // another file.
    ASSERT_EQ(stat(b.history().c_str(), &old), 0);
    i = RunTool({"import", b.dir.path(), out.File("d.csv")});
    ASSERT_EQ(i.status, 0) << i.err;
    struct stat bak;
    ASSERT_EQ(stat(b.dir.File("HISTORY.BAK").c_str(), &bak), 0);
    EXPECT_EQ(bak.st_ino, old.st_ino);
    ownedLikeTheFile();
    // Nothing but the two files and the change log is left in the directory.
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(b.dir.path())) ++n;
    // The fourth entry is one the board has beside HISTORY.DAT, HISTORY.BAK and HISTORY.LOG. A
    // test below counts two on a board whose only import failed.
    EXPECT_EQ(n, 4u);
    EXPECT_TRUE(std::filesystem::exists(b.dir.File("HISTORY.LOG")));
}

ino_t InodeOf(const std::string& f) {
    struct stat st;
    return lstat(f.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The previous HISTORY.BAK, whatever it is, is replaced by the old file and
// never written over: a file that had its bytes keeps them, and the new
// HISTORY.DAT is a file of its own.
TEST(Import, ThePreviousBackupIsReplacedNeverWrittenOver) {
    // The previous backup has 30 days, the live file 40 and the imported one 50, so a comparison
    // of bytes tells which of the three a name holds.
    const auto previous = HistoryBytes(Records(30));
    auto rs = Records(50);
    rs[7].Calls = 4242;
    Board source(rs);
    TempDir out;
    ASSERT_EQ(RunTool({"export", source.dir.path(), "-o", out.File("new.csv")}).status, 0);
    struct Case {
        const char* what;
        // Makes HISTORY.BAK; returns a file that must keep its file and bytes, or "".
        std::function<std::string(Board&)> make;
    };
    const std::vector<Case> cases = {
        {"a plain file",
         [&](Board& b) {
             WriteBytes(b.dir.File("HISTORY.BAK"), previous);
             return std::string();
         }},
        {"a second name of another file",
         [&](Board& b) {
             WriteBytes(b.dir.File("OTHER.DAT"), previous);
             // Both names share one inode, so bytes written into HISTORY.BAK would appear in
             // OTHER.DAT. Only replacing the directory entry leaves the other file alone.
             EXPECT_EQ(link(b.dir.File("OTHER.DAT").c_str(), b.dir.File("HISTORY.BAK").c_str()), 0);
             return b.dir.File("OTHER.DAT");
         }},
        {"a symbolic link",
         [&](Board& b) {
             WriteBytes(b.dir.File("OTHER.DAT"), previous);
             // The link's text is relative and is resolved from the board's directory. Opening
             // HISTORY.BAK to write would go through it into OTHER.DAT.
             EXPECT_EQ(symlink("OTHER.DAT", b.dir.File("HISTORY.BAK").c_str()), 0);
             return b.dir.File("OTHER.DAT");
         }},
        {"a second name of HISTORY.DAT",
         [&](Board& b) {
             // The backup is the live file under a second name here. Writing into it would destroy
             // the days it is to save, and afterwards the two names must be different files.
             EXPECT_EQ(link(b.history().c_str(), b.dir.File("HISTORY.BAK").c_str()), 0);
             return std::string();
         }},
        {"read-only",
         [&](Board& b) {
             WriteBytes(b.dir.File("HISTORY.BAK"), previous);
             // Replacing a name needs permission on the directory, not on the file, so a read-only
             // backup must not stop the import.
             EXPECT_EQ(chmod(b.dir.File("HISTORY.BAK").c_str(), 0444), 0);
             return std::string();
         }},
    };
    for (const Case& c : cases) {
        Board b(Records(40));
        auto old = b.historyBytes();
        std::string keeps = c.make(b);
        // In this case the descriptor opened next is on the live file itself, so it must still
        // read the 40 old days and not the 30 of `previous`.
        bool ofHistory = std::string(c.what) == "a second name of HISTORY.DAT";
        // The previous backup, held open: its bytes afterwards.
        int before = open(b.dir.File("HISTORY.BAK").c_str(), O_RDONLY);
        ASSERT_GE(before, 0);
        // Both inodes are recorded before the import moves the names. When the case has no file to
        // keep, `kept` is 0 and is not looked at.
        ino_t oldFile = InodeOf(b.history()), kept = keeps.empty() ? 0 : InodeOf(keeps);
        ToolResult i = RunTool({"import", b.dir.path(), out.File("new.csv")});
        ASSERT_EQ(i.status, 0) << c.what << ": " << i.err;
        EXPECT_EQ(b.historyBytes(), HistoryBytes(rs)) << c.what;
        EXPECT_EQ(ReadBytes(b.dir.File("HISTORY.BAK")), old) << c.what;
        // The same inode, not just equal bytes: the old file was given the backup's name, not
        // copied to it.
        EXPECT_EQ(InodeOf(b.dir.File("HISTORY.BAK")), oldFile) << c.what;
        EXPECT_NE(InodeOf(b.history()), InodeOf(b.dir.File("HISTORY.BAK"))) << c.what;
        // The descriptor keeps the replaced file alive even when no name is left. Reading it
        // through /proc shows whether its bytes were written over before it lost its name.
        EXPECT_EQ(ReadBytes("/proc/self/fd/" + std::to_string(before)), ofHistory ? old : previous) << c.what;
        close(before);
        if (!keeps.empty()) {
            EXPECT_EQ(InodeOf(keeps), kept) << c.what;  // the same file, not another under its name
            EXPECT_EQ(ReadBytes(keeps), previous) << c.what;
        }
        size_t n = 0;
        for (auto& e : std::filesystem::directory_iterator(b.dir.path()))
            n += e.path().filename().string().rfind(".daystats-data-", 0) == 0;
        EXPECT_EQ(n, 0u) << c.what;
    }
}

TEST(Import, BadInputChangesNothingAndNamesEveryCell) {
    Board b(Records(3));
    auto before = b.historyBytes();
    TempDir out;
    ASSERT_EQ(RunTool({"export", b.dir.path(), "-o", out.File("d.csv")}).status, 0);
    auto text = ReadBytes(out.File("d.csv"));
    std::string s(text.begin(), text.end());
    // The second counter of two rows, and the date of one.
    auto cellAt = [&](const std::string& rowStart, int cell) {
        size_t at = s.find(rowStart) + 1;
        for (int k = 0; k < cell; ++k) at = s.find(',', at) + 1;
        return at;
    };
    s.insert(cellAt("\n3,", 4), "-");
    s.insert(cellAt("\n2,", 4), "x");
    // Puts nine characters before the date, which makes the cell too long for a date. Day 3 now
    // has two bad cells and day 2 has one, which gives the total of three errors.
    s.insert(cellAt("\n3,", 1), "123456789");
    WriteBytes(out.File("bad.csv"), std::vector<uint8_t>(s.begin(), s.end()));
    ToolResult i = RunTool({"import", b.dir.path(), out.File("bad.csv")});
    EXPECT_EQ(i.status, 1);
    std::string f = out.File("bad.csv");
    EXPECT_NE(i.err.find(f + ":3:"), std::string::npos) << i.err;
    EXPECT_NE(i.err.find(f + ":4:3: date: "), std::string::npos) << i.err;
    EXPECT_NE(i.err.find("3 errors in " + f + ": nothing was changed"), std::string::npos) << i.err;
    EXPECT_EQ(b.historyBytes(), before);
    EXPECT_FALSE(std::filesystem::exists(b.dir.File("HISTORY.BAK")));
    ToolResult missing = RunTool({"import", b.dir.path(), out.File("none.csv")});
    // Status 3 is for an input that cannot be opened; bad cells in a readable one gave 1 above.
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(b.historyBytes(), before);
}

// The input is read as it comes: an error is printed while the rest is
// still to come, and a bad cell far in, after many blocks of the new file
// were written, still leaves every file of the board as it was.
TEST(Import, PrintsEachErrorAsItIsFoundAndWritesNothingBeforeTheEnd) {
    Board b(Records(40));
    const auto before = b.historyBytes();
    TempDir out;
    Board big(Records(4000));
    ASSERT_EQ(RunTool({"export", big.dir.path(), "-o", out.File("d.csv")}).status, 0);
    auto bytes = ReadBytes(out.File("d.csv"));
    std::string text(bytes.begin(), bytes.end());
    size_t bad = text.find("\n3001,");
    text.insert(text.find(',', bad + 1) + 1, "x");
    const std::string message = out.File("in.csv") + ":3002:6: date: \"x";
    // A FIFO lets the test decide how much input has arrived. With a regular file the tool could
    // reach the end at once, and the order of reading and reporting would not show.
    ASSERT_EQ(mkfifo(out.File("in.csv").c_str(), 0600), 0);

    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        execl(kTool.c_str(), kTool.c_str(), "import", b.dir.path().c_str(), out.File("in.csv").c_str(), nullptr);
        _exit(127);
    }
    // The parent's copy of the write end has to go, or the last read loop would never see the end
    // of the pipe.
    close(err[1]);
    // Opening a FIFO for writing blocks until the tool has opened it for reading, so no other
    // synchronisation is needed.
    int in = open(out.File("in.csv").c_str(), O_WRONLY);
    ASSERT_GE(in, 0);
    // The bad row and 200 kB after it: more than the reader holds at a time.
    size_t first = text.find('\n', bad + 1) + 200000;
    // A FIFO holds far less than this, so the write returns only once the tool has read most of
    // it, the bad row included. The tool must go on reading after the error, or this would fail
    // with a broken pipe.
    ASSERT_EQ(write(in, text.data(), first), static_cast<ssize_t>(first));
    std::string said;
    // At most 200 turns of up to 50 ms, about ten seconds. The input is still open all this time,
    // so a message found here was printed before the end of the input.
    for (int waited = 0; said.find(message) == std::string::npos && waited < 200; ++waited) {
        struct pollfd p = {err[0], POLLIN, 0};
        if (poll(&p, 1, 50) == 1) {
            char buf[4096];
            ssize_t n = read(err[0], buf, sizeof buf);
            if (n <= 0) break;
            said.append(buf, static_cast<size_t>(n));
        }
    }
    EXPECT_NE(said.find(message), std::string::npos) << "not printed before the input ended: " << said;
    ASSERT_EQ(write(in, text.data() + first, text.size() - first), static_cast<ssize_t>(text.size() - first));
    close(in);
    char buf[4096];
    // Standard error is read to its end before waitpid(), so the tool cannot hang on a full pipe
    // while the test waits for it to exit.
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    close(err[0]);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_EQ(WEXITSTATUS(st), 1) << said;
    EXPECT_NE(said.find("1 error in " + out.File("in.csv") + ": nothing was changed"), std::string::npos) << said;
    EXPECT_EQ(b.historyBytes(), before);
    EXPECT_FALSE(std::filesystem::exists(b.dir.File("HISTORY.BAK")));
    size_t files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(b.dir.path())) ++files;
    // HISTORY.DAT and one other entry of the board. A temporary file, a backup or a change log
    // would make it more.
    EXPECT_EQ(files, 2u) << "a temporary file is left";
}

TEST(Import, NamesTheHiddenColumnsItFilledWithZeros) {
    Board b(Records(2));
    std::string csv;
    {
        TempDir out;
        ASSERT_EQ(RunTool({"export", b.dir.path(), "-o", out.File("d.csv")}).status, 0);
        auto text = ReadBytes(out.File("d.csv"));
        csv.assign(text.begin(), text.end());
    }
    // Cut the last five columns: slot_24 .. date_raw_hex.
    std::string cut;
    for (size_t at = 0, nl; (nl = csv.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = csv.substr(at, nl - at);
        for (int k = 0; k < 4; ++k) line.erase(line.rfind(','));
        cut += line + "\n";
    }
    TempDir out;
    WriteBytes(out.File("c.csv"), std::vector<uint8_t>(cut.begin(), cut.end()));
    ToolResult i = RunTool({"import", b.dir.path(), out.File("c.csv")});
    ASSERT_EQ(i.status, 0) << i.err;
    EXPECT_NE(i.err.find("has no slot_24, slot_25, tail_hex, date_raw_hex: filled with zero bytes"), std::string::npos)
        << i.err;
    auto rs = Records(2);
    // Only the two slots and the tail are cleared in what is expected. The date stays, so without
    // date_raw_hex the date cell alone must give back the same bytes for these records.
    for (auto& r : rs) {
        r.SpeedCalls[24] = r.SpeedCalls[25] = 0;
        std::memset(r.TailBytes, 0, sizeof r.TailBytes);
    }
    EXPECT_EQ(b.historyBytes(), HistoryBytes(rs));
}

// An editor on the board holds its lock on HISTORY.DAT: the import is
// refused and says why, until the editor has quit.
TEST(Import, RefusedWhileAnEditorHasTheFile) {
    for (const std::string& editor : {e2e::kDos, e2e::kOs2}) {
        Board b(Records(4));
        auto before = b.historyBytes();
        TempDir out;
        ASSERT_EQ(RunTool({"export", b.dir.path(), "-o", out.File("d.csv")}).status, 0);
        e2e::Program p;
        p.Start(editor, {b.dir.path()});
        // Waiting for the first of the four entries on the screen makes sure the editor has loaded
        // the file. An import started earlier could run before the lock is taken.
        ASSERT_TRUE(p.WaitEntry(1, 4)) << p.t.Screen();
        ToolResult i = RunTool({"import", b.dir.path(), out.File("d.csv")});
        EXPECT_EQ(i.status, 1) << editor;
        EXPECT_NE(i.err.find("is open in an editor"), std::string::npos) << i.err;
        EXPECT_EQ(b.historyBytes(), before);
        EXPECT_FALSE(std::filesystem::exists(b.dir.File("HISTORY.BAK")));
        // A dry run only reads, so it may look while the editor runs.
        EXPECT_EQ(RunTool({"import", b.dir.path(), out.File("d.csv"), "--dry-run"}).status, 0);
        p.Quit();
        // The same command as the refused one, now accepted: the refusal came from the editor's
        // lock and not from the input.
        ToolResult after = RunTool({"import", b.dir.path(), out.File("d.csv")});
        EXPECT_EQ(after.status, 0) << after.err;
    }
}

// A HISTORY.DAT that is a symbolic link stays one: the file it leads to,
// through any number of links, gets the new days, written in its own
// directory; the backup is beside it, named after it.
TEST(Import, ALinkedFileStaysALinkAndItsTargetGetsTheDays) {
    namespace fs = std::filesystem;
    // `relative` chooses how the link's text is written, `twoLinks` puts a second link between the
    // board and the file. The backup name is spelled out for each case, as it follows the target's
    // name and case: days.dat gives days.bak.
    struct Case {
        const char* what;
        std::string targetName, backupName;
        bool relative, twoLinks;
    };
    for (const Case& c : std::vector<Case>{{"an absolute link", "HISTORY.DAT", "HISTORY.BAK", false, false},
                                           {"a relative link", "HISTORY.DAT", "HISTORY.BAK", true, false},
                                           {"a link to a link", "HISTORY.DAT", "HISTORY.BAK", false, true},
                                           {"a link to a lower-case name", "days.dat", "days.bak", true, false}}) {
        SCOPED_TRACE(c.what);
        Board b(Records(4));
        auto old = b.historyBytes();
        TempDir disk, hop;
        std::string target = disk.File(c.targetName);
        // Renaming works only within one file system, so both temporary directories have to be on
        // the same one.
        fs::rename(b.history(), target);
        // A relative link is resolved from the directory that holds it, so the path is worked out
        // from the board's directory, not from the test's working directory.
        std::string linkText = c.relative ? fs::relative(target, b.dir.path()).string() : target;
        if (c.twoLinks) {
            fs::create_symlink(target, hop.File("middle"));
            linkText = hop.File("middle");
        }
        fs::create_symlink(linkText, b.history());
        auto rs = Records(6);
        rs[1].Calls = 4242;
        Board source(rs);
        TempDir out;
        ASSERT_EQ(RunTool({"export", source.dir.path(), "-o", out.File("d.csv")}).status, 0);
        ToolResult i = RunTool({"import", b.dir.path(), out.File("d.csv")});
        ASSERT_EQ(i.status, 0) << i.err;
        EXPECT_TRUE(fs::is_symlink(b.history()));
        // Still being a link is not enough: its text must be the same too. A link rewritten to
        // point straight at the target would fail in the case with two links.
        EXPECT_EQ(fs::read_symlink(b.history()).string(), linkText);
        EXPECT_EQ(ReadBytes(target), HistoryBytes(rs));
        EXPECT_EQ(ReadBytes(disk.File(c.backupName)), old);
        EXPECT_FALSE(fs::exists(b.dir.File("HISTORY.BAK")));
        EXPECT_NE(i.out.find("the old file is " + disk.File(c.backupName)), std::string::npos) << i.out;
        // All three directories are searched, the one with the middle link too, since a temporary
        // file could be left at any step of the chain.
        for (const std::string& dir : {b.dir.path(), disk.path(), hop.path()})
            for (auto& e : fs::directory_iterator(dir))
                EXPECT_NE(e.path().filename().string().rfind(".daystats-data-", 0), 0u) << e.path();
    }
}

TEST(Import, ALinkThatCannotBeFollowedIsAClearErrorAndChangesNothing) {
    namespace fs = std::filesystem;
    Board source(Records(2));
    TempDir out;
    ASSERT_EQ(RunTool({"export", source.dir.path(), "-o", out.File("d.csv")}).status, 0);
    struct Case {
        const char* what;
        std::function<void(Board&)> make;
        std::string says;
    };
    for (const Case& c : std::vector<Case>{
             {"a link to nothing",
              [](Board& b) { fs::create_symlink(b.dir.File("GONE.DAT"), b.history()); },
              "HISTORY.DAT is a symbolic link to ", },
             {"a loop of links",
              [](Board& b) {
                  // HISTORY.DAT leads to LOOP and LOOP back to HISTORY.DAT, so following it ends
                  // in ELOOP, whose system text is the part in brackets of the expected message.
                  fs::create_symlink(b.dir.File("LOOP"), b.history());
                  fs::create_symlink(b.history(), b.dir.File("LOOP"));
              },
              "HISTORY.DAT is a symbolic link that cannot be followed (Too many levels of symbolic links)"}}) {
        SCOPED_TRACE(c.what);
        Board b(Records(2));
        // The fixture made a real HISTORY.DAT, and create_symlink() throws when the name is taken.
        fs::remove(b.history());
        c.make(b);
        // Directory order is unspecified, so the names are sorted before they are compared. Only
        // names are gathered, since the link in these cases leads to no file that could be read.
        auto names = [&] {
            std::vector<std::string> n;
            for (auto& e : fs::directory_iterator(b.dir.path())) n.push_back(e.path().filename().string());
            std::sort(n.begin(), n.end());
            return n;
        };
        auto before = names();
        // read_symlink() returns the link's text without following it, so it works for the
        // dangling link and for the loop.
        auto link = fs::read_symlink(b.history());
        ToolResult i = RunTool({"import", b.dir.path(), out.File("d.csv")});
        EXPECT_EQ(i.status, 3);
        EXPECT_NE(i.err.find(c.says), std::string::npos) << i.err;
        EXPECT_NE(i.err.find("nothing was changed"), std::string::npos) << i.err;
        EXPECT_EQ(names(), before);
        EXPECT_EQ(fs::read_symlink(b.history()), link);
    }
}

// The bytes after the last whole day are no day: the import says, in the
// dry run and after, that they go, and counts them among the changes.
TEST(Import, SaysThatItDropsTheBytesAfterTheLastWholeDay) {
    Board b(Records(3));
    auto bytes = b.historyBytes();
    // Forty bytes after three whole records. The export leaves them out, so its CSV has the same
    // three days, and all the counts below are 0: the dropped bytes are the only change to report.
    bytes.insert(bytes.end(), 40, 0x5A);
    WriteBytes(b.history(), bytes);
    TempDir out;
    ASSERT_EQ(RunTool({"export", b.dir.path(), "-o", out.File("d.csv")}).status, 0);
    ToolResult dry = RunTool({"import", b.dir.path(), out.File("d.csv"), "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("3 days, 0 added, 0 removed, 0 changed, and the 40 bytes after the last whole day would "
                           "be dropped\n"),
              std::string::npos)
        << dry.out;
    ToolResult i = RunTool({"import", b.dir.path(), out.File("d.csv")});
    ASSERT_EQ(i.status, 0) << i.err;
    EXPECT_NE(i.out.find("3 days (0 added, 0 removed, 0 changed, and the 40 bytes after the last whole day dropped)"),
              std::string::npos)
        << i.out;
    EXPECT_EQ(b.historyBytes(), HistoryBytes(Records(3)));
    // The dropped bytes are not lost: the backup is the old file with all forty still at its end.
    EXPECT_EQ(ReadBytes(b.dir.File("HISTORY.BAK")), bytes);
}

}  // namespace
}  // namespace ds::testing
