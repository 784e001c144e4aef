// The hosts' queue of decoded key bytes: first in, first out across the end
// of the ring, and what comes while it is full is lost.
#include <gtest/gtest.h>

#include <string>

#include "runtime/key_queue.h"

namespace ds {
namespace {

template <size_t N>
std::string Drain(KeyQueue<N>& q) {
    std::string out;
    while (!q.Empty()) out += static_cast<char>(q.Pop());
    return out;
}

TEST(KeyQueue, KeepsTheOrderAcrossTheEndOfTheRing) {
    KeyQueue<4> q;
    for (char c : std::string("abc")) q.Push(static_cast<uint8_t>(c));
    EXPECT_EQ(q.Pop(), 'a');
    EXPECT_EQ(q.Pop(), 'b');
    for (char c : std::string("def")) q.Push(static_cast<uint8_t>(c));  // wraps round
    EXPECT_EQ(Drain(q), "cdef");
}

TEST(KeyQueue, WhatComesWhileFullIsLostAndTheRestKept) {
    KeyQueue<4> q;
    for (char c : std::string("abcdef")) q.Push(static_cast<uint8_t>(c));
    EXPECT_TRUE(q.Full());
    EXPECT_EQ(Drain(q), "abcd");
    q.Push('g');
    EXPECT_EQ(Drain(q), "g");
    q.Push('h');
    q.Clear();
    EXPECT_TRUE(q.Empty());
}

}  // namespace
}  // namespace ds
