// Throughput of the terminal character output: plain text that stays on the
// screen, and text that scrolls the region at every line end.
#include <benchmark/benchmark.h>

#include <string>

#include "drivers/screen_toolbox.h"
#include "fakes/fake_machine.h"

namespace {

using korvex::drivers::CursorWord;
using korvex::drivers::Toolbox;

std::string sample_line() {
  std::string line = "The quick brown fox jumps over the lazy dog 0123456789 ";
  while (line.size() < 78) line += '.';
  return line + "\r\n";
}

void put_text(benchmark::State& state, const std::string& text, bool home_each_round) {
  korvex::fakes::FakeMachine fm;
  Toolbox tb(fm.machine);
  CursorWord cursor = 0;
  for (auto _ : state) {
    if (home_each_round) cursor = 0;
    for (char ch : text) cursor = tb.screen_put_char(0, 23, 0x07, uint8_t(ch), 0xB800, cursor, 0);
    benchmark::DoNotOptimize(cursor);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// 20 lines from the top: no scrolling.
void BM_PutCharPlain(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += sample_line();
  put_text(state, text, true);
}
BENCHMARK(BM_PutCharPlain);

// The cursor stays on the bottom row: every line end scrolls 24 rows.
void BM_PutCharScrolling(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += sample_line();
  put_text(state, text, false);
}
BENCHMARK(BM_PutCharScrolling);

}  // namespace
