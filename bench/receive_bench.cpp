// Throughput of the receive path: the receive parser fed from memory one
// byte and 4 KiB at a time (the core, beside libvterm in
// vterm/libvterm_bench.cpp), the ring taken by the main loop's block reads,
// and the ring taken receive_step by receive_step. The fastest line, 115200
// bit/s, brings 11.5 kB/s; a host line brings what the far side can write.
#include <benchmark/benchmark.h>

#include <span>
#include <string>

#include "fakes/fake_terminal.h"
#include "receive_inputs.h"
#include "terminal/receive_parser.h"
#include "terminal/receive_step.h"

namespace {

using namespace korvex;

// The parser fed from memory in blocks of range(1) bytes.
void BM_ReceiveCore(benchmark::State& bench) {
  const std::string bytes = korvex::bench::receive_input(int(bench.range(0)));
  const size_t block = size_t(bench.range(1));
  fakes::FakeTerminal term;
  const auto all = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  terminal::ReceiveRequest request;
  for (auto _ : bench) {
    for (size_t at = 0; at < all.size();) {
      at += terminal::receive_feed(term.t, all.subspan(at, std::min(block, all.size() - at)), 0,
                                   request);
      if (request.kind != terminal::ReceiveRequest::Kind::None) {
        terminal::carry_out(term.t, request);
        request.kind = terminal::ReceiveRequest::Kind::None;
      }
    }
    benchmark::DoNotOptimize(term.screen.CursorPos);
  }
  bench.SetBytesProcessed(int64_t(bench.iterations()) * int64_t(bytes.size()));
  bench.SetLabel(korvex::bench::receive_input_name(int(bench.range(0))));
}
BENCHMARK(BM_ReceiveCore)->ArgsProduct({{0, 1, 2}, {1, 4096}});

// The ring as the main loop takes it: block reads while bytes wait.
void BM_ReceiveRing(benchmark::State& bench) {
  const std::string bytes = korvex::bench::receive_input(int(bench.range(0)));
  fakes::FakeTerminal term;
  for (auto _ : bench) {
    bench.PauseTiming();
    term.line.inject_text(bytes);
    bench.ResumeTiming();
    while (term.serial.comm_bytes_waiting() > 0) {
      const terminal::ReceivedBatch batch = terminal::receive_waiting(term.t, INT64_MAX);
      terminal::carry_out(term.t, batch.request);
    }
  }
  bench.SetBytesProcessed(int64_t(bench.iterations()) * int64_t(bytes.size()));
  bench.SetLabel(korvex::bench::receive_input_name(int(bench.range(0))));
}
BENCHMARK(BM_ReceiveRing)->DenseRange(0, 2);

// The ring taken one receive step at a time (chat, scripts, the waits).
void BM_ReceiveStep(benchmark::State& bench) {
  const std::string bytes = korvex::bench::receive_input(int(bench.range(0)));
  fakes::FakeTerminal term;
  for (auto _ : bench) {
    bench.PauseTiming();
    term.line.inject_text(bytes);
    bench.ResumeTiming();
    while (term.serial.comm_bytes_waiting() > 0)
      benchmark::DoNotOptimize(terminal::receive_step(term.t));
  }
  bench.SetBytesProcessed(int64_t(bench.iterations()) * int64_t(bytes.size()));
  bench.SetLabel(korvex::bench::receive_input_name(int(bench.range(0))));
}
BENCHMARK(BM_ReceiveStep)->DenseRange(0, 2);

}  // namespace
