// The sample clock of the host sound cards.
//
// DeviceSide: what a device's callback costs, recording and playing at once
// with the program keeping up (both sides on one thread): "audio_s" is
// seconds of audio handled per second of CPU, at the tick rate (a frame a
// tick) and at 48000 Hz (resampled both ways), divisor 149.
//
// ProgramWakeups: a device thread calls in 5 ms periods at 48000 Hz while
// the program reads one input sample per tick; "wakeups_per_period" is the
// program thread's voluntary context switches per device period (the goal
// is at most about one).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <vector>

#include "host/audio/tick_stream.h"
#include "unit/host/audio/audio_test_support.h"

namespace {

using korvex::host::TickStream;

constexpr uint16_t kDivisor = 149;

void BM_DeviceSide(benchmark::State& state) {
  const uint32_t rate = uint32_t(state.range(0));
  const size_t block = rate / 200;  // 5 ms
  TickStream s(std::chrono::hours(1));
  s.start(kDivisor, rate);
  s.speaker(true);
  std::vector<float> in(block), out(block);
  for (size_t i = 0; i < block; ++i) in[i] = float(i % 50) / 50.0f - 0.5f;
  uint64_t frames = 0;
  uint8_t level = 0;
  for (auto _ : state) {
    while (s.playback_waiting() < s.playback_depth()) s.output(level += 3);
    s.process(in.data(), out.data(), block);
    for (size_t k = s.capture_waiting(); k > 0; --k) benchmark::DoNotOptimize(s.input());
    frames += block;
  }
  state.counters["audio_s"] =
      benchmark::Counter(double(frames) / rate, benchmark::Counter::kIsRate);
  state.counters["held"] = double(s.counters().held);
}
BENCHMARK(BM_DeviceSide)->Arg(8008)->Arg(48000);

long voluntary_switches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

void BM_ProgramWakeups(benchmark::State& state) {
  constexpr uint32_t kRate = 48000;
  constexpr size_t kBlock = kRate / 200;
  for (auto _ : state) {
    TickStream s;
    s.start(kDivisor, kRate);
    const long before = voluntary_switches();
    korvex::host::testing::DeviceThread device(s, kRate, kBlock);
    const uint64_t ticks = uint64_t(s.tick_rate());  // one second
    for (uint64_t i = 0; i < ticks; ++i) benchmark::DoNotOptimize(s.input());
    const long switches = voluntary_switches() - before;
    device.stop();
    s.stop();
    state.counters["wakeups_per_period"] = double(switches) / (double(kRate) / kBlock);
  }
}
BENCHMARK(BM_ProgramWakeups)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
