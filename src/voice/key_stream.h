// The session key and what both sides make of it: random_key_bytes stirs the
// seed pool and takes bytes from it, expand_key_stream turns a session key
// into the 98 values handed to the secure-voice program.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ui/seed_pool.h"

namespace korvex::voice {

constexpr int kKeyStreamLength = 98;
using KeyStream = std::array<uint8_t, kKeyStreamLength>;

// K values from the pool: J = 3, I = 63; PoolIndex advanced as feed_seed
// does (without storing); then (tenths AND 4095) mixing steps and one more
// per output, output k being slot J after its step. A step: slot J =
// (slot I + slot J) AND 255, then I and J each move down one, 0 becoming
// 63. The pool keeps what the steps made of it (it is saved at the exit).
std::vector<uint8_t> random_key_bytes(ui::SeedRecord& seeds, int32_t tenths_since_midnight,
                                      int count);

// The 98 key-stream values of the session key S[1 ... K] (K = key.size()):
// lag G = 13 for K = 31, 9 for 23, else 4; A = K, B = G; S[K] + 255 mixing
// steps, then 98 more, value k being S[B] after the k-th. A step: S[B] =
// (S[A] + S[B]) AND 255, then A and B each move down one, 0 becoming K. The
// key is changed in place. An empty key gives 98 zeros.
KeyStream expand_key_stream(std::vector<uint8_t>& key);

}  // namespace korvex::voice
