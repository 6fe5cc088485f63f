// The modem routines against the built-in virtual modem, on the real clock:
// the modem runs on its own thread at the line's speed, so the waits must
// end on its echoes and answers rather than on their time-outs.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "drivers/serial_driver.h"
#include "host/host_clock.h"
#include "host/lines/virtual_modem.h"
#include "modem/hang_up.h"
#include "modem/modem_init.h"
#include "modem/modem_send.h"
#include "modem/wait_for_text.h"
#include "terminal/terminal_context.h"
#include "ui/key_bar.h"
#include "unit/ui/ui_fixture.h"

namespace korvex::modem {
namespace {

// Waiting sleeps for a millisecond at most, or until the modem wakes it.
class SleepingHost : public machine::HostPort {
 public:
  void poll() override {}
  void idle(int64_t) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
  void present() override {}
  void wake() override {}
};

class VirtualModemPorts : public machine::SerialPorts {
 public:
  explicit VirtualModemPorts(machine::SerialLine& line) : line_(line) {}
  machine::SerialLine& line_at(uint16_t) override { return line_; }

 private:
  machine::SerialLine& line_;
};

host::VirtualModemSettings quiet_modem() {
  host::VirtualModemSettings settings;
  settings.answer_calls = false;  // no listening socket
  return settings;
}

class VirtualModemDialogue : public ::testing::Test {
 protected:
  VirtualModemDialogue() {
    serial.comm_open(9600, 0x3F8, 4);
    port_open = -1;
    ui::init_key_bar_labels(ui);
  }
  int64_t now_ms() { return clock.monotonic_ms(); }

  fakes::FakeMachine fm;  // for its DOS layer only
  host::HostClock clock;
  SleepingHost host;
  machine::Machine machine{clock, fm.dos, host};
  drivers::Toolbox tb{machine};
  ui::ScreenState screen;
  int16_t port_open = 0;
  ui::SeedRecord seeds;
  ui::UiContext ui{tb, screen, port_open, seeds};
  host::VirtualModem modem{quiet_modem()};
  VirtualModemPorts ports{modem};
  drivers::SerialDriver serial{ports};
  terminal::TerminalState state;
  terminal::NoVoiceCommands voice;
  terminal::NoTransferRunner transfer;
  terminal::TerminalContext t{ui, serial, state, voice, transfer};
};

std::string screen_text(drivers::Toolbox& tb) {
  std::string text;
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column)
      text += char(tb.screen_char_at(row, column, 0xB800));
  }
  return text;
}

TEST_F(VirtualModemDialogue, InitCommandsAreEchoedAndAnswered) {
  int16_t done = 0;
  const int64_t start = now_ms();
  modem_init(t, "ATZ^MATE1 V1", done);
  const int64_t elapsed = now_ms() - start;
  EXPECT_EQ(done, -1);
  EXPECT_TRUE(state.ReceiveHistory.ends_with("OK\r")) << state.ReceiveHistory.text();
  const std::string text = screen_text(tb);
  EXPECT_NE(text.find("ATZ"), std::string::npos);
  EXPECT_NE(text.find("ATE1 V1"), std::string::npos);
  // Silent, the same init costs at least 8.7 seconds: 1.5 of pacing, the
  // 1.2 guard time and 6 of time-outs.
  EXPECT_LT(elapsed, 8000);
}

TEST_F(VirtualModemDialogue, BreakIsHarmlessAndHangUpClosesThePort) {
  send_break(ui, serial);
  modem_send_slow(ui, serial, "AT\r");
  wait_for_text(t, "OK\r", 3);
  EXPECT_TRUE(state.ReceiveHistory.ends_with("OK\r")) << state.ReceiveHistory.text();

  NoKeyEvents events;
  int16_t auto_answer = -1;
  int16_t hung_up = 0;
  const int64_t start = now_ms();
  hang_up(t, events, {auto_answer, hung_up});
  const int64_t elapsed = now_ms() - start;
  EXPECT_EQ(hung_up, -1);
  EXPECT_EQ(auto_answer, 0);
  EXPECT_EQ(port_open, 0);
  EXPECT_FALSE(serial.is_open());
  const std::string text = screen_text(tb);
  EXPECT_NE(text.find("ATH0"), std::string::npos);
  EXPECT_NE(text.find("ATS0=0"), std::string::npos);
  // Silent, the four waits alone would take 16 seconds.
  EXPECT_LT(elapsed, 13000);
}

}  // namespace
}  // namespace korvex::modem
