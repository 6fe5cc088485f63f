// The small queues between the program thread and an audio device's
// thread, each with one writer and one reader and no lock. Sizes are set
// while the device is not running; after that neither side allocates.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace korvex::host {

// A queue whose writer never waits: when `limit` samples wait, a push lets
// the oldest go, so what the reader gets is never older than `limit`
// samples. Either side may take the oldest (a compare-and-swap on the read
// position decides who got it). T is a sample type std::atomic holds without
// a lock.
template <class T>
class LettingGoRing {
 public:
  // Empty, holding at most `limit` samples; with room for `most` (when it is
  // more), up to which raise_limit() may take the limit later.
  void reset(size_t limit, size_t most = 0) {
    limit = limit < 1 ? 1 : limit;
    const size_t capacity = std::bit_ceil(std::max(limit, most));
    slots_ = std::make_unique<std::atomic<T>[]>(capacity);
    mask_ = capacity - 1;
    limit_.store(limit, std::memory_order_relaxed);
    head_.store(0, std::memory_order_relaxed);
    tail_.store(0, std::memory_order_relaxed);
  }
  size_t limit() const { return limit_.load(std::memory_order_relaxed); }
  // Raises the limit (up to the room reset() made), from either side; the
  // writer lets go only while the limit's worth waits.
  void raise_limit(size_t limit) {
    limit_.store(std::clamp(limit, this->limit(), mask_ + 1), std::memory_order_relaxed);
  }

  // Writer side. Returns true when the oldest sample was let go for it.
  bool push(T value) {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    uint64_t tail = tail_.load(std::memory_order_acquire);
    bool let_go = false;
    while (head - tail >= limit_.load(std::memory_order_relaxed)) {
      if (tail_.compare_exchange_weak(tail, tail + 1, std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
        let_go = true;
        break;
      }
    }
    slots_[head & mask_].store(value, std::memory_order_relaxed);
    head_.store(head + 1, std::memory_order_release);
    return let_go;
  }

  // Reader side (the writer may call it too, to let samples go).
  bool pop(T& value) {
    uint64_t tail = tail_.load(std::memory_order_acquire);
    for (;;) {
      if (tail == head_.load(std::memory_order_acquire)) return false;
      const T v = slots_[tail & mask_].load(std::memory_order_relaxed);
      // The slot is only rewritten after the read position has passed it, so
      // a successful swap proves v was still the sample at `tail`.
      if (tail_.compare_exchange_weak(tail, tail + 1, std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
        value = v;
        return true;
      }
    }
  }
  size_t waiting() const {
    const uint64_t tail = tail_.load(std::memory_order_acquire);
    return size_t(head_.load(std::memory_order_acquire) - tail);
  }

 private:
  static_assert(std::atomic<T>::is_always_lock_free);
  std::unique_ptr<std::atomic<T>[]> slots_;
  size_t mask_ = 0;
  std::atomic<size_t> limit_{1};
  std::atomic<uint64_t> head_{0};
  std::atomic<uint64_t> tail_{0};
};

// Capture: the device pushes input samples (8-bit ADC values), the program
// pops them.
using CaptureRing = LettingGoRing<uint8_t>;

// Playback: the program pushes entries (a level and the speaker switch, see
// tick_stream.h), the device pops them; a push into a full ring fails and the
// program waits.
class PlaybackRing {
 public:
  using Entry = uint16_t;

  void reset(size_t capacity) {
    const size_t size = std::bit_ceil(capacity < 1 ? size_t(1) : capacity);
    slots_ = std::make_unique<Entry[]>(size);
    mask_ = size - 1;
    head_.store(0, std::memory_order_relaxed);
    tail_.store(0, std::memory_order_relaxed);
  }

  // Program side.
  bool push(Entry value) {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) > mask_) return false;
    slots_[head & mask_] = value;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  // Device side.
  bool pop(Entry& value) {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    value = slots_[tail & mask_];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  size_t waiting() const {
    const uint64_t tail = tail_.load(std::memory_order_acquire);
    return size_t(head_.load(std::memory_order_acquire) - tail);
  }

 private:
  std::unique_ptr<Entry[]> slots_;
  size_t mask_ = 0;
  std::atomic<uint64_t> head_{0};
  std::atomic<uint64_t> tail_{0};
};

}  // namespace korvex::host
