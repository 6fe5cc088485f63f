// The modem routines against the built-in virtual modem, on the real clock:
// the modem runs on its own thread at the line's speed, so the waits must
// end on its echoes and answers rather than on their time-outs.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <string>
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
#include "unit/host/lines/line_test_support.h"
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

// Numbered lines "00000000\n", "00000001\n", ... as one stream.
char stream_byte(uint64_t at) {
  uint64_t line = at / 9;
  int column = int(at % 9);
  if (column == 8) return '\n';
  for (int c = 7; c > column; --c) line /= 10;
  return char('0' + line % 10);
}

// The receive ring in front of the modem, read by a program that keeps
// pausing, and a far side that ignores the XOFF it is sent: every byte comes
// through the 16384-byte ring once and in order, none is dropped.
TEST(VirtualModemIntoTheRing, AFloodThatIgnoresXoffLosesNothing) {
  constexpr size_t kTotal = 8u << 20;
  host::testing::LoopbackListener far_side;
  std::thread sender([&] {
    int fd = far_side.accept_one();
    ASSERT_GE(fd, 0);
    std::string chunk;
    for (uint64_t at = 0; at < kTotal;) {
      chunk.clear();
      for (int i = 0; i < 65536 && at < kTotal; ++i, ++at) chunk += stream_byte(at);
      for (size_t done = 0; done < chunk.size();) {
        ssize_t n = ::send(fd, chunk.data() + done, chunk.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += size_t(n);
      }
    }
    // Done: the XOFFs and XONs it was sent are read and thrown away (a
    // socket closed with them unread would be reset, and what is still on
    // the way lost), and it hangs up once the modem has taken everything.
    shutdown(fd, SHUT_WR);
    char sink[256];
    while (::recv(fd, sink, sizeof sink, 0) > 0) {
    }
    ::close(fd);
  });
  host::VirtualModemSettings settings = quiet_modem();
  settings.pacing = false;
  host::VirtualModem modem(settings);
  VirtualModemPorts ports(modem);
  drivers::SerialDriver serial(ports);
  serial.comm_open(115200, 0x3F8, 4);
  for (char c : "ATE0DT127.0.0.1:" + std::to_string(far_side.port) + "/raw\r") {
    ASSERT_NE(serial.comm_send_byte(uint8_t(c)), 0);
  }
  // Up to CONNECT and its line end, then the stream.
  std::string preamble;
  uint64_t got = 0;
  int64_t mismatch = -1;
  std::string tail;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (tail.find("NO CARRIER") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    int16_t r = serial.comm_read_byte();
    if (r >= drivers::kNothingWaiting) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    char c = char(uint16_t(r) & 0xFF);
    if (preamble.find("CONNECT") == std::string::npos || !preamble.ends_with("\r\n")) {
      preamble += c;
      continue;
    }
    if (got < kTotal) {
      if (c != stream_byte(got) && mismatch < 0) mismatch = int64_t(got);
      // The program is busy elsewhere now and then, and the ring fills.
      if (++got % 65536 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } else {
      tail += c;
    }
  }
  sender.join();
  EXPECT_EQ(got, kTotal);
  EXPECT_EQ(mismatch, -1);
  EXPECT_EQ(serial.ring().dropped.load(), 0u);
  EXPECT_NE(tail.find("NO CARRIER"), std::string::npos) << tail;
  serial.comm_close();
}

}  // namespace
}  // namespace korvex::modem
