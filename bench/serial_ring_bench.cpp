// Throughput of the receive path: a producer thread, standing in for a line's
// reader thread, pushes bytes through the ring as fast as it can while the
// main thread takes them with comm_read_byte. The figure is bytes taken per
// second.
//
// Unpaced: the producer ignores flow control and bytes that find the ring
// full are dropped (and not counted). Honouring XOFF: the producer pauses
// while the peer is held, so nothing is lost.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <thread>

#include "drivers/serial_driver.h"
#include "fakes/fake_line.h"

namespace {

using korvex::drivers::SerialDriver;
using korvex::fakes::FakeLine;
using korvex::fakes::FakeSerialPorts;

constexpr uint16_t kBase = 0x3F8;
constexpr size_t kBytesPerRound = 1 << 16;

void ring_throughput(benchmark::State& state, bool honour_xoff) {
  const size_t chunk_size = size_t(state.range(0));
  FakeSerialPorts ports;
  FakeLine& line = ports.wire(kBase);
  SerialDriver driver(ports);
  driver.comm_open(115200, kBase, 4);
  driver.comm_set_rts(1);

  std::atomic<bool> stop{false};
  std::thread producer([&] {
    std::array<uint8_t, 4096> chunk{};
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = uint8_t(i);
    while (!stop.load(std::memory_order_relaxed)) {
      if (honour_xoff && line.peer_held()) continue;
      line.inject(chunk.data(), chunk_size);
    }
  });

  for (auto _ : state) {
    size_t taken = 0;
    while (taken < kBytesPerRound) {
      const int16_t r = driver.comm_read_byte();
      if (r < -1) ++taken;
    }
    benchmark::DoNotOptimize(taken);
  }
  stop.store(true);
  producer.join();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytesPerRound));
  state.counters["dropped"] = double(driver.ring().dropped.load());
  driver.comm_close();
}

void BM_SerialRingUnpaced(benchmark::State& state) {
  ring_throughput(state, false);
}
void BM_SerialRingHonouringXoff(benchmark::State& state) {
  ring_throughput(state, true);
}

BENCHMARK(BM_SerialRingUnpaced)->Arg(1)->Arg(64)->Arg(1024)->UseRealTime();
BENCHMARK(BM_SerialRingHonouringXoff)->Arg(1)->Arg(64)->Arg(1024)->UseRealTime();

}  // namespace
