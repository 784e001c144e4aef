// The program's own code allocates nothing in the key loop: every global
// operator new of this test executable is counted, and a scripted session of
// more than 1000 keys is watched from its first key read to its end. (The
// whole process on a real terminal, ncurses and the C library included, is
// counted by alloc_e2e_test.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "hosts/script/script_host.h"
#include "support/fixtures.h"
#include "support/session.h"

namespace {
std::atomic<long> g_allocations{0};

void* Allocate(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* AllocateAligned(std::size_t n, std::align_val_t a) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = nullptr;
    if (posix_memalign(&p, static_cast<std::size_t>(a), n ? n : 1) == 0) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace ds {
namespace {

using testing::Board;
using testing::Session;

void* volatile g_sink = nullptr;

// Reads the counter at the first key read and when the run ends. With
// `leakAt` set it allocates once itself at that key read, to show that the
// window does see an allocation.
class CountingHost : public ScriptHost {
  public:
    explicit CountingHost(long leakAt = -1) : leakAt_(leakAt) {}
    int ReadKeyByte() override {
        if (reads_ == 0) atFirstKey_ = g_allocations.load();
        if (reads_ == leakAt_) g_sink = ::operator new(8);
        ++reads_;
        return ScriptHost::ReadKeyByte();
    }
    [[noreturn]] void Exit(int status, const char* message, MessageStream stream, const char* note) override {
        atExit_ = g_allocations.load();
        ScriptHost::Exit(status, message, stream, note);
    }
    long during() const { return atExit_ - atFirstKey_; }
    long reads() const { return reads_; }

  private:
    long leakAt_;
    long reads_ = 0;
    long atFirstKey_ = -1;
    long atExit_ = -1;
};

// At least 1000 key bytes of navigation, field edits with typed numbers,
// insertions and deletions, Enter and unknown keys, then Q.
std::string Script() {
    using namespace testing;
    const std::string moves[] = {kRight, kLeft, kUp, kDown, kPgUp, kPgDn, kHome, kEnd, "]", "[", "\r", "X", Ext(kScanF1 + 1)};
    // The last is one sequence, split where the keys change: a box, a line, the next box.
    const std::string edits[] = {"2123\r", "0-5\r", "~$1F\r", "`2147483647\r", "/70000\r", "5x\r",
                                 "1" "7 8\r" "3",  // NOLINT(bugprone-suspicious-missing-comma)
                                 "I123196", "D"};
    std::string keys;
    uint32_t seed = 12345;
    while (keys.size() < 1000) {
        seed = seed * 1103515245u + 12345u;
        uint32_t pick = (seed >> 16) % 22;
        keys += pick < 13 ? moves[pick] : edits[pick - 13];
    }
    return keys + "Q";
}

TEST(Allocations, NoneInTheKeyLoop) {
    for (const Profile* p : {&kDosProfile, &kOs2Profile}) {
        SCOPED_TRACE(p->name);
        Board b(testing::Records(40));
        const std::vector<uint8_t> before = b.historyBytes();
        const std::string keys = Script();
        CountingHost h;
        SessionResult r = Session(b, h, keys, *p);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(h.keysLeft(), 0u);
        EXPECT_EQ(h.reads(), static_cast<long>(keys.size()));
        EXPECT_GE(h.reads(), 1000);
        EXPECT_NE(b.historyBytes(), before);  // the edits did reach the file
        EXPECT_GT(r.beeps, 0u);               // and the moves hit both ends
        EXPECT_EQ(h.during(), 0) << "allocations from the first key read to the end";
        std::printf("%s: %ld key reads, %ld operator new calls from the first key read to the end\n", p->name, h.reads(),
                    h.during());
    }
}

TEST(Allocations, CounterSeesAnAllocationInTheWindow) {
    Board b(testing::Records(3));
    CountingHost h(/*leakAt=*/2);
    SessionResult r = Session(b, h, "]]]Q");
    ::operator delete(g_sink);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(h.during(), 1);
}

}  // namespace
}  // namespace ds
