// A Hayes modem for the dialler's tests, on the virtual clock. It echoes
// every character, answers each command line with OK, and answers a dial
// ("ATD" + T or P + number) with the next reply scripted for that number,
// the bytes as given ("\r\nBUSY\r\n", "\r\nCONNECT 14400\r\n"), or with
// nothing at all once they are used up (nobody answers). A character sent
// while it is dialling abandons the dial with NO CARRIER, as a real modem
// does. A reply with CONNECT raises DCD; closing the port drops it, and while
// it is up what the program sends goes to the far side (it is only noted).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "machine/line.h"

namespace korvex::dialer {

class DialModem : public machine::SerialLine, public machine::SerialPorts {
 public:
  explicit DialModem(fakes::FakeMachine& fm) : fm_(fm) {}

  // One dial as the modem saw it.
  struct Dial {
    int64_t at_ms;        // when its CR arrived
    std::string command;  // "ATDT5551234"
    // Rows 1-6 of the screen when the program next sent the modem anything
    // (its hang-up, a typed key): what it showed while it waited; and when.
    std::vector<std::string> screen;
    int64_t next_send_ms = -1;
  };

  // The replies to a number, one per dial.
  void script(const std::string& number, std::vector<std::string> replies) {
    for (std::string& r : replies) replies_[number].push_back(std::move(r));
  }

  void open(uint32_t, machine::LineReceiver* receiver) override {
    receiver_ = receiver;
    opens_ms.push_back(now());
  }
  void close() override {
    receiver_ = nullptr;
    dcd = false;
    dialling_ = false;
    closes_ms.push_back(now());
  }
  bool wait_transmitter(int) override { return true; }
  void send(uint8_t byte) override {
    sent += char(byte);
    sent_ms.push_back(now());
    if (capture_pending_ && !dials.empty()) {
      capture_pending_ = false;
      dials.back().next_send_ms = now();
      for (int row = 1; row <= 6; ++row) dials.back().screen.push_back(fm_.row_text(row));
    }
    if (dcd) return;  // online: the far side would get it
    if (dialling_) {
      dialling_ = false;
      answer("\r\nNO CARRIER\r\n");
      return;
    }
    answer(std::string(1, char(byte)));
    if (byte != '\r') {
      line_ += char(byte);
      return;
    }
    const std::string line = line_;
    line_.clear();
    const size_t at = line.find("ATD");
    if (at == std::string::npos) {
      answer("\r\nOK\r\n");
      return;
    }
    dial(line.substr(at));
  }
  uint8_t modem_control() override { return 0; }
  void set_modem_control(uint8_t value) override { mcr_writes.push_back(value); }
  uint8_t modem_status() override { return machine::kMsrCts | (dcd ? machine::kMsrDcd : 0); }
  void set_break(bool) override {}
  void divert(machine::LineReceiver*) override {}
  std::string describe() override { return "dial modem"; }
  machine::SerialLine& line_at(uint16_t) override { return *this; }

  // The far side hangs up.
  void drop_carrier() {
    dcd = false;
    if (receiver_ != nullptr) receiver_->status_changed();
  }
  // Bytes from the far side (or the modem) arrive now.
  void answer(const std::string& text) {
    if (receiver_ != nullptr) {
      receiver_->receive(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
  }

  // The numbers dialled, in order.
  std::vector<std::string> numbers() const {
    std::vector<std::string> out;
    for (const Dial& d : dials) out.push_back(d.command.substr(4));
    return out;
  }

  bool dcd = false;
  std::string sent;
  std::vector<int64_t> sent_ms;  // when each byte of `sent` came
  std::vector<Dial> dials;
  std::vector<int64_t> opens_ms;
  std::vector<int64_t> closes_ms;
  std::vector<uint8_t> mcr_writes;

 private:
  int64_t now() const { return fm_.clock.monotonic_ms(); }

  void dial(const std::string& command) {
    dials.push_back({now(), command, {}});
    capture_pending_ = true;
    std::deque<std::string>& queue = replies_[command.size() > 4 ? command.substr(4) : ""];
    if (queue.empty()) {
      dialling_ = true;  // nobody answers
      return;
    }
    const std::string reply = queue.front();
    queue.pop_front();
    if (reply.find("CONNECT") != std::string::npos) dcd = true;
    answer(reply);
  }

  fakes::FakeMachine& fm_;
  machine::LineReceiver* receiver_ = nullptr;
  std::map<std::string, std::deque<std::string>> replies_;
  std::string line_;
  bool dialling_ = false;
  bool capture_pending_ = false;
};

}  // namespace korvex::dialer
