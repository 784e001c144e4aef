/*
 * Runs a program on an emulated 80x25 terminal and measures a step as the bytes received from a
 * mark until the output goes quiet. Start launches the program and so comes first; key steps and
 * forced repaints then take their own marks. Each step ends in the same wait, which throws if the
 * output does not settle.
 */
#include "e2e/traffic.h"

#include "e2e/screen_reading.h"

#include <stdexcept>

namespace ds::e2e {

namespace {
constexpr Millis kQuiet{150};
constexpr Millis kTimeout{5000};
}  // namespace

TrafficRun::TrafficRun(TermCase tc) : tc_(tc), t_(25, 80, Utf8(tc)) {}

uint64_t TrafficRun::Settle(uint64_t mark) {
    if (!t_.WaitQuiet(kQuiet, kTimeout)) throw std::runtime_error("the program's output did not settle");
    return t_.BytesSince(mark);
}

uint64_t TrafficRun::Start(const std::string& exe, const std::string& boardDir, int count) {
    LaunchOptions o;
    o.program = exe;
    o.args = {boardDir};
    o.term = tc_.term;
    o.locale = tc_.locale;
    t_.Start(o);
    if (!t_.WaitFor([&] { return AtEntry(1, count); }, kTimeout))
        throw std::runtime_error("no first screen:\n" + t_.Screen());
    // Mark 0 counts from the very beginning, so the startup output is included.
    return Settle(0);
}

uint64_t TrafficRun::Keys(const std::string& keys) {
    t_.Pump();
    const uint64_t mark = t_.Mark();
    t_.Send(keys);
    return Settle(mark);
}

uint64_t TrafficRun::FullRepaint() {
    t_.Pump();
    const std::string before = t_.Screen();
    t_.Resize(26, 80);
    // The first redraw has to finish before the screen is blanked, or its late output could fill
    // cells that the second one leaves out.
    Settle(t_.Mark());
    // Blank the emulated screen: only a redraw of every cell brings it back.
    t_.Feed("\x1b[H\x1b[2J");
    const uint64_t mark = t_.Mark();
    t_.Resize(25, 80);
    const uint64_t bytes = Settle(mark);
    if (t_.Screen() != before) throw std::runtime_error("the redraw after a resize left cells out:\n" + t_.Screen());
    return bytes;
}

bool TrafficRun::AtEntry(int n, int count) const { return e2e::AtEntry(t_, n, count); }

}  // namespace ds::e2e
