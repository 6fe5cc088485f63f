// The virtual modem as the serial driver uses it, with a program that reads
// slowly or not at all: nothing is lost, nothing grows without bound, and
// the modem stays in control of its line.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "host/lines/virtual_modem.h"
#include "unit/host/lines/modem_station.h"

namespace korvex::host {
namespace {

using namespace std::chrono_literals;
using namespace modem_testing;

// Types bytes for as long as the modem takes them (each may wait a fifth of
// a second), at most limit; returns how many it took.
size_t type_while_taken(Station& station, const std::string& pattern, size_t limit) {
  size_t taken = 0;
  while (taken < limit && station.modem.wait_transmitter(200'000)) {
    station.modem.send(uint8_t(pattern[taken % pattern.size()]));
    ++taken;
  }
  return taken;
}

// Far more than any buffer on the way, small enough to be typed quickly.
constexpr size_t kFlood = 1 << 20;

TEST(VirtualModemFlow, CommandModeEchoWaitsForTheProgramInsteadOfGrowing) {
  Station a;
  a.rx.hold();
  // Never a command: every byte only comes back as echo.
  size_t taken = type_while_taken(a, "x", kFlood);
  EXPECT_LT(taken, 16u * 1024) << "the modem took typed input it could not echo";
  EXPECT_EQ(a.rx.text(), "");
  a.rx.release(a.modem);
  ASSERT_TRUE(a.rx.wait_size(taken));
  EXPECT_EQ(a.rx.take(), std::string(taken, 'x'));  // every echo, once, in order
  EXPECT_EQ(a.rx.overruns(), 0u);
  a.command("AT");  // and the modem answers at once
}

TEST(VirtualModemFlow, RepeatedLinesWithLongAnswersStayBounded) {
  Station a;
  a.rx.hold();
  a.type("AT" + std::string(248, 'I') + "\r");
  // Each A/ repeats the line: 248 information lines.
  size_t taken = type_while_taken(a, "A/", kFlood);
  EXPECT_LT(taken, 16u * 1024) << "the modem took repeats it could not answer";
  a.rx.release(a.modem);
  size_t repeats = taken / 2;
  const std::string one_line = "\r\nKORVEX VIRTUAL MODEM\r\n";
  // The first line's echo and answers, then each repeat's.
  size_t expected = 2 + 248 + 1 + 248 * one_line.size() + 6 +
                    repeats * (2 + 248 * one_line.size() + 6) + (taken % 2);
  ASSERT_TRUE(a.rx.wait_size(expected, 20s)) << a.rx.text().size() << " of " << expected;
  std::string all = a.rx.take();
  EXPECT_EQ(all.size(), expected);
  EXPECT_EQ(a.rx.overruns(), 0u);
  a.command("ATE0");
}

// Numbered lines "00000000\n", "00000001\n", ... as one stream.
char stream_byte(uint64_t at) {
  uint64_t line = at / 9;
  int column = int(at % 9);
  if (column == 8) return '\n';
  for (int c = 7; c > column; --c) line /= 10;
  return char('0' + line % 10);
}

// A receiver like a receive ring that the program empties slowly: every
// stall_every bytes it has no room, and some time later (on a thread of its
// own, as the program would) it has room again and says so. It checks what
// comes against the numbered stream as it comes.
class StallingReceiver : public machine::LineReceiver {
 public:
  StallingReceiver(size_t stall_every, size_t expected)
      : stall_every_(stall_every), expected_(expected), helper_([this] { unstall(); }) {}
  ~StallingReceiver() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    helper_.join();
  }
  void attach(machine::SerialLine* line) { line_ = line; }

  size_t room() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stalled_) {
      ++asked_when_full_;
      return 0;
    }
    return stall_every_ - since_stall_;
  }
  void receive(const uint8_t* bytes, size_t count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stalled_ || count > stall_every_ - since_stall_) overruns_ += count;
    for (size_t i = 0; i < count; ++i) {
      if (!started_) {
        // The modem's CONNECT comes before the stream.
        preamble_ += char(bytes[i]);
        size_t connect = preamble_.find("CONNECT");
        started_ = connect != std::string::npos && preamble_.ends_with("\r\n") &&
                   preamble_.size() > connect + 9;
        continue;
      }
      if (got_ < expected_) {
        if (char(bytes[i]) != stream_byte(got_) && mismatch_ < 0) mismatch_ = int64_t(got_);
      } else {
        tail_ += char(bytes[i]);
      }
      ++got_;
    }
    since_stall_ += count;
    if (since_stall_ >= stall_every_) {
      stalled_ = true;
      since_stall_ = 0;
      ++stalls_;
      wake_.notify_all();
    }
    done_.notify_all();
  }
  bool wait_for_tail(const std::string& text, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, limit, [&] { return tail_.find(text) != std::string::npos; });
  }

  std::mutex mutex_;
  size_t got_ = 0;
  int64_t mismatch_ = -1;
  size_t overruns_ = 0;
  size_t stalls_ = 0;
  size_t asked_when_full_ = 0;
  std::string tail_;

 private:
  void unstall() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      wake_.wait(lock, [&] { return stopping_ || stalled_; });
      if (stopping_) return;
      lock.unlock();
      std::this_thread::sleep_for(1ms);  // the program is busy elsewhere
      lock.lock();
      stalled_ = false;
      lock.unlock();
      if (line_) line_->receiver_ready();
      lock.lock();
    }
  }

  const size_t stall_every_;
  const size_t expected_;
  bool started_ = false;
  std::string preamble_;
  machine::SerialLine* line_ = nullptr;
  bool stalled_ = false;
  bool stopping_ = false;
  size_t since_stall_ = 0;
  std::condition_variable wake_, done_;
  std::thread helper_;
};

