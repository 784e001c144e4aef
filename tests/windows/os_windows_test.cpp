// The Win32 file and process layer against real files of the host.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "os/os.h"
#include "support/fixtures.h"

namespace ds {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Runs the file, process and environment calls on real files in a temporary directory. File and
// process calls return 0 or a DOS error code and hand the system's own code back through api. The
// bool given to OsOpen picks the sharing profile: false lets others write beside the editor and
// reports a sharing conflict as access denied, while true bars other writers and names the
// conflict. Opened keeps a handle from outliving its scope, and Win turns forward slashes into
// backslashes.
std::string Win(std::string p) {
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

// Closes on every way out, including the early return of a failed ASSERT, and so before a TempDir
// declared earlier is destroyed. A test that closes the handle itself must set h back to
// kNoHandle, or it would be closed twice.
struct Opened {
    OsHandle h = kNoHandle;
    ~Opened() {
        int api = 0;
        if (h != kNoHandle) OsClose(h, &api);
    }
};

TEST(OsWindows, OpenFailuresGiveDosCodes) {
    TempDir d;
    WriteBytes(d.File("RO.DAT"), {1, 2, 3});
    ASSERT_TRUE(SetFileAttributesA(Win(d.File("RO.DAT")).c_str(), FILE_ATTRIBUTE_READONLY));
    struct Case {
        std::string path;
        OpenMode mode;
        int code;
    } cases[] = {
        {d.File("MISSING.DAT"), OpenMode::ReadWrite, kErrFileNotFound},
        {d.path() + "\\NODIR\\HISTORY.DAT", OpenMode::ReadWrite, kErrPathNotFound},
        {d.path(), OpenMode::ReadWrite, kErrAccessDenied},
        {d.File("RO.DAT"), OpenMode::ReadWrite, kErrAccessDenied},
    };
    for (const Case& c : cases) {
        Opened f;
        int api = 0;
        EXPECT_EQ(OsOpen(Win(c.path).c_str(), c.mode, false, &f.h, &api), c.code) << c.path;
        EXPECT_EQ(f.h, kNoHandle);
        EXPECT_NE(api, 0) << "the system's own code is kept for the report";
    }
    // The same file opens when only reading is asked for, which shows that the refusal above came
    // from the mode.
    Opened ro;
    int api = 0;
    EXPECT_EQ(OsOpen(Win(d.File("RO.DAT")).c_str(), OpenMode::ReadOnly, false, &ro.h, &api), 0);
    // Windows refuses to delete a file marked read-only, so the mark has to go before the
    // directory is cleared away.
    SetFileAttributesA(Win(d.File("RO.DAT")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(OsWindows, ReadWriteSeekSizeTruncate) {
    TempDir d;
    WriteBytes(d.File("H.DAT"), {'a', 'b', 'c', 'd', 'e', 'f'});
    Opened f;
    int api = 0;
    ASSERT_EQ(OsOpen(Win(d.File("H.DAT")).c_str(), OpenMode::ReadWrite, false, &f.h, &api), 0);
    ASSERT_EQ(OsSeek(f.h, 2, &api), 0);
    ASSERT_EQ(OsWrite(f.h, "XY", 2, &api), 0);
    char buf[8] = {};
    size_t got = 0;
    // Writing XY at 2 has made abcdef into abXYef and moved the position to 4, so only ef is left
    // for a read of 8.
    ASSERT_EQ(OsRead(f.h, buf, 8, &got, &api), 0);
    EXPECT_EQ(got, 2u) << "a read past the end is short, not an error";
    EXPECT_EQ(std::string(buf, got), "ef");
    int64_t size = 0;
    ASSERT_EQ(OsSize(f.h, &size, &api), 0);
    EXPECT_EQ(size, 6);

    // Truncate leaves the position where it was.
    ASSERT_EQ(OsSeek(f.h, 1, &api), 0);
    ASSERT_EQ(OsTruncate(f.h, 4, &api), 0);
    ASSERT_EQ(OsRead(f.h, buf, 8, &got, &api), 0);
    // Cut to 4 bytes the file is abXY, and reading from 1 gives bXY. Had truncating moved the
    // position to the new end, nothing would be read.
    EXPECT_EQ(std::string(buf, got), "bXY");
    ASSERT_EQ(OsSize(f.h, &size, &api), 0);
    EXPECT_EQ(size, 4);
    ASSERT_EQ(OsClose(f.h, &api), 0);
    f.h = kNoHandle;
    EXPECT_EQ(ReadBytes(d.File("H.DAT")), (std::vector<uint8_t>{'a', 'b', 'X', 'Y'}));
}

// Whether another program may open the file while the editor holds it.
bool OtherCanOpen(const std::string& path, DWORD access) {
    // Shares both reading and writing itself, so a refusal comes from the handle already open.
    // Windows checks sharing for each handle, so a second open in this process is judged as
    // another program's would be.
    HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

TEST(OsWindows, SharingFollowsTheProfile) {
    TempDir d;
    WriteBytes(d.File("H.DAT"), {1, 2, 3});
    const std::string path = Win(d.File("H.DAT"));
    int api = 0;
    {
        // Each block closes its handle before the next begins, so one profile's sharing cannot
        // affect the other's result.
        Opened dos;  // compatibility mode: the board may go on writing beside the editor
        ASSERT_EQ(OsOpen(path.c_str(), OpenMode::ReadWrite, false, &dos.h, &api), 0);
        EXPECT_TRUE(OtherCanOpen(path, GENERIC_READ | GENERIC_WRITE));
        EXPECT_TRUE(OtherCanOpen(path, GENERIC_READ));
    }
    {
        Opened os2;  // other writers barred, readers welcome
        ASSERT_EQ(OsOpen(path.c_str(), OpenMode::ReadWrite, true, &os2.h, &api), 0);
        EXPECT_FALSE(OtherCanOpen(path, GENERIC_READ | GENERIC_WRITE));
        EXPECT_TRUE(OtherCanOpen(path, GENERIC_READ));
    }
    {
        // A file another program holds without sharing writes: refused with 5.
        HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        Opened f;
        // The holder shares reading only and ReadWrite also asks to write, so Windows refuses. The
        // returned code is the DOS one, while api keeps the sharing violation.
        EXPECT_EQ(OsOpen(path.c_str(), OpenMode::ReadWrite, false, &f.h, &api), kErrAccessDenied);
        EXPECT_EQ(api, ERROR_SHARING_VIOLATION);
        Opened g;  // OS/2 names the conflict itself
        EXPECT_EQ(OsOpen(path.c_str(), OpenMode::ReadWrite, true, &g.h, &api), kErrSharingViolation);
        CloseHandle(holder);
    }
}

TEST(OsWindows, ADeviceIsNoFile) {
    Opened f;
    int api = 0;
    // Win32 itself opens NUL like a file, so the refusal has to come from OsOpen, which must leave
    // no handle behind.
    EXPECT_EQ(OsOpen("NUL", OpenMode::ReadOnly, false, &f.h, &api), kErrAccessDenied);
    EXPECT_EQ(f.h, kNoHandle);
}

TEST(OsWindows, PathsAreTakenAsTheyStand) {
    TempDir d;
    WriteBytes(d.File("History.Dat"), {9});
    Opened f;
    int api = 0;
    // Forward slashes and any case: the host's own rules, nothing mapped by the program.
    ASSERT_EQ(OsOpen((d.path() + "/HISTORY.DAT").c_str(), OpenMode::ReadOnly, false, &f.h, &api), 0);
}

TEST(OsWindows, RunProgramStartsABatchFileAndWaits) {
    TempDir d;
    const std::string marker = Win(d.File("RAN.TXT"));
    const std::string bat = Win(d.File("SHELL.BAT"));
    {
        // Binary mode keeps the line ends as written; text mode would turn each \r\n into \r\r\n.
        std::ofstream out(bat, std::ios::binary);
        // The pause makes a run that did not wait miss the marker.
        out << "@echo off\r\nping -n 2 127.0.0.1 >nul\r\necho ran> \"" << marker << "\"\r\nexit 7\r\n";
    }
    // As the shell key starts it: COMSPEC names the batch file itself.
    char saved[512] = {};
    GetEnvironmentVariableA("COMSPEC", saved, sizeof saved);
    SetEnvironmentVariableA("COMSPEC", bat.c_str());
    int api = 0;
    // The batch file exits with 7 and the result is still 0: it tells whether the program could be
    // started, not how it ended.
    EXPECT_EQ(OsRunProgram(bat.c_str(), &api), 0) << "api " << api;
    EXPECT_NE(GetFileAttributesA(marker.c_str()), INVALID_FILE_ATTRIBUTES) << "the batch file ran to its end";
    // If COMSPEC was not set, saved is still empty, and nullptr removes the variable again.
    SetEnvironmentVariableA("COMSPEC", saved[0] ? saved : nullptr);
    EXPECT_EQ(OsRunProgram(Win(d.File("NONE.BAT")).c_str(), &api), kErrFileNotFound);
}

TEST(OsWindows, RunProgramFailuresGiveDosCodes) {
    TempDir d;
    // Plain text under a program's name: the path is found, so the failure comes from the
    // contents.
    WriteBytes(d.File("JUNK.EXE"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'e', 'x', 'e'});
    struct Case {
        std::string path;
        int code;
    } cases[] = {
        {Win(d.File("NONE.EXE")), kErrFileNotFound},
        {Win(d.path() + "/NODIR/NONE.EXE"), kErrPathNotFound},
        {Win(d.File("JUNK.EXE")), 11},
    };
    for (const Case& c : cases) {
        int api = 0;
        EXPECT_EQ(OsRunProgram(c.path.c_str(), &api), c.code) << c.path << " api " << api;
    }
}

TEST(OsWindows, EnvironmentAndInterpreter) {
    char out[256];
    SetEnvironmentVariableA("COMSPEC", "C:\\DOS\\COMMAND.COM");
    OsCommandInterpreter(out, sizeof out);
    EXPECT_STREQ(out, "C:\\DOS\\COMMAND.COM");
    // Passing nullptr deletes the variable. The buffer still holds the path from the call before,
    // so an empty result proves that it was written to.
    SetEnvironmentVariableA("COMSPEC", nullptr);
    OsCommandInterpreter(out, sizeof out);
    EXPECT_STREQ(out, "") << "no fallback: Z then reports the failure to start";
    // With its terminator the value needs 301 bytes and out has 256. The result must be empty, not
    // the first 255 characters.
    std::string longValue(300, 'x');
    SetEnvironmentVariableA("DAYSTATS_LONG", longValue.c_str());
    OsGetEnv("DAYSTATS_LONG", out, sizeof out);
    EXPECT_STREQ(out, "") << "a value cut short would name another program";
}

}  // namespace
}  // namespace ds
