// Appending to the receive ring and the main program's writer claim.
#include <algorithm>

#include "drivers/receive_ring.h"

namespace korvex::drivers {

void ReceiveRing::append(const uint8_t* bytes, size_t count) {
  if (bytes == nullptr || count == 0) return;
  // A full ring is only looked at, so a peer that keeps sending into it does
  // not hold the counter's cache line away from the main program.
  if (ring_count.load(std::memory_order_relaxed) >= kRingSize ||
      writer_busy_.exchange(true, std::memory_order_acquire)) {
    dropped.fetch_add(uint32_t(count), std::memory_order_relaxed);
    return;
  }
  // Only the main program takes bytes meanwhile, so the free space can only
  // grow: what fits now still fits when the count is raised.
  const size_t space = kRingSize - ring_count.load(std::memory_order_acquire);
  const size_t stored = std::min(count, space);
  uint16_t head = ring_head;
  for (size_t i = 0; i < stored; ++i) {
    // The main program may be copying the whole ring as history right now.
    std::atomic_ref<uint8_t>(receive_ring[head]).store(bytes[i], std::memory_order_relaxed);
    head = uint16_t((head + 1) & kRingMask);
  }
  ring_head = head;
  if (stored > 0) ring_count.fetch_add(uint16_t(stored), std::memory_order_release);
  if (stored < count) dropped.fetch_add(uint32_t(count - stored), std::memory_order_relaxed);
  writer_busy_.store(false, std::memory_order_release);
}

void ReceiveRing::place(uint16_t head, uint16_t tail, uint16_t count) {
  MainWriter claim(*this);
  claim.place(head, tail, count);
}

ReceiveRing::MainWriter::MainWriter(ReceiveRing& ring) : ring_(ring) {
  // The reader thread holds the claim only for the length of one append.
  while (ring_.writer_busy_.exchange(true, std::memory_order_acquire)) {
  }
}

ReceiveRing::MainWriter::~MainWriter() {
  ring_.writer_busy_.store(false, std::memory_order_release);
}

void ReceiveRing::MainWriter::place(uint16_t head, uint16_t tail, uint16_t count) {
  ring_.taken = 0;
  ++ring_.placements;
  ring_.ring_head = uint16_t(head & kRingMask);
  ring_.ring_tail = uint16_t(tail & kRingMask);
  ring_.ring_count.store(std::min<uint16_t>(count, uint16_t(kRingSize)), std::memory_order_release);
}

}  // namespace korvex::drivers
