#include "host/lines/virtual_modem.h"

#include "unit/host/lines/modem_station.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace korvex::host {
namespace {

using namespace std::chrono_literals;
using namespace modem_testing;
using machine::kMcrDtr;
using machine::kMcrRts;
using machine::kMsrDcd;

TEST(VirtualModem, TwoModemsConnectAndCarryEveryByteBothWays) {
  Station a, b;
  EXPECT_FALSE(a.carrier());
  connect(b, a);
  EXPECT_TRUE(a.carrier());
  EXPECT_TRUE(b.carrier());
  expect_clean_both_ways(a, b);
}

TEST(VirtualModem, ForcedTelnetBetweenTwoModemsIsStillEightBitClean) {
  Station a, b;
  connect(b, a, "/telnet");
  expect_clean_both_ways(a, b);
}

TEST(VirtualModem, EscapeWithGuardTimeThenHangUp) {
  Station a, b;
  b.command("ATS12=5");  // 100 ms guard
  connect(b, a);
  // S12 counts fiftieths of a second, so 5 gives 100 ms, and 150 ms of silence is enough to make
  // the pluses an escape. Typed sooner, they would be plain data and no OK would come.
  std::this_thread::sleep_for(150ms);
  b.type("+++");
  ASSERT_TRUE(b.rx.wait_for("\r\nOK\r\n")) << b.rx.text();
  EXPECT_TRUE(b.carrier());           // still in the call
  ASSERT_TRUE(a.rx.wait_for("+++"));  // the pluses went through
  b.command("ATH0");
  EXPECT_FALSE(b.carrier());
  ASSERT_TRUE(a.rx.wait_for("\r\nNO CARRIER\r\n")) << a.rx.text();
  EXPECT_FALSE(a.carrier());
  a.command("AT");  // back in command mode
}

TEST(VirtualModem, EscapeThenBackOnline) {
  Station a, b;
  b.command("ATS12=5");
  connect(b, a);
  std::this_thread::sleep_for(150ms);
  b.type("+++");
  ASSERT_TRUE(b.rx.wait_for("\r\nOK\r\n"));
  // What comes in while in command mode waits until the modem is online.
  a.type("while away");
  b.command("AT");
  // The bytes from a are held back, not mixed into the command results; ATO below releases them.
  EXPECT_EQ(b.rx.text().find("while away"), std::string::npos);
  b.command("ATO", "CONNECT 9600\r\n");
  ASSERT_TRUE(b.rx.wait_for("while away"));
  b.type("back");
  // The pluses of the escape went through as data, but AT and ATO did not, so a sees "+++"
  // followed directly by "back".
  ASSERT_TRUE(a.rx.wait_for("+++back"));
}

// Pluses without the guard times around them are data, and all of them
// reach the far side.
TEST(VirtualModem, PlusesThatDoNotEscapeAreData) {
  Station a, b;
  b.command("ATS12=5");
  connect(b, a);
  b.type("a+++");  // no silence before
  // Long enough for the guard time after the pluses, so the missing silence before them is the one
  // reason this is not an escape.
  std::this_thread::sleep_for(300ms);
  b.type("b");
  // This pause supplies the silence before the next pluses, which then fail only because c follows
  // at once.
  std::this_thread::sleep_for(150ms);
  b.type("+++c");  // data straight after
  std::this_thread::sleep_for(150ms);
  b.type("++++");  // four pluses
  std::this_thread::sleep_for(300ms);
  // The four pluses had silence on both sides, so their number alone rules them out. The d closes
  // the stream, and waiting for it proves that no held plus was lost or reordered.
  b.type("d");
  ASSERT_TRUE(a.rx.wait_for("a+++b+++c++++d")) << a.rx.text();
  EXPECT_EQ(b.rx.text().find("OK"), std::string::npos) << b.rx.text();
}

TEST(VirtualModem, DtrDropHangsUp) {
  Station a, b;
  connect(b, a);
  // Writing RTS alone clears the DTR bit, which is what hangs up.
  b.modem.set_modem_control(kMcrRts);
  ASSERT_TRUE(b.rx.wait_for("\r\nNO CARRIER\r\n"));
  EXPECT_FALSE(b.carrier());
  ASSERT_TRUE(a.rx.wait_for("\r\nNO CARRIER\r\n"));
  EXPECT_FALSE(a.carrier());
}

TEST(VirtualModem, DtrIgnoredWithAmpersandD0) {
  Station a, b;
  b.command("AT&D0");
  connect(b, a);
  b.modem.set_modem_control(kMcrRts);
  b.type("still here");
  ASSERT_TRUE(a.rx.wait_for("still here"));
  EXPECT_TRUE(b.carrier());
}

TEST(VirtualModem, DivertedBytesGoToTheOtherReceiverUntilGivenBack) {
  Station a, b;
  connect(b, a);
  Collector child;
  a.modem.divert(&child);
  b.type("to the child");
  // Wait for the bytes before giving the line back, or those still on their way could reach the
  // terminal instead.
  ASSERT_TRUE(child.wait_for("to the child"));
  // child is destroyed before a, being declared later, so the modem must let go of it first.
  a.modem.divert(nullptr);
  b.type("to the terminal");
  ASSERT_TRUE(a.rx.wait_for("to the terminal"));
  EXPECT_EQ(a.rx.text(), "to the terminal");
  EXPECT_EQ(child.text(), "to the child");
}

TEST(VirtualModem, CarrierAlwaysOnWithAmpersandC0) {
  Station a;
  EXPECT_FALSE(a.carrier());
  a.command("AT&C0");
  EXPECT_TRUE(a.carrier());
}

TEST(VirtualModem, AutoAnswerAfterS0Rings) {
  Station a, b;
  a.command("ATS0=3");
  // Drops the echo and OK of ATS0=3, so that the exact comparison below holds just the three rings
  // and the connect.
  a.rx.take();
  b.type("ATDT" + a.address() + "\r");
  ASSERT_TRUE(b.rx.wait_for("CONNECT 9600")) << b.rx.text();
  ASSERT_TRUE(a.rx.wait_for("CONNECT 9600")) << a.rx.text();
  EXPECT_EQ(a.rx.text(), "\r\nRING\r\n\r\nRING\r\n\r\nRING\r\n\r\nCONNECT 9600\r\n");
}

TEST(VirtualModem, AnswerByHandWithAta) {
  Station a, b;
  b.type("ATDT" + a.address() + "\r");
  // ATA needs a call that is ringing, so the ring has to be seen first.
  ASSERT_TRUE(a.rx.wait_for("RING"));
  a.command("ATA", "CONNECT 9600\r\n");
  ASSERT_TRUE(b.rx.wait_for("CONNECT 9600"));
  b.rx.take();
  a.type("hi");
  ASSERT_TRUE(b.rx.wait_for("hi"));
}

TEST(VirtualModem, NobodyAnsweringGivesNoAnswer) {
  Station a, b;  // a has S0=0
  // S7 limits the wait for an answer, here to one second, well within the five seconds allowed
  // below.
  b.command("ATS7=1");
  b.rx.take();
  b.type("ATDT" + a.address() + "\r");
  ASSERT_TRUE(b.rx.wait_for("\r\nNO ANSWER\r\n", 5000ms)) << b.rx.text();
  EXPECT_FALSE(b.carrier());
  ASSERT_TRUE(a.rx.wait_for("RING"));
  b.command("AT");  // command mode again, nothing swallowed
}

TEST(VirtualModem, CallingAModemInACallIsBusy) {
  Station a, b, c;
  connect(b, a);
  c.type("ATDT" + a.address() + "\r");
  ASSERT_TRUE(c.rx.wait_for("\r\nBUSY\r\n")) << c.rx.text();
  EXPECT_FALSE(c.carrier());
  c.command("AT");
  // The call in progress is untouched.
  b.type("x");
  ASSERT_TRUE(a.rx.wait_for("x"));
}

TEST(VirtualModem, RefusedPortIsNoCarrier) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left at 0, so the kernel picks a free one and getsockname reads it back.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);  // bound, never listened: the port refuses
  Station b;
  b.command("ATDT127.0.0.1:" + std::to_string(ntohs(address.sin_port)), "\r\nNO CARRIER\r\n");
  b.command("ATE0");
  b.command("AT", "\r\nOK\r\n");
  EXPECT_EQ(b.rx.text(), "\r\nOK\r\n");  // echo off took effect: commands still work
}

