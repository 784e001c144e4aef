// The installed package, run from where it was installed: the editors on a
// pseudo-terminal on the demo board, with the sample HELP.DAT that came with
// them, and the data tool on the same board. DAYSTATS_PREFIX names the
// installation (/usr).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "datatool/columns.h"
#include "datatool/run_tool.h"
#include "e2e/pty_terminal.h"
#include "runtime/profile.h"
#include "support/fixtures.h"
#include "support/session.h"
#include "tools/cp437.h"
#include "data/demo_board.h"

namespace ds::e2e {
namespace {

using ds::testing::TempDir;

constexpr Millis kWait{10000};

std::string Prefix() {
    const char* p = std::getenv("DAYSTATS_PREFIX");
    return p ? p : "";
}

// The demo board in a fresh directory, the installed sample HELP.DAT beside it.
struct InstalledBoard {
    TempDir dir;
    InstalledBoard() {
        std::string error;
        if (!ds::demo::WriteDemoBoard(dir.path(), &error)) throw std::runtime_error(error);
        std::filesystem::copy_file(Prefix() + "/share/doc/daystats/examples/HELP.DAT", dir.File("HELP.DAT"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string board() const { return dir.File("BOARD"); }
};

// The 25 rows the program draws after `keys`, as the scripted host sees them
// in the board's directory.
std::vector<std::string> Expected(const Profile& profile, const InstalledBoard& b, const std::string& keys) {
    ds::testing::InDirectory here(b.dir.path());
    SessionResult r = ds::testing::Session(profile, b.board(), keys);
    EXPECT_EQ(r.status, -1) << "the scripted run ended: " << r.message;
    std::vector<std::string> rows;
    for (int y = 1; y <= kRows; ++y) {
        std::string line;
        for (int x = 1; x <= kCols; ++x) line += Cp437Utf8(r.screen.cells[y - 1][x - 1].ch);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows.push_back(line);
    }
    return rows;
}

bool Shows(const PtyTerminal& t, const std::vector<std::string>& rows) {
    for (int y = 1; y <= kRows; ++y)
        if (t.Row(y) != rows[y - 1]) return false;
    return true;
}

std::string Diff(const PtyTerminal& t, const std::vector<std::string>& rows) {
    std::string out;
    for (int y = 1; y <= kRows; ++y)
        if (t.Row(y) != rows[y - 1]) out += "row " + std::to_string(y) + ": got  " + t.Row(y) + "\n        want " + rows[y - 1] + "\n";
    return out;
}

struct Program {
    const char* name;
    const Profile* profile;
};
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class Installed : public ::testing::TestWithParam<Program> {
  protected:
    void SetUp() override {
        ASSERT_FALSE(Prefix().empty()) << "DAYSTATS_PREFIX is not set: it names the installation under test";
        exe_ = Prefix() + "/bin/" + GetParam().name;
        ASSERT_EQ(access(exe_.c_str(), X_OK), 0) << exe_ << " is not installed";
    }
    std::string exe_;
};

// The first screen, every help page of the sample HELP.DAT and back, then Q.
TEST_P(Installed, FirstScreenSampleHelpAndQuit) {
    InstalledBoard b;
    const Profile& profile = *GetParam().profile;
    const auto first = Expected(profile, b, "");
    ASSERT_NE(first[3].find("[1/" + std::to_string(ds::demo::kDemoDays) + "]"), std::string::npos);
    // The screens after F1 and each Enter at a page's pause, up to the record
    // screen again; all drawn before the program runs, which holds the files.
    std::vector<std::vector<std::string>> help;
    std::string keys = ds::testing::kF1;
    for (help.push_back(Expected(profile, b, keys)); help.back() != first; help.push_back(Expected(profile, b, keys))) {
        ASSERT_LT(help.size(), 20u) << "the help never returns to the record screen";
        keys += "\r";
    }
    ASSERT_GT(help.size(), 1u) << "F1 shows no help from the sample HELP.DAT";

    PtyTerminal t(25, 80, true);
    LaunchOptions o;
    o.program = exe_;
    o.args = {b.board()};
    o.cwd = b.dir.path();
    t.Start(o);
    ASSERT_TRUE(t.WaitFor([&] { return Shows(t, first); }, kWait)) << Diff(t, first);
    for (size_t i = 0; i < help.size(); ++i) {
        t.Send(i == 0 ? Terminfo(o.term, "kf1") : "\r");
        ASSERT_TRUE(t.WaitFor([&] { return Shows(t, help[i]); }, kWait)) << "after F1 and " << i << " Enter\n"
                                                                          << Diff(t, help[i]);
    }

    t.Send("q");
    auto st = t.WaitExit(kWait);
    ASSERT_TRUE(st.has_value());
    EXPECT_TRUE(st->exited);
    EXPECT_EQ(st->code, 0);
}

// CSV cells of a line holding no quotes.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    return cells;
}

// Export gives every day of the board with the counters the file holds;
// check finds nothing wrong, then the fragment a torn append leaves.
TEST(InstalledDataTool, ExportAndCheckTheDemoBoard) {
    ASSERT_FALSE(Prefix().empty()) << "DAYSTATS_PREFIX is not set: it names the installation under test";
    const std::string exe = Prefix() + "/bin/daystats-data";
    ASSERT_EQ(access(exe.c_str(), X_OK), 0) << exe << " is not installed";
    InstalledBoard b;

    auto r = ds::testing::RunProgram(exe, {"export", b.board()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::stringstream out(r.out);
    for (std::string line; std::getline(out, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    const auto days = ds::demo::History();
    ASSERT_EQ(lines.size(), days.size() + 1) << r.out;
    const auto header = Cells(lines[0]);
    ASSERT_EQ(header.size(), ds::datatool::Columns().size()) << lines[0];
    for (size_t i = 0; i < header.size(); ++i) EXPECT_EQ(header[i], ds::datatool::Columns()[i].name);
    const int date = ds::datatool::FindColumn("date");
    ASSERT_GE(date, 0);
    for (size_t d = 0; d < days.size(); ++d) {
        const auto row = Cells(lines[d + 1]);
        ASSERT_EQ(row.size(), header.size()) << lines[d + 1];
        EXPECT_EQ(row[0], std::to_string(d + 1));
        EXPECT_EQ(row[date], std::string(DateText(days[d]).View())) << lines[d + 1];
        for (const auto& c : ds::datatool::Counters()) {
            const int col = ds::datatool::FindColumn(c.column);
            ASSERT_GE(col, 0) << c.column;
            EXPECT_EQ(row[col], std::to_string(ds::datatool::CounterValue(days[d], c))) << c.column << " of day " << d + 1;
        }
    }

    r = ds::testing::RunProgram(exe, {"check", b.board()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");

    auto bytes = ds::testing::ReadBytes(b.dir.File("BOARD/DATA/HISTORY.DAT"));
    bytes.resize(bytes.size() + 50, 0);
    ds::testing::WriteBytes(b.dir.File("BOARD/DATA/HISTORY.DAT"), bytes);
    r = ds::testing::RunProgram(exe, {"check", b.board()});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("50 bytes"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Programs, Installed,
                         ::testing::Values(Program{"daystats", &kDosProfile}, Program{"daystats-os2", &kOs2Profile}),
                         [](const ::testing::TestParamInfo<Program>& p) {
                             return std::string(p.param.profile == &kDosProfile ? "Dos" : "Os2");
                         });

}  // namespace
}  // namespace ds::e2e
