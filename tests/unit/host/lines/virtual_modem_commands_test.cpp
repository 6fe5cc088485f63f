// Commands that need the line, on the real modem: dial strings that stay in
// command mode, answering while a call is held, result sets, DTR dropped
// straight after a dial, and where calls are answered.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/lines/virtual_modem.h"
#include "unit/host/lines/modem_station.h"

namespace korvex::host {
namespace {

using namespace std::chrono_literals;
using namespace modem_testing;

TEST(VirtualModemCommands, DialEndingInSemicolonStaysInCommandMode) {
  Station a, b;
  a.command("ATS0=1");
  b.command("ATDT" + a.address() + ";");
  b.command("AT");
  EXPECT_FALSE(b.carrier());
  EXPECT_EQ(a.rx.text().find("RING"), std::string::npos);  // nothing dialled
}

TEST(VirtualModemCommands, AnswerWhileACallIsHeldAnswersNothingAndKeepsTheCall) {
  Station a, b;
  b.command("ATS12=5");
  connect(b, a);
  std::this_thread::sleep_for(150ms);  // the guard time before the escape
  b.type("+++");
  ASSERT_TRUE(b.rx.wait_for("\r\nOK\r\n"));
  b.command("ATA", "\r\nERROR\r\n");
  EXPECT_TRUE(b.carrier());
  b.command("ATO", "CONNECT 9600\r\n");
  b.type("still there");
  ASSERT_TRUE(a.rx.wait_for("still there"));
}

TEST(VirtualModemCommands, ResultSetZeroGivesABareConnectAndNoBusy) {
  Station a, b, c;
  a.command("ATS0=1");
  b.command("ATX0");
  b.command("ATDT" + a.address(), "\r\nCONNECT\r\n");
  EXPECT_EQ(b.rx.text().find("CONNECT 9600"), std::string::npos);
  c.command("ATX0");
  c.command("ATDT" + a.address(), "\r\nNO CARRIER\r\n");  // a is busy
  c.command("ATX4");
  c.command("ATDT" + a.address(), "\r\nBUSY\r\n");
}

TEST(VirtualModemCommands, DtrDroppedRightAfterADialLeavesNoCall) {
  Board board;
  Station b;
  // The whole line at once and DTR down straight after, as a program that
  // dials and closes the port does.
  std::string dial = "ATDT" + board.address() + "\r";
  ASSERT_EQ(b.modem.offer(reinterpret_cast<const uint8_t*>(dial.data()), dial.size()), dial.size());
  b.modem.set_modem_control(machine::kMcrRts);
  ASSERT_TRUE(b.rx.wait_for("\r\nNO CARRIER\r\n")) << b.rx.text();
  b.modem.set_modem_control(machine::kMcrDtr | machine::kMcrRts);
  b.command("AT");  // command mode, not data for a call
  EXPECT_FALSE(b.carrier());
}

TEST(VirtualModemCommands, BytesAfterADtrDropAreCommandsEvenWhileTheCallEnds) {
  Station a, b;
  connect(b, a);
  // DTR drops and rises, and the next program types at once: its line is a
  // command, not data for the call that is ending.
  b.modem.set_modem_control(machine::kMcrRts);
  b.modem.set_modem_control(machine::kMcrDtr | machine::kMcrRts);
  b.type("ATI0\r");
  ASSERT_TRUE(b.rx.wait_for("KORVEX VIRTUAL MODEM")) << b.rx.text();
  ASSERT_TRUE(a.rx.wait_for("NO CARRIER"));
  EXPECT_EQ(a.rx.text().find("ATI0"), std::string::npos) << a.rx.text();
}

// The listening socket as the kernel lists it: the address in hex as in
// /proc/net/tcp (0100007F is 127.0.0.1, 00000000 every interface).
std::string listening_address(uint16_t port) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  char want[8];
  std::snprintf(want, sizeof want, "%04X", port);
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "0A" && local.size() == 13 && local.substr(9) == want) return local.substr(0, 8);
  }
  return "";
}

TEST(VirtualModemCommands, AnswersOnTheLoopbackInterfaceUnlessToldOtherwise) {
  VirtualModemSettings settings = test_settings();
  settings.listen_address.clear();  // the default
  Station local(settings);
  uint16_t port = local.modem.listening_port();
  ASSERT_NE(port, 0);
  EXPECT_EQ(listening_address(port), "0100007F");
  EXPECT_EQ(local.modem.describe(),
            "virtual modem, answering on 127.0.0.1 port " + std::to_string(port));

  settings.listen_address = "0.0.0.0";
  Station everywhere(settings);
  EXPECT_EQ(listening_address(everywhere.modem.listening_port()), "00000000");
}

}  // namespace
}  // namespace korvex::host
