// The key bytes a host has decoded and the program not yet read: a ring of
// N bytes. What comes while it is full is lost, as with a full keyboard
// buffer.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ds {

template <size_t N>
class KeyQueue {
  public:
    bool Empty() const { return count_ == 0; }
    bool Full() const { return count_ == N; }
    void Push(uint8_t b) {
        if (Full()) return;
        bytes_[(head_ + count_++) % N] = b;
    }
    // The oldest byte; only when not Empty.
    uint8_t Pop() {
        const uint8_t b = bytes_[head_];
        head_ = (head_ + 1) % N;
        --count_;
        return b;
    }
    void Clear() { head_ = count_ = 0; }

  private:
    uint8_t bytes_[N]{};
    size_t head_ = 0, count_ = 0;
};

}  // namespace ds
