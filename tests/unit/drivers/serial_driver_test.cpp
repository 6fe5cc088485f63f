/*
 * Exercises SerialDriver through fake serial lines: bytes pushed in with inject() go to the
 * driver's receive ring, and the tests read them back byte by byte or in blocks. What the driver
 * does to the other end is seen in the line's recorded state, such as the bytes sent, modem
 * control writes and wait limits. Most tests share one fixture, whose line is wired at kCom1, and
 * open the driver before injecting. Later groups cover history copies, handing the line to another
 * receiver and notices that the ring has room again. Two tests run a second thread as the sender,
 * so that filling and draining really overlap.
 */
#include "drivers/serial_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_line.h"
#include "machine/null_line.h"

namespace korvex::drivers {
namespace {

constexpr uint16_t kCom1 = 0x3F8;
// No test wires a line here, so opening it gives the driver a line that describes itself as "not
// connected".
constexpr uint16_t kUnwired = 0x3E8;

// Starts with the driver closed, so that a test can set the line's registers before open() or try
// rates that are refused.
class SerialDriverTest : public ::testing::Test {
 protected:
  // A rate below 300 leaves the driver closed without an error here; tests that pass one check
  // is_open() themselves.
  void open(uint32_t baud = 115200) { driver.comm_open(baud, kCom1, 4); }
  void inject_n(size_t n, uint8_t byte = 'x') { line.inject(std::vector<uint8_t>(n, byte)); }
  // Reads until `remaining` bytes are left waiting; every read must give a byte.
  void read_down_to(uint16_t remaining) {
    while (driver.comm_bytes_waiting() > remaining) ASSERT_LT(driver.comm_read_byte(), -1);
  }

