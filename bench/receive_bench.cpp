// Throughput of the receive path, ring to screen, receive_step by
// receive_step: plain text, and ANSI art dense with colour changes and cursor
// positioning. The fastest line, 115200 bit/s, brings 11.5 kB/s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fakes/fake_terminal.h"
#include "terminal/receive_step.h"

namespace {

using namespace korvex;

// Chunks stay well below the ring's 16384 bytes.
constexpr size_t kChunk = 8192;

std::string plain_text() {
  std::string text;
  while (text.size() < kChunk) {
    text += "The quick brown fox jumps over the lazy dog. 0123456789 +-*/ ";
    text += "Pack my box with five dozen liquor jugs!\r\n";
  }
  return text.substr(0, kChunk);
}

// Every few characters a colour change; every line a cursor position, a
// relative move and a line erase: far denser than typical BBS art.
std::string dense_ansi() {
  std::string text;
  char sequence[32];
  for (int n = 0; text.size() < kChunk; ++n) {
    std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", n % 24 + 1, n * 7 % 60 + 1);
    text += sequence;
    for (int k = 0; k < 6; ++k) {
      std::snprintf(sequence, sizeof sequence, "\x1b[%d;%d;%dm", k % 2, 30 + (n + k) % 8,
                    40 + (n * 3 + k) % 8);
      text += sequence;
      text += "\xdb\xdb\xb2\xb1\xb0";
    }
    text += "\x1b[2C\x1b[1A\xdc\xdf\x1b[K\x1b[0m\r\n";
  }
  return text;
}

std::string welcome_art() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / ".." / "tests" / "data" /
                    "ansi" / "bbs_welcome.ans";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream one;
  one << in.rdbuf();
  std::string text;
  while (!one.str().empty() && text.size() + one.str().size() <= kChunk) text += one.str();
  return text;
}

void receive(benchmark::State& bench, const std::string& bytes) {
  if (bytes.empty()) {
    bench.SkipWithError("no input");
    return;
  }
  fakes::FakeTerminal term;
  fakes::FakeLine& line = term.line;
  drivers::SerialDriver& serial = term.serial;
  terminal::TerminalContext& t = term.t;

  for (auto _ : bench) {
    bench.PauseTiming();
    line.inject_text(bytes);
    bench.ResumeTiming();
    while (serial.comm_bytes_waiting() > 0) benchmark::DoNotOptimize(terminal::receive_step(t));
  }
  bench.SetBytesProcessed(int64_t(bench.iterations()) * int64_t(bytes.size()));
}

void BM_ReceivePlainText(benchmark::State& bench) {
  receive(bench, plain_text());
}
BENCHMARK(BM_ReceivePlainText);

void BM_ReceiveDenseAnsi(benchmark::State& bench) {
  receive(bench, dense_ansi());
}
BENCHMARK(BM_ReceiveDenseAnsi);

void BM_ReceiveWelcomeArt(benchmark::State& bench) {
  receive(bench, welcome_art());
}
BENCHMARK(BM_ReceiveWelcomeArt);

}  // namespace
