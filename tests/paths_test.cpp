// Paths as the board writes them, resolved on this host.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "os/posix/paths.h"
#include "os/os.h"
#include "support/fixtures.h"

namespace ds {
namespace {

namespace fs = std::filesystem;
using testing::Backslashed;
using testing::TempDir;
using testing::WriteBytes;

// Feeds board-style paths to ResolveDosPath and OsOpen and compares the codes, the resolved names
// and, in one test, the bytes read. Resolve and OpenCode wrap the two calls so that a table of
// cases can run the same path through both. The Tree fixture gives each test a fresh directory of
// mixed-case names. The drive-letter and working-directory tests change state of the whole
// process, so they clear the variables or restore the directory before they end.
struct Resolved {
    int code;
    std::string path;
};

Resolved Resolve(const std::string& dosPath) {
    char out[4096];
    int rc = ResolveDosPath(dosPath.c_str(), out, sizeof out);
    return {rc, out};
}

// The code OsOpen gives for a path, closing what it opened.
int OpenCode(const std::string& dosPath) {
    OsHandle h = kNoHandle;
    int api = 0;
    int rc = OsOpen(dosPath.c_str(), OpenMode::ReadWrite, false, &h, &api);
    if (rc == 0) OsClose(h, &api);
    return rc;
}

// A board tree with mixed-case names:  Data/History.Dat, Data/Sub/file.txt,
// and two files differing only by case, abc and ABC.
class Tree : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir.File("Data/Sub"));
        WriteBytes(dir.File("Data/History.Dat"), {1, 2, 3});
        WriteBytes(dir.File("Data/Sub/file.txt"), {4});
        // These two need a case-sensitive file system; elsewhere the second write would land in
        // the first file.
        WriteBytes(dir.File("abc"), {5});
        WriteBytes(dir.File("ABC"), {6});
    }
    std::string Root() const { return Backslashed(dir.path()); }
    TempDir dir;
};

TEST_F(Tree, SeparatorsAndCase) {
    const std::string d = dir.path();
    struct Case {
        std::string dosPath;
        std::string want;
    };
    const Case cases[] = {
        {Root() + "\\Data\\History.Dat", d + "/Data/History.Dat"},
        {d + "/Data/History.Dat", d + "/Data/History.Dat"},
        {Root() + "/Data\\Sub/file.txt", d + "/Data/Sub/file.txt"},
        {Root() + "\\\\Data\\\\History.Dat", d + "/Data/History.Dat"},  // doubled backslashes
        {Root() + "\\Data\\\\\\Sub\\file.txt", d + "/Data/Sub/file.txt"},
        {Root() + "\\DATA\\HISTORY.DAT", d + "/Data/History.Dat"},      // directory and file of other case
        {Root() + "\\data\\sUB\\FILE.TXT", d + "/Data/Sub/file.txt"},
        {Root() + "\\abc", d + "/abc"},                                 // as written wins
        {Root() + "\\ABC", d + "/ABC"},
    };
    for (const auto& c : cases) {
        Resolved r = Resolve(c.dosPath);
        EXPECT_EQ(r.code, 0) << c.dosPath;
        // lexically_normal folds repeated separators, so the resolver may keep a doubled one, but
        // the names must match the disk's spelling exactly.
        EXPECT_EQ(fs::path(r.path).lexically_normal(), fs::path(c.want)) << c.dosPath;
        EXPECT_EQ(OpenCode(c.dosPath), 0) << c.dosPath;
    }
}

TEST_F(Tree, CaseMatchOpensTheFileThatExists) {
    // The file matched without regard to case is the one opened: its bytes.
    OsHandle h = kNoHandle;
    int api = 0;
    ASSERT_EQ(OsOpen((Root() + "\\dAtA\\history.DAT").c_str(), OpenMode::ReadOnly, false, &h, &api), 0);
    uint8_t buf[8];
    size_t got = 0;
    ASSERT_EQ(OsRead(h, buf, sizeof buf, &got, &api), 0);
    OsClose(h, &api);
    // Three bytes ending in 3 are what SetUp put into Data/History.Dat; the other files hold one
    // byte each.
    ASSERT_EQ(got, 3u);
    EXPECT_EQ(buf[2], 3);
    EXPECT_FALSE(fs::exists(dir.File("dAtA")));  // nothing created on the way
}

