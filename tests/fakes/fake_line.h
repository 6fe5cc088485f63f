// A serial line for tests: it records what the driver sends and every write
// of the modem control lines, answers with modem status set by the test, and
// delivers bytes the test injects synchronously, as the line's reader thread
// would.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/line.h"
#include "machine/null_line.h"

namespace korvex::fakes {

class FakeLine : public machine::SerialLine {
 public:
  void open(uint32_t baud, machine::LineReceiver* receiver) override;
  void close() override;
  bool wait_transmitter(int max_wait_us) override;
  void send(uint8_t byte) override;
  uint8_t modem_control() override { return mcr; }
  void set_modem_control(uint8_t value) override;
  uint8_t modem_status() override { return msr; }
  void set_break(bool on) override { breaks.push_back(on); }
  void divert(machine::LineReceiver* receiver) override { diverted_ = receiver; }
  void receiver_ready() override { ready_calls.fetch_add(1, std::memory_order_acq_rel); }
  std::string describe() override { return description; }

  // Delivers received bytes to the receiver of the moment (the diverted one
  // if any); nothing while the line is closed. May be called from any one
  // thread besides the one driving the line.
  void inject(const std::vector<uint8_t>& bytes);
  void inject(const uint8_t* bytes, size_t count);
  void inject_text(const std::string& text);
  // What the receiver of the moment says it has room for (0 while closed).
  size_t receiver_room();
  // Tells the receiver that the modem status lines changed.
  void report_status_change();

  // True from an XOFF sent until the next XON: a peer that honours it waits.
  bool peer_held() const { return peer_held_.load(std::memory_order_acquire); }

  // Set by the test.
  std::string description = "fake line";
  uint8_t mcr = 0;  // the modem control lines; what open finds
  uint8_t msr = 0;  // the modem status lines
  bool transmitter_busy = false;
  // Called with every byte sent, after it was recorded (a far side that
  // answers what it gets).
  std::function<void(uint8_t)> on_send;

  // Recorded.
  bool is_open = false;
  int opens = 0;
  uint32_t baud = 0;
  std::vector<uint8_t> sent;
  std::vector<uint8_t> mcr_writes;
  std::vector<bool> breaks;
  std::vector<int> wait_limits_us;  // the max_wait_us of every wait
  std::atomic<int> ready_calls{0};  // receiver_ready() calls

 private:
  machine::LineReceiver* receiver_ = nullptr;
  machine::LineReceiver* diverted_ = nullptr;
  std::atomic<bool> peer_held_{false};
};

// Every base wired to the one line given.
class OneLine : public machine::SerialPorts {
 public:
  explicit OneLine(machine::SerialLine& line) : line_(line) {}
  machine::SerialLine& line_at(uint16_t) override { return line_; }

 private:
  machine::SerialLine& line_;
};

// Fake lines at the bases the test wires; every other base is unconnected.
class FakeSerialPorts : public machine::SerialPorts {
 public:
  FakeLine& wire(uint16_t base);
  machine::SerialLine& line_at(uint16_t base) override;
  machine::NullLine& unconnected() { return unconnected_; }

 private:
  std::map<uint16_t, std::unique_ptr<FakeLine>> lines_;
  machine::NullLine unconnected_;
};

}  // namespace korvex::fakes