TEST(VirtualModem, DialsAHostName) {
  Station a, b;
  a.command("ATS0=1");
  b.command("ATDTlocalhost:" + std::to_string(a.modem.listening_port()), "CONNECT 9600\r\n");
}

TEST(VirtualModem, UnknownHostFailsAndCommandsGoOn) {
  Station b;
  // The .invalid domain is reserved and never resolves, but the lookup can be slow, hence the
  // generous deadline below.
  b.type("ATDTno-such-host.invalid\r");
  // NO CARRIER where a name server says the name does not exist, NO DIALTONE
  // where none can be asked.
  auto failed = [&b] {
    std::string text = b.rx.text();
    return text.ends_with("\r\nNO CARRIER\r\n") || text.ends_with("\r\nNO DIALTONE\r\n");
  };
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!failed() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(failed()) << b.rx.text();
  b.command("AT");
}

TEST(VirtualModem, TypingWhileDiallingAbortsTheDial) {
  Station a, b;  // a rings without answering
  b.type("ATDT" + a.address() + "\r");
  // The ring proves the dial is under way, so the x aborts it instead of being typed in command
  // mode.
  ASSERT_TRUE(a.rx.wait_for("RING"));
  b.rx.take();
  b.type("x");
  ASSERT_TRUE(b.rx.wait_for("\r\nNO CARRIER\r\n"));
  // The x is used up by the abort; had it been kept, this line would read xAT and give no OK.
  b.command("AT");
}

