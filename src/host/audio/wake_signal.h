// A wake-up for one waiting thread from another that must never block: the
// program thread sleeps until an audio device's thread has moved something
// on, and that thread pays only a fence and a load when nobody sleeps.
//
// One word holds a "someone waits" bit and a count of wake-ups. The waiter
// sets the bit and takes the word as its key, looks at its condition once
// more, and sleeps in futex(2) only while the word still equals the key; the
// waker changes the word before it calls the kernel, so a wake-up that comes
// between the look and the sleep is never lost.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace korvex::host {

class WakeSignal {
 public:
  using Clock = std::chrono::steady_clock;

  // Program side: returns once done() holds, after a wake-up, or at the
  // deadline, whichever comes first (a spurious return is possible: callers
  // look again).
  template <class Done>
  void wait_until(Done done, Clock::time_point deadline) {
    const uint32_t key = word_.fetch_or(kWaiting, std::memory_order_seq_cst) | kWaiting;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!done()) sleep(key, deadline);
    word_.fetch_and(~kWaiting, std::memory_order_relaxed);
  }

  // Device side, after publishing what the waiter looks at: wakes it if it
  // waits. Never blocks.
  void signal() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if ((word_.load(std::memory_order_relaxed) & kWaiting) == 0) return;
    word_.fetch_add(kCount, std::memory_order_seq_cst);
    wake();
  }

 private:
  static constexpr uint32_t kWaiting = 1;
  static constexpr uint32_t kCount = 2;

  void sleep(uint32_t key, Clock::time_point deadline);
  void wake();

  std::atomic<uint32_t> word_{0};
};

}  // namespace korvex::host