  // The order of these three members matters: the line comes out of ports, and the driver is built
  // on ports. Destruction runs backwards, so the driver goes while its ports and line still exist.
  fakes::FakeSerialPorts ports;
  fakes::FakeLine& line = ports.wire(kCom1);
  SerialDriver driver{ports};
};

TEST_F(SerialDriverTest, EmptyRingWithWatchOffGivesNothingWhateverTheCarrier) {
  open();
  for (uint8_t msr : {uint8_t(0), machine::kMsrDcd}) {
    line.msr = msr;
    EXPECT_EQ(driver.comm_read_byte(), kNothingWaiting);
  }
}

TEST_F(SerialDriverTest, LostCarrierIsReportedOnceAfterTheBytesBeforeIt) {
  open();
  driver.comm_set_carrier_watch(-1);
  line.inject_text("AB");
  // The carrier goes while both bytes are still waiting, so the loss has to queue behind them.
  line.msr = 0;
  // A byte comes back as 0xEF00 plus its value, here 0xEF41; the mask leaves 0x41, 'A'.
  EXPECT_EQ(driver.comm_read_byte() & 0xFF, 'A');
  EXPECT_EQ(driver.comm_read_byte() & 0xFF, 'B');
  EXPECT_EQ(driver.comm_read_byte(), kCarrierLost);
  // Reporting the loss switches the watch off, which is why the next read gives kNothingWaiting
  // and not a second loss.
  EXPECT_EQ(driver.carrier_watch(), 0);
  EXPECT_EQ(driver.comm_read_byte(), kNothingWaiting);
}

TEST_F(SerialDriverTest, CarrierPresentWithWatchOnGivesNothingAndKeepsWatching) {
  open();
  // The watch is on for 1 as well as for the -1 used above.
  driver.comm_set_carrier_watch(1);
  line.msr = machine::kMsrDcd | machine::kMsrCts;
  EXPECT_EQ(driver.comm_read_byte(), kNothingWaiting);
  EXPECT_EQ(driver.comm_carrier(), -1);
  line.msr = machine::kMsrCts;  // every other status line, but no DCD
  EXPECT_EQ(driver.comm_carrier(), 0);
  EXPECT_EQ(driver.comm_read_byte(), kCarrierLost);
}

TEST_F(SerialDriverTest, EveryByteValueComesBackAsEF00PlusByte) {
  open();
  std::vector<uint8_t> all(256);
  for (int b = 0; b < 256; ++b) all[b] = uint8_t(b);
  line.inject(all);
  EXPECT_EQ(uint16_t(driver.comm_read_byte()), 0xEF00);  // byte 0 is not "nothing"
  for (int b = 1; b < 256; ++b) {
    const int16_t r = driver.comm_read_byte();
    // As int16_t, 0xEF00 to 0xEFFF are -4352 to -4097, so a result below -1 is a byte. The reading
    // loops in these tests rely on this.
    ASSERT_LT(r, -1) << b;
    ASSERT_EQ(uint16_t(r), 0xEF00 + b) << b;
  }
  EXPECT_EQ(driver.comm_read_byte(), kNothingWaiting);
}

// One read from a given state, with the flow control byte it should cause.
struct FlowCase {
  bool held;              // the peer counts as held before the read
  size_t waiting_before;  // bytes waiting before the read
  // Empty means that the read sends nothing and also leaves modem control and the held state
  // alone.
  std::vector<uint8_t> expected_sent;
};

TEST_F(SerialDriverTest, FlowControlThresholdsCountWhatTheReadLeaves) {
  // The marks apply to the count after the read. Not held: 8193 leaves 8192 and sends XOFF, 8192
  // leaves 8191 and does not. Held: 256 leaves 255 and sends XON, 257 leaves 256 and does not. A
  // peer already in the right state gets nothing, as with 8193 while held.
  const std::vector<FlowCase> cases = {
      {false, 8193, {kXoff}}, {false, 8192, {}},   {false, 16384, {kXoff}}, {false, 255, {}},
      {true, 257, {}},        {true, 256, {kXon}}, {true, 1, {kXon}},       {true, 8193, {}},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "held " << c.held << ", waiting " << c.waiting_before);
    open();
    // Turning RTS off by hand also marks the peer as held, which sets up the held cases without
    // sending an XOFF.
    driver.comm_set_rts(c.held ? 0 : 1);
    inject_n(c.waiting_before);
    // Cleared just before the read, since opening and comm_set_rts() write modem control
    // themselves.
    line.sent.clear();
    line.mcr_writes.clear();
    ASSERT_LT(driver.comm_read_byte(), -1);
    EXPECT_EQ(line.sent, c.expected_sent);
    if (c.expected_sent.empty()) {
      EXPECT_TRUE(line.mcr_writes.empty());
      EXPECT_EQ(driver.flow_held() != 0, c.held);
    } else {
      const bool xoff = c.expected_sent[0] == kXoff;
      // The two values differ only in the RTS bit, 0x02, and one write is expected for the change.
      EXPECT_EQ(line.mcr_writes,
                std::vector<uint8_t>{uint8_t(xoff ? 0x09 : 0x0B)});  // RTS off / on
      EXPECT_EQ(driver.flow_held() != 0, xoff);
    }
    driver.comm_close();
  }
}

TEST_F(SerialDriverTest, XoffThenDrainingSendsXonExactlyOnceAt255) {
  open();
  inject_n(9000);
  line.sent.clear();
  // Leaves 8999 waiting, above the mark of 8192, so the very first read sends XOFF.
  ASSERT_LT(driver.comm_read_byte(), -1);
  EXPECT_EQ(line.sent, std::vector<uint8_t>{kXoff});
  read_down_to(256);
  EXPECT_EQ(line.sent, std::vector<uint8_t>{kXoff});
  // This read takes the count from 256 to 255, the first one low enough for XON.
  ASSERT_LT(driver.comm_read_byte(), -1);
  EXPECT_EQ(line.sent, (std::vector<uint8_t>{kXoff, kXon}));
  read_down_to(0);
  EXPECT_EQ(line.sent, (std::vector<uint8_t>{kXoff, kXon}));
  EXPECT_EQ(line.mcr & machine::kMcrRts, machine::kMcrRts);
}

// A block reader takes what byte-by-byte reading takes, with the same flow
// control: the same bytes in order, XOFF and XON sent alike by the end of
// each block, across the end of the ring.
TEST(SerialDriverBlocks, TakingBlocksIsReadingByteByByte) {
  // One way of cutting the same input into blocks; the blocks may add up to less than what was
  // injected.
  struct Case {
    const char* name;
    size_t first_waiting;             // injected at the start
    std::vector<size_t> blocks;       // taken in turn (at most what the view holds)
    std::vector<uint8_t> final_sent;  // flow control sent by the end
  };
  // The first case crosses both marks inside one block, from 9000 down to 0, so both bytes must
  // still go out. In the second, 8999 are left after the first block (XOFF), 999 after the next
  // (still held) and 0 at the end (XON). In the third, the first read already leaves 8191. The
  // last stops at 11800, with the peer held.
  const std::vector<Case> cases = {
      {"hold and release in one block", 9000, {9000}, {kXoff, kXon}},
      {"hold, then release later", 9000, {1, 8000, 999}, {kXoff, kXon}},
      {"no hold below the mark", 8192, {4000, 4192}, {}},
      {"a hold left standing", 12000, {100, 100}, {kXoff}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two separate sets of ports and drivers get the same input, so that the two ways of reading
    // can be compared state by state.
    fakes::FakeSerialPorts by_block_ports, by_byte_ports;
    fakes::FakeLine& by_block_line = by_block_ports.wire(kCom1);
    fakes::FakeLine& by_byte_line = by_byte_ports.wire(kCom1);
    SerialDriver by_block{by_block_ports}, by_byte{by_byte_ports};
    by_block.comm_open(115200, kCom1, 4);
    by_byte.comm_open(115200, kCom1, 4);
    // Move the tail near the end of the ring first, so that blocks cross it.
    std::vector<uint8_t> lead(kRingSize - 700, 'l');
    for (auto* line : {&by_block_line, &by_byte_line}) line->inject(lead);
    by_block.comm_take(lead.size());
    while (by_byte.comm_bytes_waiting() > 0) by_byte.comm_read_byte();
    std::vector<uint8_t> bytes(c.first_waiting);
    // Since 7 is odd, the values run through all 256 before they repeat, so a lost or doubled byte
    // shows in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    by_block_line.inject(bytes);
    by_byte_line.inject(bytes);
    // Draining the lead may have sent flow control of its own; only what the blocks cause is to be
    // compared.
    by_block_line.sent.clear();
    by_byte_line.sent.clear();
    std::vector<uint8_t> got_by_block, got_by_byte;
    for (size_t want : c.blocks) {
      size_t left = want;
      // A view stops at the end of the ring, so a block can take several turns. With the tail 700
      // short of the end, the block of 9000 is taken as 700 and then 8300.
      while (left > 0) {
        const std::span<const uint8_t> view = by_block.comm_peek_waiting();
        // An empty view would make n zero and the loop endless.
        ASSERT_FALSE(view.empty());
        const size_t n = std::min(left, view.size());
        // Copied before comm_take(), which gives these places back to the receiver.
        got_by_block.insert(got_by_block.end(), view.begin(), view.begin() + long(n));
        by_block.comm_take(n);
        left -= n;
      }
      for (size_t i = 0; i < want; ++i) got_by_byte.push_back(uint8_t(by_byte.comm_read_byte()));
      EXPECT_EQ(by_block_line.sent, by_byte_line.sent);
      EXPECT_EQ(by_block.flow_held(), by_byte.flow_held());
      EXPECT_EQ(by_block_line.mcr, by_byte_line.mcr);
      EXPECT_EQ(by_block.comm_bytes_waiting(), by_byte.comm_bytes_waiting());
    }
    EXPECT_EQ(got_by_block, got_by_byte);
    EXPECT_EQ(by_block_line.sent, c.final_sent);
  }
}

TEST_F(SerialDriverTest, TheWaitingViewEndsAtTheEndOfTheRingAndIsEmptyWhenNothingWaits) {
  open();
  EXPECT_TRUE(driver.comm_peek_waiting().empty());
  inject_n(kRingSize - 10);
  // Leaves 10 bytes, with the tail 20 places before the end. Of the 30 that follow, 10 fill the
  // end and 20 wrap to the start, so the 40 waiting come as two views of 20.
  driver.comm_take(kRingSize - 20);
  inject_n(30, 'w');
  EXPECT_EQ(driver.comm_bytes_waiting(), 40);
  EXPECT_EQ(driver.comm_peek_waiting().size(), 20u);  // up to the end of the ring
  driver.comm_take(20);
  const std::span<const uint8_t> rest = driver.comm_peek_waiting();
  ASSERT_EQ(rest.size(), 20u);
  EXPECT_EQ(rest[0], 'w');
}

TEST_F(SerialDriverTest, TimedOutFlowControlBytesAreNotRepeated) {
  open();
  inject_n(9000);
  line.transmitter_busy = true;
  // Only waits caused by the reads below are to be counted.
  line.wait_limits_us.clear();
  // Goes from 9000 to 8191 in 809 reads, of which 808 leave the count at or above the XOFF mark;
  // one wait shows that the failed XOFF was not tried again.
  read_down_to(8191);
  EXPECT_TRUE(line.sent.empty());
  EXPECT_EQ(line.wait_limits_us, std::vector<int>{kSendWaitUs});  // one try, not one per read
  // The peer counts as held although XOFF never got out, because RTS was still dropped.
  EXPECT_EQ(driver.flow_held(), -1);
  EXPECT_EQ(line.mcr & machine::kMcrRts, 0);

  read_down_to(255);  // XON times out too and the peer is no longer held
  EXPECT_TRUE(line.sent.empty());
  EXPECT_EQ(line.wait_limits_us.size(), 2u);
  EXPECT_EQ(driver.flow_held(), 0);
  // With the transmitter free again, a byte remembered for later would show up in the remaining
  // reads.
  line.transmitter_busy = false;
  read_down_to(0);
  EXPECT_TRUE(line.sent.empty());
}

TEST_F(SerialDriverTest, SendingWaitsBoundedAndReportsABusyTransmitter) {
  open();
  // Only the low eight bits go out: 0x141 is sent as 0x41.
  EXPECT_NE(driver.comm_send_byte(0x141), 0);
  EXPECT_EQ(line.sent, std::vector<uint8_t>{0x41});
  line.transmitter_busy = true;
  EXPECT_EQ(driver.comm_send_byte('B'), 0);
  EXPECT_EQ(line.sent, std::vector<uint8_t>{0x41});
  // The successful send used the same limit as the one that timed out.
  EXPECT_EQ(line.wait_limits_us, (std::vector<int>{kSendWaitUs, kSendWaitUs}));
}

TEST_F(SerialDriverTest, ModemControlIsBuiltOnWhatOpenFoundAndPutBackAtClose) {
  line.mcr = machine::kMcrDtr | machine::kMcrOut1;  // DTR already on when found
  open();
  // Opening first writes zero, then the 0x05 it found with 0x0B added, which gives 0x0F.
  EXPECT_EQ(line.mcr_writes, (std::vector<uint8_t>{0x00, 0x0F}));
  driver.comm_set_dtr(1);
  // Setting DTR rebuilds the register from the value found plus 0x09, so the RTS bit that opening
  // had turned on is dropped here.
  EXPECT_EQ(line.mcr, 0x0D);
  driver.comm_set_rts(1);
  EXPECT_EQ(line.mcr, 0x0F);
  driver.comm_set_rts(0);
  EXPECT_EQ(line.mcr, 0x0D);
  driver.comm_set_dtr(0);
  // Turning DTR off goes back to the found value as a whole: the 0x08 bit goes, while DTR stays on
  // because it was on before opening.
  EXPECT_EQ(line.mcr, 0x05);  // as found, DTR included
  driver.comm_set_rts(1);
  driver.comm_close();
  EXPECT_FALSE(line.is_open);
  EXPECT_EQ(line.mcr, 0x05);
}

// A requested rate, the divisor it leads to and the rate the line then really has, which is 115200
// divided by the divisor.
struct DivisorCase {
  uint32_t baud;
  uint16_t divisor;
  uint32_t line_baud;
};

TEST_F(SerialDriverTest, TheLineRunsAtTheSpeedOfTheDivisor) {
  // The rows fit 384 / (baud / 300) in whole numbers, with 1 as the least. For 1000, 1000 / 300 is
  // 3 and 384 / 3 is 128, so the line runs at 900. For 230400 the quotient would be 0, so the
  // divisor is held at 1.
  for (const DivisorCase& c :
       {DivisorCase{115200, 1, 115200}, DivisorCase{57600, 2, 57600}, DivisorCase{38400, 3, 38400},
        DivisorCase{19200, 6, 19200}, DivisorCase{9600, 12, 9600}, DivisorCase{2400, 48, 2400},
        DivisorCase{300, 384, 300}, DivisorCase{1000, 128, 900}, DivisorCase{230400, 1, 115200},
        DivisorCase{0xFFFFFFFF, 1, 115200}}) {
    SCOPED_TRACE(c.baud);
    open(c.baud);
    EXPECT_EQ(driver.divisor(), c.divisor);
    EXPECT_TRUE(line.is_open);
    EXPECT_EQ(line.baud, c.line_baud);
    driver.comm_close();
  }
}

TEST_F(SerialDriverTest, RatesBelow300AreRefusedAndChangeNothing) {
  for (uint32_t baud : {0u, 1u, 299u}) {
    SCOPED_TRACE(baud);
    open(baud);
    EXPECT_FALSE(driver.is_open());
    EXPECT_EQ(line.opens, 0);
    EXPECT_TRUE(line.mcr_writes.empty());
    EXPECT_EQ(driver.comm_read_byte(), kNothingWaiting);
    EXPECT_EQ(driver.comm_send_byte('x'), 0);
  }
  open(9600);
  // A refused rate must be turned down before the old line is closed: the line stays open at 9600
  // and is not opened a second time.
  open(150);
  EXPECT_TRUE(driver.is_open());
  EXPECT_EQ(line.baud, 9600u);
  EXPECT_EQ(line.opens, 1);
}

TEST_F(SerialDriverTest, ReopeningClosesTheOldLineFirst) {
  fakes::FakeLine& other = ports.wire(0x2F8);
  // A value to recognise later: closing the old line has to put it back.
  line.mcr = 0x04;
  open();
  inject_n(10);
  driver.comm_open(9600, 0x2F8, 3);
  EXPECT_FALSE(line.is_open);
  EXPECT_EQ(line.mcr, 0x04);
  EXPECT_TRUE(other.is_open);
  // The ten bytes from the old line do not carry over to the new one.
  EXPECT_EQ(driver.comm_bytes_waiting(), 0);
  other.inject_text("Z");
  EXPECT_EQ(driver.comm_read_byte() & 0xFF, 'Z');
}

TEST_F(SerialDriverTest, ClosingEmptiesTheRingAndStopsEverything) {
  open();
  driver.comm_set_carrier_watch(1);
  inject_n(100);
  driver.comm_close();
  EXPECT_EQ(driver.comm_bytes_waiting(), 0);
  EXPECT_EQ(driver.open_line(), nullptr);
  EXPECT_EQ(driver.comm_read_byte(), kNothingWaiting);  // no line to ask for the carrier
  EXPECT_EQ(driver.comm_carrier(), 0);
  EXPECT_EQ(driver.comm_send_byte('x'), 0);
  driver.comm_close();  // twice is harmless
}

TEST_F(SerialDriverTest, FlushEmptiesTheRingAndReceivingGoesOn) {
  open();
  inject_n(5000, 'a');
  driver.comm_flush();
  EXPECT_EQ(driver.comm_bytes_waiting(), 0);
  EXPECT_EQ(driver.comm_read_byte(), kNothingWaiting);
  line.inject_text("b");
  // Flushing puts the indices back to the start, so the new byte took place 0 and the head is 1
  // and not 5001.
  EXPECT_EQ(driver.ring().ring_head, 1);
  EXPECT_EQ(driver.comm_read_byte() & 0xFF, 'b');
}

TEST_F(SerialDriverTest, AFullRingDropsNewBytesAndTheCountStops) {
  open();
  std::vector<uint8_t> bytes(kRingSize + 10);
  // Adding i >> 8 shifts the pattern every 256 bytes, so a slip by a whole 256 is noticed too.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 8));
  line.inject(bytes);
  EXPECT_EQ(driver.comm_bytes_waiting(), kRingSize);
  line.inject_text("more");
  EXPECT_EQ(driver.comm_bytes_waiting(), kRingSize);
  // Ten bytes past the end of the first injection and the four of "more".
  EXPECT_EQ(driver.ring().dropped.load(), 14u);
  for (size_t i = 0; i < kRingSize; ++i) {
    const int16_t r = driver.comm_read_byte();
    ASSERT_LT(r, -1) << i;
    // The oldest bytes survive; the newcomers are the ones dropped.
    ASSERT_EQ(uint8_t(r), bytes[i]) << i;
  }
  EXPECT_EQ(driver.comm_read_byte(), kNothingWaiting);
}

TEST_F(SerialDriverTest, BytesArrivingWhileTheMainProgramHoldsTheRingAreDropped) {
  open();
  {
    // While the claim lives the main program owns the ring. The inner block ends it, so that the
    // later 'k' is accepted again.
    ReceiveRing::MainWriter claim(driver.ring());
    line.inject_text("lost");
    claim.place(3, 0, 3);  // as a recording of three bytes ends
  }
  EXPECT_EQ(driver.comm_bytes_waiting(), 3);
  EXPECT_EQ(driver.ring().dropped.load(), 4u);
  line.inject_text("k");
  // The next byte goes in right behind the three that were placed.
  EXPECT_EQ(driver.ring().receive_ring[3], 'k');
}

// Adds a helper that takes the whole history, kRingSize bytes, in one go.
class CopyHistoryTest : public SerialDriverTest {
 protected:
  std::vector<uint8_t> copy() {
    // 0xAA has its high bit set, which a copied byte never has, so any place the copy skips stands
    // out.
    std::vector<uint8_t> buffer(kRingSize, 0xAA);
    driver.comm_copy_history(buffer.data());
    return buffer;
  }
};

TEST_F(CopyHistoryTest, NoZeroMeansNoMarkerAndHighBitsAreStripped) {
  open();
  inject_n(kRingSize, 0xC1);
  const std::vector<uint8_t> buffer = copy();
  EXPECT_EQ(buffer, std::vector<uint8_t>(kRingSize, 0x41));
}

TEST_F(CopyHistoryTest, MarkerFollowsTheLastZeroInTheMiddle) {
  open();
  std::vector<uint8_t> bytes(kRingSize, 'x');
  bytes[100] = 0;
  bytes[200] = 0x80;  // zero once stripped
  line.inject(bytes);
  std::vector<uint8_t> expected(kRingSize, 'x');
  expected[100] = 0;
  expected[200] = 0;
  // The marker 127 replaces the byte after the last zero only; the zero at 100 gets none.
  expected[201] = 127;
  EXPECT_EQ(copy(), expected);
}

TEST_F(CopyHistoryTest, ZeroInTheFinalPlaceWritesNoMarker) {
  open();
  line.inject_text("HELLO");  // the rest of the ring is still zero
  // The last zero is at kRingSize - 1, so a marker behind it would land outside the buffer.
  std::vector<uint8_t> expected(kRingSize, 0);
  std::memcpy(expected.data(), "HELLO", 5);
  EXPECT_EQ(copy(), expected);
}

TEST_F(CopyHistoryTest, StartsAtTheTailOfAWrappedRingAndLeavesItAlone) {
  open();
  inject_n(kRingSize, 'a');
  read_down_to(kRingSize - 100);                   // tail at 100
  line.inject(std::vector<uint8_t>{0, 'b', 'c'});  // wraps to positions 0..2
  const uint16_t head = driver.ring().ring_head, tail = driver.ring().ring_tail;
  const uint16_t waiting = driver.comm_bytes_waiting();

  std::vector<uint8_t> expected(kRingSize, 'a');
  // The copy starts at the tail, so ring position 0 comes out at kRingSize - 100, once the
  // positions from 100 to the end have been copied.
  expected[kRingSize - 100] = 0;
  expected[kRingSize - 99] = 127;  // over the 'b'
  expected[kRingSize - 98] = 'c';
  EXPECT_EQ(copy(), expected);

  EXPECT_EQ(driver.ring().ring_head, head);
  EXPECT_EQ(driver.ring().ring_tail, tail);
  EXPECT_EQ(driver.comm_bytes_waiting(), waiting);
  // Leaves just the three wrapped bytes. The 'b' is still in the ring, since the marker was
  // written only into the copy.
  read_down_to(3);
  EXPECT_EQ(uint16_t(driver.comm_read_byte()), 0xEF00);
  EXPECT_EQ(driver.comm_read_byte() & 0xFF, 'b');
}

TEST_F(CopyHistoryTest, NoBufferIsIgnored) {
  open();
  // The test passes if the call returns.
  driver.comm_copy_history(nullptr);
}

// Stands in for a child program that takes over the line, and keeps what it is given.
class RecordingReceiver : public machine::LineReceiver {
 public:
  void receive(const uint8_t* bytes, size_t count) override { got.append(bytes, bytes + count); }
  std::string got;
};

TEST_F(SerialDriverTest, TheOpenLineCanBeHandedToAChildProgramAndBack) {
  open();
  RecordingReceiver child;
  // From here on bytes go to the child and bypass the ring, until divert(nullptr) brings them back
  // to the driver.
  driver.open_line()->divert(&child);
  line.inject_text("to child");
  EXPECT_EQ(child.got, "to child");
  EXPECT_EQ(driver.comm_bytes_waiting(), 0);
  driver.open_line()->divert(nullptr);
  line.inject_text("R");
  EXPECT_EQ(driver.comm_read_byte() & 0xFF, 'R');
}

TEST(SerialDriverUnwired, APortWiredToNothingNeverReceivesAndHasNoCarrier) {
  fakes::FakeSerialPorts ports;
  SerialDriver driver(ports);
  driver.comm_open(9600, kUnwired, 5);
  ASSERT_TRUE(driver.is_open());
  EXPECT_EQ(driver.open_line()->describe(), "not connected");
  // Sending counts as done, since the transmitter of an unconnected line is ready at once.
  EXPECT_NE(driver.comm_send_byte('A'), 0);
  EXPECT_EQ(driver.comm_read_byte(), kNothingWaiting);
  EXPECT_EQ(driver.comm_carrier(), 0);
  driver.comm_set_carrier_watch(-1);
  EXPECT_EQ(driver.comm_read_byte(), kCarrierLost);
}

TEST(NullLine, RemembersModemControlAndNeverRaisesStatus) {
  machine::NullLine line;
  line.set_modem_control(0x0B);
  EXPECT_EQ(line.modem_control(), 0x0B);
  EXPECT_EQ(line.modem_status(), 0);
  // Ready even with no time to wait, so a send to this line does not time out.
  EXPECT_TRUE(line.wait_transmitter(0));
}

// A producer thread pushes 1 MiB through the reader-thread entry while the
// main program reads it. The producer honours XOFF; standing in for the pace
// of a real wire, it also never runs more than three quarters of the ring
// ahead of the reader.
TEST(SerialDriverThreads, OneMebibyteArrivesInOrderWithFlowControl) {
  constexpr size_t kTotal = 1 << 20;
  // The sender and the reader both work out the expected byte from its position, so no copy of the
  // data is needed. The shifted term changes the pattern every 512 bytes, which exposes a slip by
  // a multiple of 256.
  auto byte_at = [](size_t i) { return uint8_t((i * 131) ^ (i >> 9)); };
  fakes::FakeSerialPorts ports;
  fakes::FakeLine& line = ports.wire(kCom1);
  SerialDriver driver(ports);
  driver.comm_open(115200, kCom1, 4);
  // RTS on marks the peer as not held, so that the producer can start.
  driver.comm_set_rts(1);

  std::atomic<bool> done{false};
  std::thread producer([&] {
    std::array<uint8_t, 509> chunk;  // odd size: chunks straddle the wrap point
    size_t sent = 0;
    while (sent < kTotal) {
      // At first the reader waits for 9000 bytes, so that XOFF surely comes.
      while (line.peer_held() || (sent >= 9000 && driver.comm_bytes_waiting() > 12288)) {
        std::this_thread::yield();
      }
      const size_t n = std::min(chunk.size(), kTotal - sent);
      for (size_t i = 0; i < n; ++i) chunk[i] = byte_at(sent + i);
      // After the wait above at most 12288 bytes are in the ring, and a chunk adds at most 509, so
      // 12797 still fit.
      line.inject(chunk.data(), n);
      sent += n;
    }
    // Set after the last inject(). The reader looks at this flag first and at the count second, so
    // an empty ring seen after it is final; the other way round, a last chunk could slip in
    // between.
    done.store(true, std::memory_order_release);
  });

  // With 9000 waiting, the first read leaves 8999 or more and has to send XOFF.
  while (driver.comm_bytes_waiting() < 9000 && !done.load(std::memory_order_acquire)) {
    std::this_thread::yield();
  }
  size_t got = 0;
  // Faults are noted and checked after the join. An ASSERT inside the loop would leave the
  // function with the thread still joinable, which ends the whole process.
  bool in_order = true;
  while (got < kTotal) {
    const int16_t r = driver.comm_read_byte();
    if (r < -1) {
      if (uint8_t(r) != byte_at(got)) in_order = false;
      ++got;
    } else if (done.load(std::memory_order_acquire) && driver.comm_bytes_waiting() == 0) {
      break;  // whatever was lost will not come any more
    }
  }
  producer.join();

  EXPECT_TRUE(in_order);
  EXPECT_EQ(got, kTotal);
  EXPECT_EQ(driver.ring().dropped.load(), 0u);
  ASSERT_FALSE(line.sent.empty());
  // The two bytes must alternate, starting with XOFF; two alike in a row would mean that the held
  // state was lost.
  for (size_t i = 0; i < line.sent.size(); ++i) {
    ASSERT_EQ(line.sent[i], i % 2 == 0 ? kXoff : kXon) << i;
  }
  // The ring was drained to nothing, so the last hold must have been released.
  EXPECT_EQ(line.sent.back(), kXon);
}

}  // namespace
}  // namespace korvex::drivers

