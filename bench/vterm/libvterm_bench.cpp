// libvterm (Debian's libvterm-dev), fed the receive benches' inputs one byte
// and 4 KiB at a time into an 80 x 25 screen with 8-bit input, for the
// receive core's figures to be read beside. Built only when libvterm is
// installed.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <string>

#include "receive_inputs.h"

namespace {

using namespace korvex;

std::string input(int which) {
  switch (which) {
    case 0:
      return bench::plain_text();
    case 1:
      return bench::dense_ansi();
    default:
      return bench::welcome_art();
  }
}

const char* input_name(int which) {
  static const char* const kNames[] = {"plain text", "dense ANSI", "welcome art"};
  return kNames[which];
}

// A terminal window keeps up with the damage the screen reports.
int on_damage(VTermRect, void* user) {
  ++*static_cast<long*>(user);
  return 1;
}

void BM_LibvtermCore(benchmark::State& bench) {
  const std::string bytes = input(int(bench.range(0)));
  const size_t block = size_t(bench.range(1));
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  VTermScreenCallbacks callbacks{};
  callbacks.damage = on_damage;
  long damaged = 0;
  vterm_screen_set_callbacks(screen, &callbacks, &damaged);
  vterm_screen_reset(screen, 1);
  for (auto _ : bench) {
    for (size_t at = 0; at < bytes.size(); at += block) {
      vterm_input_write(vt, bytes.data() + at, std::min(block, bytes.size() - at));
    }
    vterm_screen_flush_damage(screen);
    benchmark::DoNotOptimize(damaged);
  }
  vterm_free(vt);
  bench.SetBytesProcessed(int64_t(bench.iterations()) * int64_t(bytes.size()));
  bench.SetLabel(input_name(int(bench.range(0))));
}
BENCHMARK(BM_LibvtermCore)->ArgsProduct({{0, 1, 2}, {1, 4096}});

}  // namespace
