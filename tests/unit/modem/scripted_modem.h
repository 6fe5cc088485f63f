// A Hayes modem for the modem-control tests: it records every byte sent to
// it with the virtual time, echoes command characters and answers each
// command line with "OK", or stays silent.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "machine/line.h"

namespace korvex::modem {

class ScriptedModem : public machine::SerialLine, public machine::SerialPorts {
 public:
  explicit ScriptedModem(fakes::VirtualClock& clock) : clock_(clock) {}

  struct Sent {
    int64_t at_ms;
    uint8_t byte;
  };

  void open(uint32_t, machine::LineReceiver* receiver) override {
    receiver_ = receiver;
    is_open = true;
  }
  void close() override {
    receiver_ = nullptr;
    is_open = false;
  }
  bool wait_transmitter(int) override { return true; }
  void send(uint8_t byte) override {
    if (on_send) on_send(byte);
    sent.push_back({clock_.monotonic_ms(), byte});
    if (silent) return;
    answer(std::string(1, char(byte)));  // command echo
    if (byte == '\r') answer("\r\nOK\r\n");
  }
  uint8_t modem_control() override { return mcr; }
  void set_modem_control(uint8_t value) override { mcr = value; }
  uint8_t modem_status() override { return machine::kMsrDcd | machine::kMsrCts; }
  void set_break(bool) override {}
  void divert(machine::LineReceiver*) override {}
  std::string describe() override { return "scripted modem"; }
  machine::SerialLine& line_at(uint16_t) override { return *this; }

  // The bytes received so far as text.
  std::string text() const {
    std::string out;
    for (const Sent& s : sent) out += char(s.byte);
    return out;
  }
  // Virtual time of the first byte of the n-th occurrence of the text.
  int64_t time_of(const std::string& needle, int occurrence = 1) const {
    const std::string all = text();
    size_t at = std::string::npos;
    for (int i = 0; i < occurrence; ++i) at = all.find(needle, at + 1);
    return at == std::string::npos ? -1 : sent[at].at_ms;
  }

  bool silent = false;
  bool is_open = false;
  uint8_t mcr = 0;
  std::vector<Sent> sent;
  std::function<void(uint8_t)> on_send;

 private:
  void answer(const std::string& text) {
    if (receiver_ != nullptr) {
      receiver_->receive(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
  }
  fakes::VirtualClock& clock_;
  machine::LineReceiver* receiver_ = nullptr;
};

}  // namespace korvex::modem
