// A host for tests, benchmarks and fuzzers: keys come from a script, the
// screen stays in memory, and the end of the run is thrown to the caller.
#pragma once
#include <csetjmp>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/host.h"
#include "runtime/profile.h"

namespace ds {

struct ProgramExit {
    int status;
    std::string message;
    MessageStream stream;
    std::string note;  // the line for standard error after the message
};

// Thrown when the program asks for a key the script does not have.
struct KeysExhausted {};

// How a body run through ScriptHost::RunUntilEnd came back.
enum class RunEnd { Returned, Exited, KeysRanOut };

// Tests may derive from it to act at a key read (change a file, read a counter).
class ScriptHost : public Host {
  public:
    // Runs `body` until it returns, the program ends or the keys run out.
    // The end comes back by a jump rather than by a C++ exception: under the
    // address sanitizer an exception costs about as much as a whole start-up.
    // So `body`, and every frame between it and the key read or the end
    // (derived hosts' overrides included), must hold nothing to destroy, as
    // the program's own frames never do (the terminal hosts end a run with
    // exit()). Outside it, the end and the last key still throw.
    template <class F>
    RunEnd RunUntilEnd(F&& body) {
        return RunBody([](void* f) { (*static_cast<F*>(f))(); }, &body);
    }
    // After RunUntilEnd gave RunEnd::Exited: how the program ended.
    const ProgramExit& exit() const { return st_.exit; }

    // Raw key-stream bytes; kKeyBreak and kKeyHangup may be put in with Push.
    void SetKeys(std::string_view bytes);
    void Push(int key);
    void PushText(std::string_view bytes);
    // Runs `action` just before key number `index` (0-based) is delivered:
    // how a test plays another process changing the files mid-session.
    void BeforeKey(size_t index, std::function<void()> action);

    bool Start(const char* /*programName*/) override { return true; }
    void Present(const Frame& f) override;
    // Tests may override it to look at the screen or touch files between keys.
    int ReadKeyByte() override;
    // Every key of the script is at hand; so unless presents are kept, no
    // present is made before a key that follows another.
    bool KeyByteWaiting() override { return !st_.keep && st_.next < st_.keys.size(); }
    void SuspendTerminal() override { ++st_.suspends; }
    void ResumeTerminal() override {}
    [[noreturn]] void Exit(int status, const char* message, MessageStream stream, const char* note) override;

    int suspends() const { return st_.suspends; }
    size_t keysLeft() const { return st_.keys.size() - st_.next; }
    // Presented screens are kept only once asked for, before the run: a copy
    // at every present is much of what a key read costs a fuzz target.
    void KeepPresented() { st_.keep = true; }
    // The screen as last presented; only when kept.
    const ScreenModel& lastPresented() const;

  private:
    RunEnd RunBody(void (*body)(void*), void* f);

    // In a plain struct, reached once per call: under the undefined-behaviour
    // sanitizer every use of a member of this polymorphic class checks the
    // object's type, and key reads and presents are most of what a run does.
    struct State {
        std::vector<uint8_t> keys;  // a pushed kKeyBreak or kKeyHangup holds a place here
        // What comes before key `index`: an action, or in place of the byte
        // held there a key that is not one.
        struct Hook {
            size_t index;
            std::function<void()> action;
            int key = 0;  // not 0: given instead
        };
        std::vector<Hook> hooks;  // by key index
        size_t hooksPassed = 0;  // those for keys before `next`
        size_t next = 0;
        int suspends = 0;
        bool keep = false;
        ScreenModel last{};
        bool jumpAtEnd = false;  // inside RunUntilEnd
        std::jmp_buf end;
        ProgramExit exit{};
    } st_;
    void AddHook(State::Hook h);
    int HookedKeyByte();
    // The end of the run at a read past the last key.
    [[noreturn]] void KeysRanOut();
};

// One whole run of the program on a command tail, as far as the keys go.
struct SessionResult {
    int status = -1;          // -1: the keys ran out before the end
    std::string message;      // what the run left on the normal terminal
    MessageStream stream = MessageStream::Stderr;
    std::string note;         // and the line on standard error after it
    ScreenModel screen{};     // the screen model at the end
    uint32_t beeps = 0;
};

SessionResult RunSession(const Profile& profile, const std::string& commandTail, ScriptHost& host);
// The same into `r`, whose buffers are kept.
void RunSession(const Profile& profile, const std::string& commandTail, ScriptHost& host, SessionResult* r);

// The text of row y (1-based), columns x1..x2, as code-page-437 bytes.
std::string RowText(const ScreenModel& s, int y, int x1 = 1, int x2 = kCols);

}  // namespace ds