TEST(VirtualModem, FarSideHangingUpIsNoCarrier) {
  Station a;
  {
    Station b;
    connect(b, a);
  }  // b closes with the call up
  ASSERT_TRUE(a.rx.wait_for("\r\nNO CARRIER\r\n"));
  EXPECT_FALSE(a.carrier());
}

// A program the line is handed to hears of the hang-up as the terminal
// does, so that it can be told at once.
TEST(VirtualModem, AProgramUsingTheLineHearsOfTheHangUp) {
  Station a;
  Collector child;
  int before = 0;
  {
    Station b;
    connect(b, a);
    a.modem.divert(&child);
    before = child.status_changes();
  }  // b closes with the call up
  ASSERT_TRUE(child.wait_status_changes(before + 1));
  EXPECT_FALSE(a.carrier());
  a.modem.divert(nullptr);
}

TEST(VirtualModem, DialsANumberFromThePhonebook) {
  Station a;
  a.command("ATS0=1");
  std::string path = ::testing::TempDir() + "/modem_phonebook.txt";
  // The temporary stream closes at the end of this statement, so the entry is on disk before a
  // modem looks it up. Punctuation does not count: "555 1234" finds 555-1234, while 5550000 has no
  // entry and fails.
  std::ofstream(path) << "# test\n555-1234 " << a.address() << "\n";
  VirtualModemSettings s = test_settings();
  s.phonebook = path;
  Station b(s);
  b.command("ATDT 555 1234", "CONNECT 9600\r\n");
  Station c(s);
  c.command("ATDT5550000", "\r\nNO CARRIER\r\n");
  std::remove(path.c_str());
}

TEST(VirtualModem, NumericResultsWithV0) {
  Station a, b;
  a.command("ATS0=1");
  b.command("ATV0", "0\r");
  // The first CR is the echo of the typed line's end; numeric results have no CR LF before them,
  // just the number and a CR.
  b.command("ATDT" + a.address(), "\r12\r");
  EXPECT_TRUE(b.carrier());
}

TEST(VirtualModem, NegotiatesBinaryWithATelnetBoard) {
  Board board;
  Station b;
  b.type("ATDT" + board.address() + "\r");
  ASSERT_TRUE(board.accept_call());
  board.write(iac(telnet::kDo, telnet::kBinary) + iac(telnet::kWill, telnet::kBinary) +
              iac(telnet::kWill, telnet::kEcho) + iac(telnet::kDo, 31) + iac(telnet::kDo, 24));
  ASSERT_TRUE(b.rx.wait_for("CONNECT 9600\r\n"));
  // The modem offers and accepts binary both ways, takes the board's echo
  // and refuses window size and terminal type.
  for (const std::string& want :
       {iac(telnet::kWill, telnet::kBinary), iac(telnet::kDo, telnet::kBinary),
        iac(telnet::kDo, telnet::kEcho), iac(telnet::kWont, 31), iac(telnet::kWont, 24)}) {
    ASSERT_TRUE(board.read_until(want))
        << "missing " << int(uint8_t(want[1])) << " " << int(uint8_t(want[2]));
  }
  // The board does the echoing, so the modem must not offer to echo as well.
  EXPECT_EQ(board.received().find(iac(telnet::kWill, telnet::kEcho)), std::string::npos);
  b.rx.take();
  // The length is given because the text holds a NUL: 9 bytes go out, the doubled 0xFF becomes
  // one, and 8 arrive, with the NUL after CR kept because the link is binary.
  board.write(std::string("hello\xff\xff\r\0", 9));
  ASSERT_TRUE(b.rx.wait_for(std::string("hello\xff\r\0", 8)));
  b.type(std::string("\xff\r\0z", 4));
  // IAC doubled; binary, so CR goes as it is.
  ASSERT_TRUE(board.read_until(std::string("\xff\xff\r\0z", 5)));
  board.hang_up();
  ASSERT_TRUE(b.rx.wait_for("\r\nNO CARRIER\r\n"));
  EXPECT_FALSE(b.carrier());
}

