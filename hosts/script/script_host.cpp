/*
 * Runs the program with its keys taken from a byte queue and keeps, when asked, a copy of the last
 * frame presented. Hooks are held sorted by key index beside the queue: as reading reaches an
 * index, its hooks run an action or replace the byte with a negative key. A run ends by return, by
 * Exit or by the keys running out; under RunBody the last two jump back to its setjmp, elsewhere
 * they throw. RunSession ties this together and turns the ending into a result.
 */
#include "hosts/script/script_host.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/startup.h"
#include "runtime/console.h"
#include "runtime/io.h"

namespace ds {

void ScriptHost::SetKeys(std::string_view bytes) {
    State& s = st_;
    s.keys.clear();
    s.next = 0;
    // Hooks that only run an action stay, and with hooksPassed back at 0 they apply again to the
    // new keys.
    std::erase_if(s.hooks, [](const State::Hook& h) { return h.key != 0; });  // the old script's keys
    s.hooksPassed = 0;
    PushText(bytes);
}

void ScriptHost::PushText(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    st_.keys.insert(st_.keys.end(), p, p + bytes.size());
}

void ScriptHost::Push(int key) {
    // A negative key does not fit the byte queue, so the hook carries it and the byte pushed next
    // only holds its place: Push(-2) stores 254, but the reader gets -2.
    if (key < 0) AddHook({st_.keys.size(), {}, key});
    st_.keys.push_back(static_cast<uint8_t>(key));
}

void ScriptHost::Present(const Frame& f) {
    // As a terminal would: only the rows the frame names are copied (the
    // first present after ConsoleInit names them all), then all that
    // follows the cells.
    static_assert(offsetof(ScreenModel, cells) == 0 && offsetof(ScreenModel, damagedRows) == sizeof f.screen.cells);
    if (!st_.keep) return;
    ScreenModel& last = st_.last;
    for (uint32_t rows = f.rows & kAllRows; rows != 0;) {
        // Each run of adjacent rows in one copy.
        const int first = std::countr_zero(rows);
        const int n = std::countr_one(rows >> first);
        std::memcpy(last.cells[first], f.screen.cells[first], sizeof f.screen.cells[0] * static_cast<size_t>(n));
        // With rows 0b1101100, first is 2 and n is 2, which leaves 0b1100000 for the next pass.
        rows &= ~(((1u << n) - 1) << first);
    }
    std::memcpy(&last.damagedRows, &f.screen.damagedRows, sizeof(ScreenModel) - sizeof f.screen.cells);
}

const ScreenModel& ScriptHost::lastPresented() const {
    if (!st_.keep) std::abort();  // KeepPresented() was not asked for
    return st_.last;
}

void ScriptHost::BeforeKey(size_t index, std::function<void()> action) { AddHook({index, std::move(action)}); }

void ScriptHost::AddHook(State::Hook h) {
    State& s = st_;
    // The upper bound puts a hook after those of equal index, so they run in the order added.
    auto at = std::upper_bound(s.hooks.begin(), s.hooks.end(), h.index,
                               [](size_t i, const State::Hook& o) { return i < o.index; });
    // Keeps hooksPassed on the same hook: with indexes 3, 5, 8 and two passed, adding 4 shifts 8
    // to position 3, and the count follows.
    if (static_cast<size_t>(at - s.hooks.begin()) < s.hooksPassed) ++s.hooksPassed;
    s.hooks.insert(at, std::move(h));
}

int ScriptHost::ReadKeyByte() {
    State& s = st_;
    if (s.hooksPassed < s.hooks.size() && s.hooks[s.hooksPassed].index <= s.next) return HookedKeyByte();
    if (s.next >= s.keys.size()) KeysRanOut();
    return s.keys[s.next++];
}

void ScriptHost::KeysRanOut() {
    if (st_.jumpAtEnd) std::longjmp(st_.end, static_cast<int>(RunEnd::KeysRanOut));
    throw KeysExhausted{};
}

// Out of the way of the plain read, which has no hook to look at.
int ScriptHost::HookedKeyByte() {
    State& s = st_;
    bool given = false;
    int key = 0;
    for (; s.hooksPassed < s.hooks.size() && s.hooks[s.hooksPassed].index <= s.next; ++s.hooksPassed) {
        // A hook added for a key already read is dropped without running.
        if (s.hooks[s.hooksPassed].index != s.next) continue;
        if (s.hooks[s.hooksPassed].key != 0) {
            given = true;
            key = s.hooks[s.hooksPassed].key;
        }
        // Not held by reference: the action may add hooks.
        if (s.hooks[s.hooksPassed].action) s.hooks[s.hooksPassed].action();
    }
    // Tested only after the actions, so a hook at the very end of the queue can still push more
    // keys.
    if (s.next >= s.keys.size()) KeysRanOut();
    // The placeholder byte is consumed even when a hook gives the key, which keeps later indexes
    // in step.
    const int byte = s.keys[s.next++];
    return given ? key : byte;
}

void ScriptHost::Exit(int status, const char* message, MessageStream stream, const char* note) {
    // The next run in this process starts with no error pending.
    ResetIo();
    State& s = st_;
    if (s.jumpAtEnd) {
        s.exit.status = status;
        s.exit.message = message;
        s.exit.stream = stream;
        s.exit.note = note;
        std::longjmp(s.end, static_cast<int>(RunEnd::Exited));
    }
    throw ProgramExit{status, message, stream, note};
}

RunEnd ScriptHost::RunBody(void (*body)(void*), void* f) {
    // Nothing of this frame is used after the jump but what lives in st_.
    State& s = st_;
    if (const int end = setjmp(s.end); end != 0) {
        // The jump buffer dies with this frame, so later endings must throw.
        st_.jumpAtEnd = false;
        return static_cast<RunEnd>(end);
    }
    s.jumpAtEnd = true;
    body(f);
    s.jumpAtEnd = false;
    return RunEnd::Returned;
}

void RunSession(const Profile& profile, const std::string& commandTail, ScriptHost& host, SessionResult* r) {
    SelectProfile(profile);
    BeginRun(host);
    const char* tail = commandTail.c_str();
    if (host.RunUntilEnd([tail] { RunDaystats(tail); }) == RunEnd::KeysRanOut) {
        CloseAllFiles();
        r->status = -1;
        r->message.clear();
        r->stream = MessageStream::Stderr;
        r->note.clear();
    } else {
        const ProgramExit& e = host.exit();
        r->status = e.status;
        r->message = e.message;
        r->stream = e.stream;
        r->note = e.note;
    }
    // Taken from the live screen, so it does not depend on the host keeping frames.
    r->screen = Screen();
    r->beeps = Screen().beeps;
}

SessionResult RunSession(const Profile& profile, const std::string& commandTail, ScriptHost& host) {
    SessionResult r;
    RunSession(profile, commandTail, host, &r);
    return r;
}

std::string RowText(const ScreenModel& s, int y, int x1, int x2) {
    // Rows and columns count from 1, both ends included: 3 to 5 gives three characters, and x2
    // below x1 an empty string.
    std::string out(static_cast<size_t>(x2 >= x1 ? x2 - x1 + 1 : 0), ' ');
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(s.cells[y - 1][x1 - 1 + static_cast<int>(i)].ch);
    return out;
}

}  // namespace ds
