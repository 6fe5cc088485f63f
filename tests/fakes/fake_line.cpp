// The fake serial line and the fake port map.
#include "fakes/fake_line.h"

namespace korvex::fakes {

void FakeLine::open(uint32_t speed, machine::LineReceiver* receiver) {
  is_open = true;
  ++opens;
  baud = speed;
  receiver_ = receiver;
  diverted_ = nullptr;
}

void FakeLine::close() {
  is_open = false;
  receiver_ = nullptr;
  diverted_ = nullptr;
}

// Never sleeps: the limit is only recorded and the answer comes at once from transmitter_busy, so
// a busy transmitter looks like a timeout that took no time.
bool FakeLine::wait_transmitter(int max_wait_us) {
  wait_limits_us.push_back(max_wait_us);
  return !transmitter_busy;
}

void FakeLine::send(uint8_t byte) {
  sent.push_back(byte);
  // The flag changes before on_send runs, so a far side that answers from the callback already
  // sees the new state in peer_held().
  if (byte == 19) peer_held_.store(true, std::memory_order_release);
  if (byte == 17) peer_held_.store(false, std::memory_order_release);
  if (on_send) on_send(byte);
}

void FakeLine::set_modem_control(uint8_t value) {
  mcr = value;
  mcr_writes.push_back(value);
}

void FakeLine::inject(const uint8_t* bytes, size_t count) {
  machine::LineReceiver* to = diverted_ != nullptr ? diverted_ : receiver_;
  if (is_open && to != nullptr && count > 0) to->receive(bytes, count);
}

size_t FakeLine::receiver_room() {
  machine::LineReceiver* to = diverted_ != nullptr ? diverted_ : receiver_;
  return is_open && to != nullptr ? to->room() : 0;
}

void FakeLine::report_status_change() {
  // Goes to the receiver given to open even during a divert, which redirects only received bytes
  // and the room query.
  if (is_open && receiver_ != nullptr) receiver_->status_changed();
}

void FakeLine::inject(const std::vector<uint8_t>& bytes) {
  inject(bytes.data(), bytes.size());
}

void FakeLine::inject_text(const std::string& text) {
  inject(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

FakeLine& FakeSerialPorts::wire(uint16_t base) {
  std::unique_ptr<FakeLine>& line = lines_[base];
  if (!line) line = std::make_unique<FakeLine>();
  return *line;
}

// Uses find because indexing would add a null entry for an unwired base, and the dereference below
// would then fail.
machine::SerialLine& FakeSerialPorts::line_at(uint16_t base) {
  auto found = lines_.find(base);
  if (found == lines_.end()) return unconnected_;
  return *found->second;
}

}  // namespace korvex::fakes
