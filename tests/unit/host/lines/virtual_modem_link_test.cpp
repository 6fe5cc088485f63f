// Whether a call speaks telnet: decided once, from what the far side sends
// on its own, never from an echo of the modem's own bytes.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "host/lines/virtual_modem.h"
#include "unit/host/lines/modem_station.h"

namespace korvex::host {
namespace {

using namespace std::chrono_literals;
using namespace modem_testing;
using telnet::kDo;
using telnet::kEcho;
using telnet::kIac;
using telnet::kSb;
using telnet::kSe;
using telnet::kWill;

// Bytes a telnet layer would take for itself, as program data.
std::string telnet_lookalikes() {
  return std::string("\xff\xff", 2) + iac(kWill, kEcho) + iac(kDo, 24) +
         std::string{char(kIac), char(kSb), 24, 1, char(kIac), char(kSe)} + "a\r" +
         std::string(1, '\0') + "b\xff";
}

TEST(VirtualModemLink, SilentRawEchoServerStaysRawWhenTheProgramSendsFirst) {
  Board board;
  Station b;
  b.type("ATDT" + board.address() + "\r");  // automatic
  ASSERT_TRUE(board.accept_call());
  board.echo();
  ASSERT_TRUE(b.rx.wait_for("CONNECT 9600\r\n", 5000ms));
  b.rx.take();
  const std::string data = telnet_lookalikes();
  b.type(data);
  ASSERT_TRUE(b.rx.wait_size(data.size()));
  EXPECT_EQ(b.rx.take(), data);
  // The server got the program's bytes and nothing else.
  ASSERT_TRUE(testing::eventually([&] { return board.received().size() >= data.size(); }));
  EXPECT_EQ(board.received(), data);
  // Later bytes of the same kind change nothing.
  b.type(data);
  ASSERT_TRUE(b.rx.wait_size(data.size()));
  EXPECT_EQ(b.rx.take(), data);
}

TEST(VirtualModemLink, ServerThatGreetsInTextIsRawForTheWholeCall) {
  Board board;
  Station b;
  b.type("ATDT" + board.address() + "\r");
  ASSERT_TRUE(board.accept_call());
  board.write("Welcome\r\n");
  ASSERT_TRUE(b.rx.wait_for("Welcome\r\n"));
  board.write(iac(kDo, kEcho) + "!");
  ASSERT_TRUE(b.rx.wait_for(iac(kDo, kEcho) + "!"));
  b.type(std::string("\xff", 1));
  ASSERT_TRUE(board.read_until(std::string("\xff", 1)));
  EXPECT_EQ(board.received(), std::string("\xff", 1));  // no WONT ECHO, no offers
}

TEST(VirtualModemLink, AnsweredCallerThatOpensWithTelnetGetsTelnet) {
  Station a;
  a.command("ATS0=1");
  int fd = testing::connect_loopback(a.modem.listening_port());
  ASSERT_GE(fd, 0);
  std::string offer = iac(kDo, kEcho) + iac(kWill, telnet::kBinary);
  ASSERT_EQ(::send(fd, offer.data(), offer.size(), MSG_NOSIGNAL), ssize_t(offer.size()));
  ASSERT_TRUE(a.rx.wait_for("CONNECT"));
  // The modem refuses to echo and takes binary: telnet.
  std::string got;
  auto has = [&](const std::string& what) { return got.find(what) != std::string::npos; };
  ASSERT_TRUE(testing::eventually([&] {
    got += testing::read_fd(fd, 1);
    return has(iac(telnet::kWont, kEcho)) && has(iac(kDo, telnet::kBinary));
  })) << got.size();
  ::close(fd);
}

TEST(VirtualModemLink, AnsweredRawCallerGetsTheBytesAsTheyAre) {
  Station a;
  a.command("ATS0=1");
  int fd = testing::connect_loopback(a.modem.listening_port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(a.rx.wait_for("CONNECT"));
  // The caller says nothing; the program sends first.
  const std::string data = telnet_lookalikes();
  a.type(data);
  // After the modem's ringing and answer signals, the bytes as they are.
  std::string got = testing::read_fd(fd, 12 + data.size());
  ASSERT_EQ(got.size(), 12 + data.size());
  EXPECT_EQ(got.substr(12), data);
  // Sent back, they come to the program as they are too.
  a.rx.take();
  testing::write_fd(fd, data);
  ASSERT_TRUE(a.rx.wait_size(data.size()));
  EXPECT_EQ(a.rx.take(), data);
  ::close(fd);
}

// Two copies in automatic mode agree at once, without waiting for the grace
// time (set far longer here than the test waits).
TEST(VirtualModemLink, TwoCopiesAgreeWithoutWaiting) {
  VirtualModemSettings slow = test_settings();
  slow.answer_grace_ms = 20'000;
  for (const char* suffix : {"", "/telnet", "/raw"}) {
    Station a(slow), b(slow);
    connect(b, a, suffix);
    b.type("x");
    ASSERT_TRUE(a.rx.wait_for("x", 5000ms)) << suffix;
    a.type("y");
    ASSERT_TRUE(b.rx.wait_for("y", 5000ms)) << suffix;
    a.rx.take();
    b.rx.take();
    expect_clean_both_ways(a, b);
  }
}

TEST(VirtualModemLink, AnswererSetToTelnetIsTelnetForTheCallerToo) {
  VirtualModemSettings telnet = test_settings();
  telnet.telnet = TelnetMode::on;
  telnet.answer_grace_ms = 20'000;
  VirtualModemSettings automatic = test_settings();
  automatic.answer_grace_ms = 20'000;
  Station a(telnet), b(automatic);
  connect(b, a);
  expect_clean_both_ways(a, b);
}

}  // namespace
}  // namespace korvex::host
