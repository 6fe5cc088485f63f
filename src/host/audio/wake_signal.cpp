/*
 * Makes the two futex calls behind the wake-up: a sleep bounded by an absolute deadline, and a
 * wake of one waiter.
 */
#include "host/audio/wake_signal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace korvex::host {

// The kernel works on a plain 32-bit word, so the atomic must be exactly that.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
              std::atomic<uint32_t>::is_always_lock_free);

void WakeSignal::sleep(uint32_t key, Clock::time_point deadline) {
  // steady_clock is CLOCK_MONOTONIC, the clock of FUTEX_WAIT_BITSET.
  const auto since_epoch = deadline.time_since_epoch();
  if (since_epoch <= Clock::duration::zero()) return;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  timespec at{};
  at.tv_sec = time_t(ns / 1'000'000'000);
  at.tv_nsec = long(ns % 1'000'000'000);
  // Returns at once if the word no longer equals key, which is how a wake-up just before the sleep
  // is noticed.
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAIT_BITSET_PRIVATE, key, &at,
          nullptr, FUTEX_BITSET_MATCH_ANY);
}

void WakeSignal::wake() {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr,
          0);
}

}  // namespace korvex::host
