// Opening and closing the port, reading, sending and the modem control lines.
#include "drivers/serial_driver.h"

#include <algorithm>

namespace korvex::drivers {

using machine::kMcrDtr;
using machine::kMcrOut2;
using machine::kMcrRts;
using machine::kMsrDcd;

uint16_t baud_divisor(uint32_t baud) {
  if (baud < kLowestBaud) return 0;
  const uint32_t divisor = 384 / (baud / 300);
  // Above 115200 the quotient is 0, which a UART would take as 65536.
  return uint16_t(divisor == 0 ? 1 : divisor);
}

SerialDriver::~SerialDriver() {
  comm_close();
}

void SerialDriver::comm_open(uint32_t baud, uint16_t base, int irq) {
  const uint16_t divisor = baud_divisor(baud);
  if (divisor == 0) return;
  comm_close();

  machine::SerialLine& line = ports_.line_at(base);
  base_ = base;
  irq_ = irq & 7;
  divisor_ = divisor;
  saved_mcr_ = line.modem_control();

  ring_.clear();
  line_waits_for_room_.store(false);
  receive_held_.store(false);
  carrier_watch_ = 0;
  flow_held_ = 0;
  line.set_modem_control(0);
  line_ = &line;
  line.open(kUartClockBaud / divisor, this);

  mcr_rts_on_ = uint8_t(saved_mcr_ | kMcrDtr | kMcrRts | kMcrOut2);
  mcr_rts_off_ = uint8_t(mcr_rts_on_ & ~kMcrRts);
  set_modem_control(mcr_rts_on_);
}

void SerialDriver::comm_close() {
  if (line_ == nullptr) return;
  machine::SerialLine& line = *line_;
  line.close();
  ring_.clear();
  line.set_modem_control(saved_mcr_);
  line_ = nullptr;
}

void SerialDriver::set_modem_control(uint8_t mcr) {
  if (line_ != nullptr) line_->set_modem_control(mcr);
}

int16_t SerialDriver::comm_send_byte(uint16_t byte) {
  if (line_ == nullptr || !line_->wait_transmitter(kSendWaitUs)) return 0;
  line_->send(uint8_t(byte));
  return 1;
}

void SerialDriver::receive(const uint8_t* bytes, size_t count) {
  ring_.append(bytes, count);
  if (waker_ != nullptr) waker_->wake();
}

void SerialDriver::comm_put_byte_now(uint8_t byte) {
  if (line_ == nullptr) return;
  if (line_->wait_transmitter(0)) {
    line_->send(byte);
  } else {
    ++overwritten_;
  }
}

void SerialDriver::hold_receive(bool on) {
  receive_held_.store(on, std::memory_order_seq_cst);
  if (!on) notice_room(ring_.ring_count.load(std::memory_order_seq_cst));
}

size_t SerialDriver::room() {
  if (receive_held_.load(std::memory_order_seq_cst)) {
    line_waits_for_room_.store(true, std::memory_order_seq_cst);
    // Released between the two looks: answer as if it had not been held.
    if (receive_held_.load(std::memory_order_seq_cst)) return 0;
  }
  size_t free = kRingSize - ring_.ring_count.load(std::memory_order_seq_cst);
  if (free > 0) return free;
  line_waits_for_room_.store(true, std::memory_order_seq_cst);
  // The program may have taken bytes between the two looks; then it may not
  // have seen the flag, so the room found now is answered instead.
  return kRingSize - ring_.ring_count.load(std::memory_order_seq_cst);
}

void SerialDriver::status_changed() {
  if (waker_ != nullptr) waker_->wake();
}

void SerialDriver::notice_room(uint16_t waiting) {
  if (waiting > kRingSize - kRoomNotice) return;
  if (!line_waits_for_room_.load(std::memory_order_seq_cst)) return;
  line_waits_for_room_.store(false, std::memory_order_seq_cst);
  if (line_ != nullptr) line_->receiver_ready();
}

void SerialDriver::comm_flush() {
  ring_.clear();
  notice_room(0);
}

std::span<const uint8_t> SerialDriver::comm_peek_waiting() const {
  const size_t waiting = ring_.ring_count.load(std::memory_order_acquire);
  const size_t tail = ring_.ring_tail;
  return {ring_.receive_ring.data() + tail, std::min(waiting, kRingSize - tail)};
}

void SerialDriver::comm_take(size_t n) {
  if (n == 0) return;
  ring_.ring_tail = uint16_t((ring_.ring_tail + n) & kRingMask);
  ring_.taken += n;
  const size_t before = ring_.ring_count.fetch_sub(uint16_t(n), std::memory_order_seq_cst);
  const size_t remaining = before - n;
  notice_room(uint16_t(remaining));
  // As byte by byte: the first byte taken leaves the most waiting, the last
  // the fewest, so a hold can only come first and a release only after it.
  if (flow_held_ == 0 && before - 1 >= kFlowHoldAt) {
    set_modem_control(mcr_rts_off_);
    comm_send_byte(kXoff);
    flow_held_ = -1;
  }
  if (flow_held_ != 0 && remaining < kFlowResumeBelow) {
    set_modem_control(mcr_rts_on_);
    comm_send_byte(kXon);
    flow_held_ = 0;
  }
}

int16_t SerialDriver::comm_read_byte() {
  if (ring_.ring_count.load(std::memory_order_acquire) == 0) {
    // The voice routines place the ring's indices themselves: an empty ring
    // found here is room for a line that was held back.
    notice_room(0);
    if (carrier_watch_ == 0 || line_ == nullptr) return kNothingWaiting;
    if (line_->modem_status() & kMsrDcd) return kNothingWaiting;
    carrier_watch_ = 0;
    return kCarrierLost;
  }
  uint8_t byte = 0;
  const uint16_t remaining = ring_.take(byte);
  notice_room(remaining);
  // A flow-control byte that cannot be sent is not tried again.
  if (flow_held_ == 0 && remaining >= kFlowHoldAt) {
    set_modem_control(mcr_rts_off_);
    comm_send_byte(kXoff);
    flow_held_ = -1;
  } else if (flow_held_ != 0 && remaining < kFlowResumeBelow) {
    set_modem_control(mcr_rts_on_);
    comm_send_byte(kXon);
    flow_held_ = 0;
  }
  return int16_t(uint16_t(0xEF00 + byte));
}

int16_t SerialDriver::comm_carrier() {
  if (line_ == nullptr) return 0;
  return (line_->modem_status() & kMsrDcd) ? -1 : 0;
}

void SerialDriver::comm_set_dtr(int16_t flag) {
  set_modem_control(flag != 0 ? uint8_t(saved_mcr_ | kMcrDtr | kMcrOut2) : saved_mcr_);
}

void SerialDriver::comm_set_rts(int16_t flag) {
  if (flag != 0) {
    set_modem_control(mcr_rts_on_);
    flow_held_ = 0;
  } else {
    set_modem_control(mcr_rts_off_);
    flow_held_ = -1;
  }
}

void SerialDriver::comm_copy_history(uint8_t* buffer) {
  if (buffer == nullptr) return;
  const uint16_t tail = ring_.ring_tail;
  size_t after_last_zero = 0;  // 0: no zero copied
  for (size_t i = 0; i < kRingSize; ++i) {
    const uint8_t byte = ring_.peek_any(uint16_t(tail + i)) & 0x7F;
    buffer[i] = byte;
    if (byte == 0) after_last_zero = i + 1;
  }
  // After a zero in the final place there is no room for the marker.
  if (after_last_zero != 0 && after_last_zero < kRingSize) buffer[after_last_zero] = 127;
}

}  // namespace korvex::drivers
