/*
 * Puts one launch of a program together with the terminal it runs on, and checks it through the
 * emulated screen and the exit status. Each wait ends as soon as its condition holds; `patience`
 * only bounds a failure.
 */
#include "e2e/program.h"

#include <gtest/gtest.h>

#include "e2e/screen_reading.h"

namespace ds::e2e {

void Program::Start(const std::string& exe, std::vector<std::string> args, std::map<std::string, std::string> env,
                    const std::string& cwd) {
    LaunchOptions o;
    o.program = exe;
    o.args = std::move(args);
    o.term = term;
    o.locale = locale;
    o.env = std::move(env);
    o.cwd = cwd;
    t.Start(o);
}

std::pair<int, int> Program::Header() const { return ShownEntry(t); }

bool Program::WaitEntry(int n, int count) {
    return t.WaitFor([&] { return AtEntry(t, n, count); }, patience);
}

// A failed ASSERT leaves only this function, so a caller that must stop checks HasFatalFailure()
// afterwards.
void Program::Quit() {
    t.Send("q");
    auto st = t.WaitExit(patience);
    ASSERT_TRUE(st.has_value()) << t.Screen();
    EXPECT_TRUE(st->exited) << "killed by signal " << st->signal;
    EXPECT_EQ(st->code, 0);
}

void Program::ExpectRestored() {
    EXPECT_FALSE(t.AltScreen()) << t.Screen();
    EXPECT_TRUE(t.CursorVisible());
    termios tio;
    if (t.Termios(tio)) {
        EXPECT_NE(tio.c_lflag & ICANON, 0u);
        EXPECT_NE(tio.c_lflag & ECHO, 0u);
        EXPECT_NE(tio.c_lflag & ISIG, 0u);
    }
}

}  // namespace ds::e2e
