// The 16384-byte receive ring of the serial port.
//
// The line's reader thread appends received bytes at `ring_head`; the main
// program takes them at `ring_tail`. `ring_count` is the only counter both
// threads change, always with one atomic read-modify-write, so the two never
// wait for each other on the way a byte travels.
//
// The ring is also the sample buffer of the voice routines: recording writes
// packed samples into it from the main program and then places `ring_head`
// and `ring_count`; listening plays the bytes out of it from its own position
// while the reader thread keeps appending.
//
// Moving `ring_head` from the main program (open, flush, close, the end of a
// recording) must not interleave with an append. The main program therefore
// takes the writer claim for such changes (MainWriter); an append that finds
// the claim taken drops its bytes instead of waiting, so the reader thread
// never spins or blocks. Bytes dropped that way arrived while the ring was
// being emptied or overwritten and would have been lost anyway.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace korvex::drivers {

constexpr size_t kRingSize = 16384;
constexpr uint16_t kRingMask = 0x3FFF;

// A place in the stream of received bytes: just past the bytes that were
// waiting when it was made (ReceiveRing::mark_waiting). It stands for the
// ring's contents of that moment only; once the ring is emptied or
// rewritten, no byte is before it any more.
struct ReceiveMark {
  uint32_t placements = 0;
  uint64_t end = 0;
};

struct ReceiveRing {
  std::array<uint8_t, kRingSize> receive_ring{};
  // Next write position: the reader thread's, or the main program's while it
  // holds a MainWriter. (Each side's fields sit on a cache line of their own,
  // so that one thread's writes do not slow the other's reads.)
  alignas(64) uint16_t ring_head = 0;
  // Bytes that arrived while the ring was full or claimed by the main program.
  std::atomic<uint32_t> dropped{0};
  // Next read position: the main program's only.
  alignas(64) uint16_t ring_tail = 0;
  // The main program's count of the bytes taken since the indices were last
  // placed, and of the placements: where the next byte stands (ReceiveMark).
  uint64_t taken = 0;
  uint32_t placements = 0;
  // Bytes waiting, never above kRingSize. Incremented with release after the
  // bytes are stored, so a reader that sees the count (acquire) sees them.
  alignas(64) std::atomic<uint16_t> ring_count{0};

  // Reader thread: stores what fits, drops the rest. No allocation, no
  // system call, never waits.
  void append(const uint8_t* bytes, size_t count);

  // Main program: takes the oldest waiting byte; only when ring_count > 0.
  // Returns the count that remains.
  uint16_t take(uint8_t& byte) {
    byte = receive_ring[ring_tail];
    ring_tail = uint16_t((ring_tail + 1) & kRingMask);
    ++taken;
    return uint16_t(ring_count.fetch_sub(1, std::memory_order_seq_cst) - 1);
  }

  // Main program: a mark just past the bytes waiting now, and whether the
  // next byte to take lies before a mark.
  ReceiveMark mark_waiting() const {
    return {placements, taken + ring_count.load(std::memory_order_acquire)};
  }
  bool next_before(const ReceiveMark& mark) const {
    return mark.placements == placements && taken < mark.end;
  }
  // Whether the byte taken last lies before a mark.
  bool last_before(const ReceiveMark& mark) const {
    return mark.placements == placements && taken > 0 && taken - 1 < mark.end;
  }

  // Main program: a ring byte that the reader thread may be overwriting at the
  // same moment (one not yet counted as waiting).
  uint8_t peek_any(uint16_t position) {
    return std::atomic_ref<uint8_t>(receive_ring[position & kRingMask])
        .load(std::memory_order_relaxed);
  }

  // Main program: sets the indices (all zero for an empty ring); count is
  // limited to kRingSize.
  void place(uint16_t head, uint16_t tail, uint16_t count);
  void clear() { place(0, 0, 0); }

  // The main program's writer claim, held while it writes into the ring or
  // moves ring_head itself; appends drop their bytes meanwhile.
  class MainWriter {
   public:
    explicit MainWriter(ReceiveRing& ring);
    ~MainWriter();
    MainWriter(const MainWriter&) = delete;
    MainWriter& operator=(const MainWriter&) = delete;
    // place() for a holder of the claim.
    void place(uint16_t head, uint16_t tail, uint16_t count);

   private:
    ReceiveRing& ring_;
  };

 private:
  alignas(64) std::atomic<bool> writer_busy_{false};
};

}  // namespace korvex::drivers
