// The failure report of both profiles: what it leaves on the screen and on
// the terminal, and the status it ends with.
#include <gtest/gtest.h>

#include <string>

#include "hosts/script/script_host.h"
#include "runtime/console.h"
#include "runtime/profile.h"
#include "runtime/stop.h"
#include "support/frame_checks.h"

namespace ds {
namespace {

using testing::Pad;

struct ReportCase {
    const Profile* profile;
    int code, api;
    Place place;
    std::string left;  // also the text on the screen, with CR LF line ends
};

TEST(Report, FormatsOfBothProfiles) {
    const ReportCase cases[] = {
        {&kDosProfile, 2, 0, 0x0001ABCD, "Runtime error 002 at 0001:ABCD.\n"},
        {&kDosProfile, 101, 28, 0xFFFF0000, "Runtime error 101 at FFFF:0000.\n"},
        {&kOs2Profile, 5, 13, 0x0000BEEF, "I/O error: status = 5  API code = 13\nRunError #5 at 0000BEEF\n"},
        {&kOs2Profile, 106, 0, 0x12345678, "I/O error: status = 106  API code = 0\nRunError #106 at 12345678\n"},
    };
    for (const auto& c : cases) {
        ScriptHost host;
        SelectProfile(*c.profile);
        InstallHost(&host);
        ConsoleInit();
        GotoXY(1, 10);
        try {
            IoFailureReport(c.code, c.api, c.place);
            ADD_FAILURE() << "the report returned";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.status, c.code);
            EXPECT_EQ(e.message, c.left);
            EXPECT_EQ(e.stream, MessageStream::Stderr);
        }
        std::string first = c.left.substr(0, c.left.find('\n'));
        EXPECT_EQ(RowText(Screen(), 10), Pad(first));
    }
}

}  // namespace
}  // namespace ds