TEST(VirtualModem, RawBoardGetsBytesAsTheyAre) {
  Board board;
  Station b;
  b.type("ATDT" + board.address() + "\r");
  ASSERT_TRUE(board.accept_call());
  board.write("raw\xff");
  ASSERT_TRUE(b.rx.wait_for("raw\xff"));
  b.type("\xff\r!");
  ASSERT_TRUE(board.read_until("\xff\r!"));
  // The whole text is compared, so a doubled 0xFF or any negotiation sent to a board that greeted
  // in text would show.
  EXPECT_EQ(board.received(), "\xff\r!");
}

TEST(VirtualModem, SilentBoardConnectsAfterTheGraceTime) {
  Board board;
  Station b;
  b.type("ATDT" + board.address() + "/telnet\r");
  ASSERT_TRUE(board.accept_call());
  ASSERT_TRUE(b.rx.wait_for("CONNECT 9600\r\n"));
  // Forced telnet: the modem opens the negotiation itself.
  ASSERT_TRUE(board.read_until(iac(telnet::kWill, telnet::kBinary)));
  b.type("\xff");
  // The board never answered the negotiation, yet 0xFF is still doubled, since telnet was forced
  // by the dial string.
  ASSERT_TRUE(board.read_until("\xff\xff"));
}

TEST(VirtualModem, SurvivesOpenCloseAndUseWhileClosed) {
  VirtualModem modem(test_settings());
  // Closed, it takes bytes without waiting and drops them.
  EXPECT_TRUE(modem.wait_transmitter(1000));
  modem.send('A');
  Collector rx;
  modem.open(2400, &rx);
  modem.close();
  // Opening again after a close must give a working modem, and the A sent while it was closed must
  // not end up in front of this AT.
  modem.open(2400, &rx);
  modem.send('A');
  modem.send('T');
  modem.send('\r');
  ASSERT_TRUE(rx.wait_for("OK"));
  EXPECT_EQ(modem.describe(),
            "virtual modem, answering on 127.0.0.1 port " + std::to_string(modem.listening_port()));
}

// Where the modem answers is told before the port opens (so that the start
// screen can say it) and while it is open; a port another program holds is
// named with the system's reason either way, and nobody is answered.
TEST(VirtualModem, SaysWhereItAnswersOrWhyItCannotOpenOrNot) {
  testing::LoopbackListener taken;
  const uint16_t free = testing::free_port();
  struct Case {
    uint16_t port;
    std::string closed, open;  // open: empty means "answering on" the port it has
  };
  const Case cases[] = {
      {taken.port,
       "virtual modem, not answering: 127.0.0.1 port " + std::to_string(taken.port) +
           ": Address already in use",
       "virtual modem, not answering: 127.0.0.1 port " + std::to_string(taken.port) +
           ": Address already in use"},
      {free, "virtual modem, answers on 127.0.0.1 port " + std::to_string(free), ""},
      {0, "virtual modem, answers on 127.0.0.1 (any free port)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    VirtualModemSettings settings = test_settings();
    settings.listen_port = c.port;
    VirtualModem modem(settings);
    EXPECT_EQ(modem.describe(), c.closed);
    Collector rx;
    modem.open(2400, &rx);
    if (c.open.empty()) {
      ASSERT_NE(modem.listening_port(), 0);
      EXPECT_EQ(modem.describe(), "virtual modem, answering on 127.0.0.1 port " +
                                      std::to_string(modem.listening_port()));
    } else {
      EXPECT_EQ(modem.listening_port(), 0);
      EXPECT_EQ(modem.describe(), c.open);
    }
    modem.close();
    EXPECT_EQ(modem.describe(), c.closed);  // the port is free again after closing
  }
}

}  // namespace
}  // namespace korvex::host
