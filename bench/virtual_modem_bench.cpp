// What the virtual modem adds to the time a byte takes over the line: one
// byte sent back and forth between two modems on loopback (pacing off), next
// to the same ping-pong over a bare loopback TCP connection. Each round trip
// passes through four modem stages (send and receive on both sides).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/lines/virtual_modem.h"

namespace {

using korvex::host::VirtualModem;
using korvex::host::VirtualModemSettings;

// Counts received bytes; optionally sends each one straight back.
class Echo : public korvex::machine::LineReceiver {
 public:
  explicit Echo(korvex::machine::SerialLine* back) : back_(back) {}
  // Sends the bytes back before taking the mutex, so a slow transmitter does not keep the lock
  // from a thread in wait_count() or wait_text(). The count rises only after the echo has been
  // passed to send().
  void receive(const uint8_t* bytes, size_t count) override {
    for (size_t i = 0; i < count; ++i) {
      if (back_) {
        back_->wait_transmitter(1'000'000);
        back_->send(bytes[i]);
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    got_ += count;
    text_.append(reinterpret_cast<const char*>(bytes), count);
    changed_.notify_all();
  }
  // Tests the running total since the last reset(), so bytes that came before the call count too.
  // Gives false after five seconds without enough of them.
  bool wait_count(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return got_ >= n; });
  }
  // Searches everything gathered since reset(), so a word split over two receive() calls, such as
  // CON and NECT, is still found.
  bool wait_text(const std::string& what) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5),
                             [&] { return text_.find(what) != std::string::npos; });
  }
  void reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    got_ = 0;
    text_.clear();
  }
  korvex::machine::SerialLine* back_;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t got_ = 0;
  std::string text_;
};

void type(VirtualModem& modem, const std::string& text) {
  for (char c : text) {
    modem.wait_transmitter(1'000'000);
    modem.send(uint8_t(c));
  }
}

void BM_VirtualModemRoundTrip(benchmark::State& state) {
  VirtualModemSettings s;
  s.listen_address = "127.0.0.1";
  // Port 0 asks for any free port; the dial string below gets the real number from
  // listening_port().
  s.listen_port = 0;
  s.ring_interval_ms = 10;
  s.answer_grace_ms = 100;
  s.pacing = false;
  Echo echo(nullptr), counter(nullptr);  // outlive the modems that feed them
  VirtualModem callee(s), caller(s);
  callee.open(115200, &echo);
  caller.open(115200, &counter);
  callee.set_modem_control(korvex::machine::kMcrDtr);
  caller.set_modem_control(korvex::machine::kMcrDtr);
  // S0=1 is the Hayes setting for answering on the first ring. It is typed before the caller
  // dials, since nothing here answers by hand.
  type(callee, "ATS0=1\r");
  type(caller, "ATDT127.0.0.1:" + std::to_string(callee.listening_port()) + "\r");
  if (!counter.wait_text("CONNECT") || !echo.wait_text("CONNECT")) {
    state.SkipWithError("no connection");
    return;
  }
  // Echoing starts only once both sides have reported CONNECT; until then the callee's own
  // messages are recorded and not typed back into it.
  echo.back_ = &callee;
  counter.reset();
  size_t sent = 0;
  for (auto _ : state) {
    caller.wait_transmitter(1'000'000);
    caller.send('x');
    // The total matches the count in Echo: the third pass waits for three bytes. The next byte
    // leaves only after this one is back.
    if (!counter.wait_count(++sent)) {
      state.SkipWithError("byte lost");
      break;
    }
  }
  echo.back_ = nullptr;
  state.SetItemsProcessed(int64_t(sent));
}
// This thread spends the round trip waiting, so wall-clock time is measured instead of its CPU
// time.
BENCHMARK(BM_VirtualModemRoundTrip)->UseRealTime();

void BM_TcpLoopbackRoundTrip(benchmark::State& state) {
  int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(server, 1);
  socklen_t size = sizeof address;
  // The address was bound with port 0, so the port the kernel picked must be read back before the
  // client can connect.
  getsockname(server, reinterpret_cast<sockaddr*>(&address), &size);
  int client = socket(AF_INET, SOCK_STREAM, 0);
  // One thread can set up both ends because the kernel completes the handshake into the listen
  // queue before accept() is called.
  connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int peer = accept(server, nullptr, nullptr);
  int one = 1;
  // Turns off Nagle's algorithm on both ends, which could hold back small writes and distort the
  // time per byte.
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::thread echo([peer] {
    char c;
    while (recv(peer, &c, 1, 0) == 1) send(peer, &c, 1, MSG_NOSIGNAL);
  });
  char c = 'x';
  for (auto _ : state) {
    send(client, &c, 1, MSG_NOSIGNAL);
    recv(client, &c, 1, 0);
  }
  // Makes the echo thread's recv() return 0, which ends its loop. The descriptors are closed after
  // the join, so the thread is done with them by then.
  shutdown(client, SHUT_RDWR);
  echo.join();
  close(client);
  close(peer);
  close(server);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TcpLoopbackRoundTrip)->UseRealTime();

// The pacing: 960 bytes through two connected modems at 9600 bit/s should
// take about a second (items_per_second near 960).
void BM_PacedThroughputAt9600(benchmark::State& state) {
  VirtualModemSettings s;
  s.listen_address = "127.0.0.1";
  s.listen_port = 0;
  s.ring_interval_ms = 10;
  s.answer_grace_ms = 100;
  s.pacing = true;
  Echo sink(nullptr), counter(nullptr);
  VirtualModem callee(s), caller(s);
  callee.open(9600, &sink);
  caller.open(9600, &counter);
  callee.set_modem_control(korvex::machine::kMcrDtr);
  caller.set_modem_control(korvex::machine::kMcrDtr);
  type(callee, "ATS0=1\r");
  type(caller, "ATDT127.0.0.1:" + std::to_string(callee.listening_port()) + "\r");
  if (!counter.wait_text("CONNECT") || !sink.wait_text("CONNECT")) {
    state.SkipWithError("no connection");
    return;
  }
  // Only the sink is reset, because the measured bytes flow from caller to callee.
  sink.reset();
  size_t sent = 0;
  for (auto _ : state) {
    type(caller, std::string(960, 'x'));
    sent += 960;
    if (!sink.wait_count(sent)) {
      state.SkipWithError("bytes lost");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(sent));
}
// 960 bytes at 9600 bit/s is ten bit times per byte, or one second a pass; three fixed passes hold
// the run to about three seconds.
BENCHMARK(BM_PacedThroughputAt9600)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