// A far side that sends the numbered stream as fast as TCP takes it, never
// waiting for anything, and hangs up at the end.
void send_stream(testing::LoopbackListener& listener, size_t total) {
  int fd = listener.accept_one();
  ASSERT_GE(fd, 0);
  std::string chunk;
  for (uint64_t at = 0; at < total;) {
    chunk.clear();
    for (int i = 0; i < 65536 && at < total; ++i, ++at) chunk += stream_byte(at);
    size_t done = 0;
    while (done < chunk.size()) {
      ssize_t n = ::send(fd, chunk.data() + done, chunk.size() - done, MSG_NOSIGNAL);
      if (n <= 0) {
        ::close(fd);
        return;
      }
      done += size_t(n);
    }
  }
  ::close(fd);
}

struct StreamCase {
  const char* name;
  bool pacing;
  uint32_t baud;
  size_t bytes;
  size_t stall_every;
};

class NothingLost : public ::testing::TestWithParam<StreamCase> {};

TEST_P(NothingLost, IntoAReceiverThatKeepsStalling) {
  const StreamCase& c = GetParam();
  testing::LoopbackListener far_side;
  StallingReceiver rx(c.stall_every, c.bytes);
  VirtualModemSettings settings = modem_testing::test_settings();
  settings.pacing = c.pacing;
  settings.answer_calls = false;
  VirtualModem modem(settings);
  rx.attach(&modem);
  modem.open(c.baud, &rx);
  modem.set_modem_control(machine::kMcrDtr | machine::kMcrRts);
  std::thread sender([&] { send_stream(far_side, c.bytes); });
  std::string dial = "ATE0DT127.0.0.1:" + std::to_string(far_side.port) + "/raw\r";
  for (char ch : dial) {
    ASSERT_TRUE(modem.wait_transmitter(1'000'000));
    modem.send(uint8_t(ch));
  }
  // The stream, then the far side's hang-up, to its last byte (paced, the
  // line feed comes a byte time after the rest).
  bool ended = rx.wait_for_tail("NO CARRIER\r\n", std::chrono::seconds(60 + c.bytes * 10 / c.baud));
  sender.join();
  modem.close();
  std::lock_guard<std::mutex> lock(rx.mutex_);
  ASSERT_TRUE(ended) << c.name << ": got " << rx.got_ << " of " << c.bytes;
  EXPECT_EQ(rx.mismatch_, -1) << c.name << ": first wrong byte";
  EXPECT_EQ(rx.overruns_, 0u) << c.name;
  EXPECT_EQ(rx.got_ - rx.tail_.size(), c.bytes) << c.name;
  EXPECT_EQ(rx.tail_, "\r\nNO CARRIER\r\n") << c.name;
  EXPECT_GT(rx.stalls_, c.bytes / c.stall_every / 2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Streams, NothingLost,
                         ::testing::Values(StreamCase{"unpaced", false, 115200, 50u << 20, 100000},
                                           StreamCase{"paced", true, 115200, 60000, 4000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualModemFlow, EscapeAndHangUpWhileTheProgramReadsNothing) {
  Board board;
  Station b;
  b.command("ATS12=5");  // a guard time of 100 ms
  b.type("ATDT" + board.address() + "/raw\r");
  ASSERT_TRUE(board.accept_call());
  ASSERT_TRUE(b.rx.wait_for("CONNECT"));
  b.rx.hold();
  board.flood();
  ASSERT_TRUE(board.wait_flood_stalled());
  std::this_thread::sleep_for(150ms);  // the guard time before
  b.type("+++");
  std::this_thread::sleep_for(150ms);  // and after
  b.type("ATH0\r");
  ASSERT_TRUE(testing::eventually([&] { return board.ended(); }))
      << "the modem did not hang up; the far side got " << board.received().size() << " bytes";
  EXPECT_EQ(board.received(), "+++");
  EXPECT_EQ(b.rx.overruns(), 0u);
  b.rx.release(b.modem);
  ASSERT_TRUE(b.rx.wait_for("ATH0\r\r\nOK\r\n", 20s));
}

TEST(VirtualModemFlow, CarrierAndRingChangesAreReported) {
  Station a, b;
  a.command("ATS0=2");
  int before = a.rx.status_changes();
  b.type("ATDT" + a.address() + "\r");
  // RI goes up and down with each ring, DCD comes up with the answer.
  ASSERT_TRUE(a.rx.wait_for("CONNECT"));
  ASSERT_TRUE(a.rx.wait_status_changes(before + 3)) << a.rx.status_changes() - before;
  EXPECT_TRUE(a.carrier());
  int connected = a.rx.status_changes();
  b.modem.set_modem_control(machine::kMcrRts);  // b drops DTR: the call ends
  ASSERT_TRUE(a.rx.wait_for("NO CARRIER"));
  ASSERT_TRUE(a.rx.wait_status_changes(connected + 1));
  EXPECT_FALSE(a.carrier());
}

}  // namespace
}  // namespace korvex::host