namespace korvex::drivers {
namespace {

// Counts wake-ups in an atomic, so that a line may call it from a thread of its own.
class CountingWaker : public machine::Waker {
 public:
  void wake() override { wakes.fetch_add(1); }
  std::atomic<int> wakes{0};
};

// Like the fixture above, but with a waker, and with the driver already open when a test begins.
class RoomTest : public ::testing::Test {
 protected:
  void SetUp() override { driver.comm_open(115200, kCom1, 4); }
  void fill() { line.inject(std::vector<uint8_t>(kRingSize, 'x')); }

  fakes::FakeSerialPorts ports;
  fakes::FakeLine& line = ports.wire(kCom1);
  // Declared ahead of the driver, which is given its address, so that it outlives the driver.
  CountingWaker waker;
  SerialDriver driver{ports, &waker};
};

TEST_F(RoomTest, RoomIsTheFreeSpaceOfTheRing) {
  EXPECT_EQ(line.receiver_room(), kRingSize);
  line.inject_text("abc");
  EXPECT_EQ(line.receiver_room(), kRingSize - 3);
}

TEST_F(RoomTest, ALineThatFoundTheRingFullIsToldOnceWhenRoomIsBack) {
  fill();
  // The line asks and learns that there is no room; the notice counted below answers this.
  EXPECT_EQ(line.receiver_room(), 0u);
  driver.comm_set_rts(1);
  // Taking bytes one at a time does not wake the line for each of them.
  for (size_t i = 0; i + 1 < kRoomNotice; ++i) ASSERT_LT(driver.comm_read_byte(), -1);
  EXPECT_EQ(line.ready_calls.load(), 0);
  // This read makes the free space reach kRoomNotice, and the line is told.
  ASSERT_LT(driver.comm_read_byte(), -1);
  EXPECT_EQ(line.ready_calls.load(), 1);
  while (driver.comm_bytes_waiting() > 0) ASSERT_LT(driver.comm_read_byte(), -1);
  EXPECT_EQ(driver.comm_read_byte(), kNothingWaiting);
  EXPECT_EQ(line.ready_calls.load(), 1);
}

TEST_F(RoomTest, EmptyingTheRingOtherwiseAlsoTellsTheLine) {
  fill();
  EXPECT_EQ(line.receiver_room(), 0u);
  driver.comm_flush();
  // A flush frees the whole ring at once and gives the notice itself, with no read needed.
  EXPECT_EQ(line.ready_calls.load(), 1);
  // The voice routines move the ring's indices themselves; the next read of
  // an empty ring tells the line.
  fill();
  EXPECT_EQ(line.receiver_room(), 0u);
  // Clears the ring behind the driver's back, so no notice goes out until the next read finds it
  // empty.
  driver.ring().clear();
  EXPECT_EQ(driver.comm_read_byte(), kNothingWaiting);
  EXPECT_EQ(line.ready_calls.load(), 2);
}

TEST_F(RoomTest, BytesAndStatusChangesWakeTheProgram) {
  line.inject_text("a");
  EXPECT_EQ(waker.wakes.load(), 1);
  // A status change brings no bytes, yet the program must wake to look at the carrier.
  line.report_status_change();
  EXPECT_EQ(waker.wakes.load(), 2);
}

// A peer that ignores XOFF pushes 4 MiB as fast as the ring takes it, asking
// room() first and sleeping until receiver_ready() when there is none, while
// the main program keeps stalling. Nothing is lost, nothing comes twice.
TEST(SerialDriverThreads, APeerHeldBackByRoomLosesNothing) {
  constexpr size_t kTotal = 4 << 20;
  auto byte_at = [](size_t i) { return uint8_t((i * 131) ^ (i >> 11)); };

  // A line whose receiver_ready() wakes the peer thread. The call comes from the thread that
  // empties the ring, so the flag is set under the mutex.
  class HeldLine : public fakes::FakeLine {
   public:
    void receiver_ready() override {
      std::lock_guard<std::mutex> hold(mutex);
      // The flag keeps a notice that comes after the peer found no room but before it sleeps; the
      // condition variable alone would forget it.
      ready = true;
      changed.notify_one();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
  };
  HeldLine line;
  fakes::OneLine ports(line);
  SerialDriver driver(ports);
  driver.comm_open(115200, kCom1, 4);

  std::atomic<bool> gave_up{false};
  // A plain int will do: only the peer writes it, and the main thread reads it after the join.
  int holds = 0;  // times the peer found no room
  std::thread peer([&] {
    std::array<uint8_t, 1021> chunk;
    size_t sent = 0;
    while (sent < kTotal) {
      size_t room = line.receiver_room();
      if (room == 0) {
        ++holds;
        std::unique_lock<std::mutex> hold(line.mutex);
        // A generous limit only keeps a lost notice from hanging the test.
        if (!line.changed.wait_for(hold, std::chrono::seconds(20), [&] { return line.ready; })) {
          ADD_FAILURE() << "no receiver_ready() after the ring was found full; waiting "
                        << driver.comm_bytes_waiting() << " sent " << sent;
          // Ends the reading loop too, which would otherwise wait for ever for bytes that are not
          // coming.
          gave_up = true;
          return;
        }
        // Used up under the lock, so the next hold waits for a new notice; the loop then asks for
        // the room again and does not assume any.
        line.ready = false;
        continue;
      }
      // Never more than the room just reported. The reader can only add to it meanwhile, so
      // nothing is dropped although XOFF is ignored.
      const size_t n = std::min({chunk.size(), room, kTotal - sent});
      for (size_t i = 0; i < n; ++i) chunk[i] = byte_at(sent + i);
      line.inject(chunk.data(), n);
      sent += n;
    }
  });

  size_t got = 0;
  size_t mismatches = 0;
  // Counts passes of the loop, including those that find no byte.
  int stall = 0;
  while (got < kTotal && !gave_up) {
    // Every so often the program is busy elsewhere for a while: the ring
    // fills up, and the peer is held back.
    if (++stall % 50'000 == 0) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
      while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }
    const int16_t r = driver.comm_read_byte();
    if (r < -1) {
      // Counted and not asserted, so that the peer is joined whatever happens.
      if (uint8_t(r) != byte_at(got)) ++mismatches;
      ++got;
    }
  }
  peer.join();
  // Shows that the ring really filled up again and again; without holds the other checks would
  // prove little.
  EXPECT_GT(holds, 10);
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(driver.ring().dropped.load(), 0u);
  EXPECT_EQ(driver.comm_bytes_waiting(), 0);
}

}  // namespace
}  // namespace korvex::drivers
