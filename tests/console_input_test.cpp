// Numbers as the field editor reads them: typed keys in, the value a 16-bit
// or a 32-bit field would store (or "malformed", code 106) out. The tables
// here are the whole grammar of both profiles; the field editor's own tests
// take it as given.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hosts/script/script_host.h"
#include "runtime/console.h"
#include "os/dos.h"
#include "runtime/io.h"
#include "runtime/profile.h"
#include "support/fixtures.h"

namespace ds {
namespace {

using testing::Ext;

constexpr int64_t kBad = INT64_MIN;

class Typing {
  public:
    Typing(const Profile& p, const std::string& keys) {
        SelectProfile(p);
        InstallHost(&host);
        ConsoleInit();
        IOResult();
        host.SetKeys(keys);
    }
    // What the field would hold, or kBad with code 106 taken.
    int64_t Read(NumberWidth w) {
        int32_t v = ReadNumber(w);
        int code = IOResult();
        if (code == kErrBadNumber) {
            EXPECT_EQ(v, 0);
            return kBad;
        }
        EXPECT_EQ(code, 0);
        return w == NumberWidth::Bits16 ? int64_t{static_cast<uint16_t>(v)} : int64_t{v};
    }
    ScriptHost host;
};

struct NumberCase {
    std::string typed;
    int64_t word;  // stored in a 16-bit field
    int64_t wide;  // stored in Uk or Dk
};

void RunTable(const Profile& p, const std::vector<NumberCase>& cases) {
    for (const auto& c : cases) {
        for (auto w : {NumberWidth::Bits16, NumberWidth::Bits32}) {
            Typing t(p, c.typed + "\r");
            int64_t want = w == NumberWidth::Bits16 ? c.word : c.wide;
            EXPECT_EQ(t.Read(w), want) << p.name << " \"" << c.typed << "\" "
                                       << (w == NumberWidth::Bits16 ? "16-bit" : "32-bit");
            EXPECT_EQ(PendingInput(), "\r\n") << c.typed;  // the token is used up, the line end is not
        }
    }
}

const std::string kZeros31Then12 = std::string(31, '0') + "12";  // 33 characters
const std::string kZeros32Then8 = std::string(32, '0') + "99999999";  // 40 characters
const std::string kZeros38Then12 = std::string(38, '0') + "12";
const std::string kOnes40(40, '1');

TEST(NumberReading, DosTable) {
    RunTable(kDosProfile, {
        {"12", 12, 12},
        {"  42", 42, 42},
        {"+7", 7, 7},
        {"-1", 65535, -1},
        {"-0", 0, 0},
        {"$FF", 255, 255},
        {"$ff", 255, 255},
        {"+$10", 16, 16},
        {"-$FF", 65281, -255},
        {"$ffffffff", 65535, -1},
        {"$7FFFFFFF", 65535, 2147483647},
        {"$80000000", 0, INT32_MIN},
        {"$100000000", kBad, kBad},
        {"$000000001", 1, 1},
        {"70000", 4464, 70000},
        {"65536", 0, 65536},
        {"2147483647", 65535, 2147483647},
        {"2147483648", kBad, kBad},
        {"-2147483647", 1, -2147483647},
        {"-2147483648", kBad, kBad},
        {"99999999999", kBad, kBad},  // past 2^32 as well
        {"7x", kBad, kBad},
        {"x", kBad, kBad},
        {"1$", kBad, kBad},
        {"$G", kBad, kBad},
        {"$FG", kBad, kBad},
        {"$-5", kBad, kBad},
        {"+", kBad, kBad},
        {"-", kBad, kBad},
        {"$", kBad, kBad},
        {"-$", kBad, kBad},
        {"+-5", kBad, kBad},
        {"--1", kBad, kBad},
        // Only the first 32 characters of a token count.
        {kZeros31Then12, 1, 1},
        {kZeros32Then8, 0, 0},
        {std::string(32, '0') + "xyz", 0, 0},
        {kZeros38Then12, 0, 0},
        {kOnes40, kBad, kBad},
    });
}

TEST(NumberReading, Os2Table) {
    RunTable(kOs2Profile, {
        {"12", 12, 12},
        {"  42", 42, 42},
        {"+7", kBad, 7},
        {"-1", kBad, -1},
        {"-0", kBad, 0},
        {"$FF", kBad, kBad},
        {"$ffffffff", kBad, kBad},
        {"$100000000", kBad, kBad},
        {"$000000001", kBad, kBad},
        {"65535", 65535, 65535},
        {"65536", kBad, 65536},
        {"70000", kBad, 70000},
        {"2147483647", kBad, 2147483647},
        {"2147483648", kBad, kBad},
        {"-2147483648", kBad, INT32_MIN},
        {"-2147483649", kBad, kBad},
        {"99999999999", kBad, kBad},
        {"7x", kBad, kBad},
        {"$FG", kBad, kBad},
        {"x", kBad, kBad},
        {"+", kBad, kBad},
        {"-", kBad, kBad},
        {"$", kBad, kBad},
        {"+-5", kBad, kBad},
        {"--1", kBad, kBad},
        // The whole token counts, however long.
        {kZeros31Then12, 12, 12},
        {kZeros32Then8, kBad, 99999999},
        {std::string(32, '0') + "xyz", kBad, kBad},
        {kZeros38Then12, 12, 12},
        {kOnes40, kBad, kBad},
    });
}

class BothProfiles : public ::testing::TestWithParam<const Profile*> {};

TEST_P(BothProfiles, SecondNumberOnALineIsReadWithoutAKey) {
    Typing t(*GetParam(), "12 34\r");
    EXPECT_EQ(t.Read(NumberWidth::Bits16), 12);
    EXPECT_EQ(PendingInput(), " 34\r\n");
    EXPECT_EQ(t.host.keysLeft(), 0u);
    EXPECT_EQ(t.Read(NumberWidth::Bits32), 34);
    EXPECT_EQ(PendingInput(), "\r\n");
    // The line is used up now: the next read waits for a new one.
    EXPECT_THROW(ReadNumber(NumberWidth::Bits16), KeysExhausted);
}

TEST_P(BothProfiles, MalformedTokenLeavesTheRestForTheNextRead) {
    Typing t(*GetParam(), "x 5\r");
    EXPECT_EQ(t.Read(NumberWidth::Bits16), kBad);
    EXPECT_EQ(PendingInput(), " 5\r\n");
    EXPECT_EQ(t.Read(NumberWidth::Bits16), 5);
    EXPECT_EQ(IOResult(), 0);  // taking the code cleared it
}

TEST_P(BothProfiles, EnterOnAnEmptyLineKeepsWaiting) {
    {
        Typing t(*GetParam(), "\r");
        GotoXY(10, 5);
        EXPECT_THROW(ReadNumber(NumberWidth::Bits16), KeysExhausted);
        EXPECT_EQ(WhereX(), 1);  // Enter echoed as a move to the next row
        EXPECT_EQ(WhereY(), 6);
    }
    Typing t(*GetParam(), "\r  \r5\r");
    GotoXY(10, 5);
    EXPECT_EQ(t.Read(NumberWidth::Bits16), 5);
    EXPECT_EQ(Screen().cells[6][0].ch, '5');  // typed on row 7, column 1
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 8);
}

struct EditCase {
    std::string keys;
    int64_t want;
};

TEST_P(BothProfiles, LineEditingKeys) {
    const EditCase cases[] = {
        {"13\b4\r", 14},
        {"\b\b5\r", 5},               // Backspace on an empty line does nothing
        {"99\x1b" "7\r", 7},          // Esc drops the whole line
        {"12\x1b\r34\r", 34},         // ... so Enter then ends an empty line: keep waiting
        {"1\b\r2\r", 2},
        {"1" + Ext(kScanF1) + "2\r", 12},  // a function key has no editing role, its scan code is not typed
        {"1" + Ext(kScanLeft) + Ext(kScanDel) + "2\r", 12},
        {"1\t2\r", 12},               // other control keys neither
        {"1\x1a" "2\r", 12},
        {"1\n2\r", 12},
    };
    for (const auto& c : cases) {
        Typing t(*GetParam(), c.keys);
        EXPECT_EQ(t.Read(NumberWidth::Bits32), c.want) << ::testing::PrintToString(c.keys);
        EXPECT_EQ(t.host.keysLeft(), 0u) << ::testing::PrintToString(c.keys);
    }
}

TEST_P(BothProfiles, TypingEchoesInCurrentColoursAndBackspaceErasesTheEcho) {
    Typing t(*GetParam(), "13\b4\r");
    TextColor(15);
    TextBackground(3);
    GotoXY(55, 8);
    EXPECT_EQ(t.Read(NumberWidth::Bits16), 14);
    EXPECT_EQ(RowText(Screen(), 8, 55, 57), "14 ");
    EXPECT_EQ(Screen().cells[7][54].attr, 0x3F);
    EXPECT_EQ(Screen().cells[7][55].attr, 0x3F);
}

TEST_P(BothProfiles, WaitForEnterDropsTheRestOfTheLine) {
    Typing t(*GetParam(), "5 9\r\r3\r");
    EXPECT_EQ(t.Read(NumberWidth::Bits16), 5);
    WaitForEnter();
    EXPECT_EQ(t.Read(NumberWidth::Bits16), 3);
}

INSTANTIATE_TEST_SUITE_P(Profiles, BothProfiles, ::testing::Values(&kDosProfile, &kOs2Profile),
                         [](const auto& p) { return std::string(p.param == &kDosProfile ? "Dos" : "Os2"); });

struct LimitCase {
    const Profile* profile;
    int blanks;  // typed before "78"
    int64_t want;
};

TEST(NumberReading, LineLengthLimitIgnoresFurtherKeys) {
    const LimitCase cases[] = {
        {&kDosProfile, 124, 78},  // 126 characters: all kept
        {&kDosProfile, 125, 7},   // the 8 would be the 127th
        {&kOs2Profile, 125, 78},
        {&kOs2Profile, 251, 78},  // 253 characters
        {&kOs2Profile, 252, 7},
    };
    for (const auto& c : cases) {
        Typing t(*c.profile, std::string(static_cast<size_t>(c.blanks), ' ') + "78\r");
        EXPECT_EQ(t.Read(NumberWidth::Bits16), c.want) << c.profile->name << " " << c.blanks;
        // The ignored key is not echoed either: the line's echo ends where the line does.
        int len = c.want == 78 ? c.blanks + 2 : c.blanks + 1;
        int lastX = (len - 1) % kCols + 1, lastY = (len - 1) / kCols + 1;
        EXPECT_EQ(Screen().cells[lastY - 1][lastX - 1].ch, c.want == 78 ? '8' : '7');
        EXPECT_EQ(Screen().cells[lastY - 1 + lastX / kCols][lastX % kCols].ch, ' ');
    }
}

// A typed line echoes each key before it reads the next: an action before
// key i sees the keys before it on the screen.
TEST(TypedLine, EchoesEachKeyBeforeTheNextIsRead) {
    struct Case {
        const char* name;
        std::string keys;
        size_t actionAt;  // a BeforeKey index
        int x;            // the cursor's column the action sees, typing from column 3
    };
    const Case cases[] = {
        {"mid-line", "123456789\r", 4, 7},
        {"the first key", "123\r", 0, 3},
        {"a scan code", "1" + Ext(kScanLeft) + "2\r", 2, 4},
        {"after an erase", "12\b3\r", 3, 4},
    };
    for (const Profile* p : {&kDosProfile, &kOs2Profile}) {
        for (const Case& c : cases) {
            Typing t(*p, c.keys);
            GotoXY(3, 24);
            int x = -1;
            t.host.BeforeKey(c.actionAt, [&x] { x = WhereX(); });
            ReadNumber(NumberWidth::Bits32);
            EXPECT_EQ(IOResult(), 0);
            EXPECT_EQ(x, c.x) << p->name << " " << c.name;
        }
    }
}

// Keys that are not bytes go in with Push and come out in their place; a
// new script drops them.
TEST(ScriptKeys, BreakAndHangupInTheirPlace) {
    ScriptHost host;
    host.SetKeys("a");
    host.Push(kKeyBreak);
    host.PushText("b");
    host.Push(kKeyHangup);
    EXPECT_EQ(host.ReadKeyByte(), 'a');
    EXPECT_EQ(host.ReadKeyByte(), kKeyBreak);
    EXPECT_EQ(host.ReadKeyByte(), 'b');
    EXPECT_EQ(host.ReadKeyByte(), kKeyHangup);
    EXPECT_THROW(host.ReadKeyByte(), KeysExhausted);
    host.SetKeys("cd");
    EXPECT_EQ(host.ReadKeyByte(), 'c');
    EXPECT_EQ(host.ReadKeyByte(), 'd');
}

}  // namespace
}  // namespace ds