TEST_F(Tree, MissingMiddleDirectoryIsPathNotFoundMissingFileIsFileNotFound) {
    struct Case {
        std::string dosPath;
        int resolve;  // ResolveDosPath's code
        int open;     // OsOpen's code
    };
    // A missing directory stops the resolving with 3. A missing last name does not:
    // Data\HISTORY.BAK resolves with 0 and the open reports 2. Below History.Dat, x passes as a
    // last name too, and only the open turns it into 3.
    const Case cases[] = {
        {Root() + "\\Nowhere\\History.Dat", 3, 3},
        {Root() + "\\Nowhere\\Sub\\file.txt", 3, 3},
        {Root() + "\\Data\\Nowhere\\file.txt", 3, 3},
        {Root() + "\\Data\\HISTORY.BAK", 0, 2},
        {Root() + "\\Data\\Sub\\nofile", 0, 2},
        {Root() + "\\Data\\History.Dat\\x", 0, 3},  // a file used as a directory
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Resolve(c.dosPath).code, c.resolve) << c.dosPath;
        EXPECT_EQ(OpenCode(c.dosPath), c.open) << c.dosPath;
    }
    EXPECT_FALSE(fs::exists(dir.File("Data/HISTORY.BAK")));  // open never creates
}

TEST_F(Tree, OpeningADirectoryIsAccessDenied) { EXPECT_EQ(OpenCode(Root() + "\\DATA"), 5); }

TEST_F(Tree, DriveLetters) {
    ASSERT_EQ(setenv("DAYSTATS_DRIVE_Q", dir.path().c_str(), 1), 0);
    // The trailing slash meets the path's own backslash, so R:\HISTORY.DAT shows that a doubled
    // separator at the join does no harm.
    ASSERT_EQ(setenv("DAYSTATS_DRIVE_R", (dir.path() + "/Data/").c_str(), 1), 0);
    unsetenv("DAYSTATS_DRIVE_S");
    ASSERT_EQ(setenv("DAYSTATS_DRIVE_T", "", 1), 0);
    ASSERT_EQ(setenv("DAYSTATS_DRIVE_u", dir.path().c_str(), 1), 0);  // the name is upper-case only
    unsetenv("DAYSTATS_DRIVE_U");
    struct Case {
        std::string dosPath;
        int code;
        std::string want;  // when code is 0
    };
    const std::string d = dir.path();
    // Q:Data without a backslash also starts at the drive's directory. Both U: and u: depend on
    // the upper-case name, which is unset, and give 3 although DAYSTATS_DRIVE_u is set.
    const Case cases[] = {
        {"Q:\\Data\\History.Dat", 0, d + "/Data/History.Dat"},
        {"q:\\data\\history.dat", 0, d + "/Data/History.Dat"},
        {"Q:Data\\Sub\\file.txt", 0, d + "/Data/Sub/file.txt"},
        {"R:\\HISTORY.DAT", 0, d + "/Data/History.Dat"},
        {"R:\\\\Sub\\file.txt", 0, d + "/Data/Sub/file.txt"},
        {"S:\\HISTORY.DAT", 3, ""},
        {"T:\\HISTORY.DAT", 3, ""},
        {"U:\\abc", 3, ""},
        {"u:\\abc", 3, ""},
    };
    for (const auto& c : cases) {
        Resolved r = Resolve(c.dosPath);
        EXPECT_EQ(r.code, c.code) << c.dosPath;
        EXPECT_EQ(OpenCode(c.dosPath), c.code) << c.dosPath;
        if (c.code == 0) {
            EXPECT_EQ(fs::path(r.path).lexically_normal(), fs::path(c.want)) << c.dosPath;
        }
    }
    // The environment belongs to the process, so leftovers would reach later tests; S and U were
    // already unset above.
    for (const char* v : {"DAYSTATS_DRIVE_Q", "DAYSTATS_DRIVE_R", "DAYSTATS_DRIVE_T", "DAYSTATS_DRIVE_u"})
        unsetenv(v);
}

TEST_F(Tree, RelativePathsStartInTheWorkingDirectory) {
    fs::path old = fs::current_path();
    // Both lookups must run between the two current_path calls, and the checks wait until the old
    // directory is back.
    fs::current_path(dir.path());
    Resolved r = Resolve("data\\SUB\\File.Txt");
    int open = OpenCode("DATA\\sub\\file.txt");
    fs::current_path(old);
    EXPECT_EQ(r.code, 0);
    // Compared without normalising: the result stays relative, with no ./ in front and the names
    // as they are on disk.
    EXPECT_EQ(r.path, "Data/Sub/file.txt");
    EXPECT_EQ(open, 0);
}

}  // namespace
}  // namespace ds
