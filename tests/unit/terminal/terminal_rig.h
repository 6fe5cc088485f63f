// A terminal on the fake machine: the user interface rig, a serial driver
// open on a fake line with the carrier up, the terminal state, and recorders
// for the voice commands and transfer starts it hands on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "drivers/serial_driver.h"
#include "fakes/fake_line.h"
#include "terminal/receive_step.h"
#include "terminal/terminal_context.h"
#include "unit/ui/ui_fixture.h"

namespace korvex::terminal {

class RecordingVoice : public VoiceCommands {
 public:
  void voice_answer_request(int p1, int p2, int r, int c) override { note("answer", p1, p2, r, c); }
  void voice_accept_rate(int p1, int p2, int r, int c) override { note("rate", p1, p2, r, c); }
  void voice_listen(int p1, int p2, int r, int c) override { note("listen", p1, p2, r, c); }
  void voice_ended_by_peer(int p1, int p2, int r, int c) override { note("end", p1, p2, r, c); }
  void secure_receive(int p1, int p2, int r, int c) override { note("secure", p1, p2, r, c); }

  std::vector<std::string> calls;  // "name p1 p2 row column"

 private:
  void note(const char* name, int p1, int p2, int r, int c) {
    calls.push_back(std::string(name) + " " + std::to_string(p1) + " " + std::to_string(p2) + " " +
                    std::to_string(r) + " " + std::to_string(c));
  }
};

// Counts the runs, each of which succeeds unless the test says otherwise;
// `while_running` (when set) acts during each run.
class CountingTransfer : public TransferRunner {
 public:
  bool run_transfer_driver() override {
    ++runs;
    if (while_running) while_running();
    return succeed;
  }
  int runs = 0;
  bool succeed = true;
  std::function<void()> while_running;
};

constexpr uint16_t kRigBase = 0x3F8;

struct TerminalRig : ui::UiRig {
  fakes::FakeSerialPorts ports;
  fakes::FakeLine& line = ports.wire(kRigBase);
  drivers::SerialDriver serial{ports};
  TerminalState state;
  RecordingVoice voice;
  CountingTransfer transfer;
  TerminalContext t{ui, serial, state, voice, transfer};

  TerminalRig() {
    line.msr = machine::kMsrDcd | machine::kMsrDsr | machine::kMsrCts;
    serial.comm_open(115200, kRigBase, 4);
    port_open = -1;
    screen.TextAttr = 7;
    at(1, 1);
  }

  // Puts the terminal cursor and the BIOS cursor on the 1-based cell.
  void at(int row, int column) {
    screen.CursorPos = drivers::make_cursor(row - 1, column - 1);
    tb.cursor_set(screen.CursorPos);
  }
  int row() const { return drivers::cursor_word_row(screen.CursorPos) + 1; }
  int column() const { return drivers::cursor_word_column(screen.CursorPos) + 1; }

  // The bytes arrive from the line; receive_step runs until the ring is
  // empty. Returns what the steps returned, joined.
  std::string push(const std::string& bytes) {
    line.inject_text(bytes);
    return drain();
  }
  std::string drain() {
    std::string returned;
    while (serial.comm_bytes_waiting() > 0) returned += receive_step(t);
    return returned;
  }
  std::string sent() const { return std::string(line.sent.begin(), line.sent.end()); }
};

}  // namespace korvex::terminal
