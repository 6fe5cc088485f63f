// The serial port driver: one UART at a base address, its receive ring, the
// flow control towards the peer and the encoding of what the reader gets.
//
// The UART is reached through the machine's SerialLine at the base address.
// The line's reader thread stands in for the receive interrupt: it calls
// receive(), which appends to the ring. Everything else is called from the
// main program; only comm_send_byte waits, and only for a bounded time.
//
// Reading and sending while the port is closed are not done by the program;
// they are harmless here: nothing is read and nothing is sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "drivers/receive_ring.h"
#include "machine/host_port.h"
#include "machine/line.h"

namespace korvex::drivers {

// comm_read_byte results other than a byte (0xEF00 + byte, below -1).
constexpr int16_t kNothingWaiting = 0;
constexpr int16_t kCarrierLost = -1;

// Flow control: the peer is told to stop when a read leaves this many bytes
// waiting, and to go on once fewer than kFlowResumeBelow are left.
constexpr uint16_t kFlowHoldAt = 8192;
constexpr uint16_t kFlowResumeBelow = 256;
constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;

// How long comm_send_byte waits for the transmitter: the time a PC takes for
// 32767 polls of the line status register, about a microsecond each.
constexpr int kSendWaitUs = 32767;

// The fastest speed of the UART clock; the line runs at this / divisor.
constexpr uint32_t kUartClockBaud = 115200;
// The slowest speed accepted by comm_open.
constexpr uint32_t kLowestBaud = 300;

// A line that found the ring full is told to read on once this much room is
// back, so that it does not wake for every byte taken.
constexpr uint16_t kRoomNotice = 4096;

class SerialDriver : public machine::LineReceiver {
 public:
  // `waker` (when given) is woken whenever bytes or a status change arrive.
  explicit SerialDriver(machine::SerialPorts& ports, machine::Waker* waker = nullptr)
      : ports_(ports), waker_(waker) {}
  ~SerialDriver() override;
  SerialDriver(const SerialDriver&) = delete;
  SerialDriver& operator=(const SerialDriver&) = delete;

  // Opens the line at `base` at the speed of the divisor 384 / (baud / 300),
  // that is 115200 / divisor. A rate below 300 has no divisor: the call is
  // refused and changes nothing (the port stays as it was, closed unless it
  // was open). A rate above 115200 gets divisor 1. An open port is closed
  // first. Found at open: the modem control value, put back by comm_close and
  // comm_set_dtr(0). At the end DTR, RTS and OUT2 are on.
  void comm_open(uint32_t baud, uint16_t base, int irq);
  // Stops the line, empties the ring, puts the modem control back.
  void comm_close();

  // Nonzero when the byte (low 8 bits) went to the transmitter; 0 when it
  // stayed busy for kSendWaitUs (the byte is then not sent).
  int16_t comm_send_byte(uint16_t byte);
  // The voice talker's write to the transmit register: no wait. A
  // transmitter that is still busy loses the byte, as a UART's holding
  // register would be overwritten; such bytes are counted.
  void comm_put_byte_now(uint8_t byte);
  uint32_t bytes_overwritten() const { return overwritten_; }
  // 0xEF00 + byte (a value below -1) when a byte was taken; 0 when nothing is
  // waiting; -1, once, when the carrier is lost with the carrier watch on and
  // every byte received before has been taken.
  int16_t comm_read_byte();
  uint16_t comm_bytes_waiting() const { return ring_.ring_count.load(std::memory_order_acquire); }
  // A block reader's comm_read_byte: the oldest bytes waiting, as many as
  // lie in one piece of the ring (none when nothing waits); the ring is not
  // changed. comm_take(n) then takes the first n of them (n at most what the
  // view held) with the flow control that n comm_read_byte calls would do.
  std::span<const uint8_t> comm_peek_waiting() const;
  void comm_take(size_t n);
  // -1 while DCD is on, else 0.
  int16_t comm_carrier();
  void comm_set_carrier_watch(int16_t flag) { carrier_watch_ = flag; }
  // Nonzero: the modem control found at open with DTR and OUT2 on; zero: the
  // modem control found at open.
  void comm_set_dtr(int16_t flag);
  // Nonzero: RTS on, the peer no longer held; zero: RTS off, the peer counts
  // as held, so the next read that leaves fewer than 256 sends XON.
  void comm_set_rts(int16_t flag);
  void comm_flush();
  // Copies the 16384 ring bytes from ring_tail on, wrapping, each AND 0x7F,
  // into the buffer; when a zero was copied, 127 goes just after the last one
  // (not at all when that is past the end). The ring is left unchanged.
  void comm_copy_history(uint8_t* buffer);

  // The reader thread's entry: appends to the ring; a byte that arrives while
  // 16384 are waiting is dropped (a host line asks room() first and sends no
  // more than that).
  void receive(const uint8_t* bytes, size_t count) override;
  // The free space of the ring. When there is none, the line is told
  // (receiver_ready) once kRoomNotice bytes are free again, or the ring was
  // emptied.
  size_t room() override;
  void status_changed() override;

  // The ring, for the voice routines that use it as their sample buffer.
  ReceiveRing& ring() { return ring_; }
  // The voice player's take of the oldest waiting byte (only when one is
  // waiting): no flow control, but a line held back for room is told when
  // there is some. Returns the count that remains.
  uint16_t take_voice_byte(uint8_t& byte) {
    const uint16_t remaining = ring_.take(byte);
    notice_room(remaining);
    return remaining;
  }
  // While on, the line is told the ring has no room, so what it receives
  // waits at the line (a recording is using the ring). Off: the line reads
  // on as soon as the ring has room.
  void hold_receive(bool on);
  // The open line (line break, handing it to a child program, describe()),
  // or nullptr while the port is closed.
  machine::SerialLine* open_line() { return line_; }
  bool is_open() const { return line_ != nullptr; }
  // What the port at `base` is wired to, for the user, open or not (the
  // line's describe(): "pty /dev/pts/4", "virtual modem, answering on ...").
  std::string line_description(uint16_t base) { return ports_.line_at(base).describe(); }
  uint16_t divisor() const { return divisor_; }
  uint16_t base() const { return base_; }
  int irq() const { return irq_; }
  int16_t carrier_watch() const { return carrier_watch_; }
  int16_t flow_held() const { return flow_held_; }

 private:
  void set_modem_control(uint8_t mcr);
  // Tells a line waiting for room that there is some.
  void notice_room(uint16_t waiting);

  machine::SerialPorts& ports_;
  machine::Waker* waker_;
  // Set by the reader thread when it found the ring full.
  std::atomic<bool> line_waits_for_room_{false};
  std::atomic<bool> receive_held_{false};
  uint32_t overwritten_ = 0;
  machine::SerialLine* line_ = nullptr;
  ReceiveRing ring_;
  uint16_t base_ = 0;
  int irq_ = 0;
  uint16_t divisor_ = 0;
  uint8_t saved_mcr_ = 0;
  uint8_t mcr_rts_on_ = 0;
  uint8_t mcr_rts_off_ = 0;
  int16_t carrier_watch_ = 0;
  int16_t flow_held_ = 0;
};

// The divisor for a rate, 0 when the rate is below 300.
uint16_t baud_divisor(uint32_t baud);

}  // namespace korvex::drivers
