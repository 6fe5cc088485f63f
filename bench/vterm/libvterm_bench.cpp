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

// A terminal window keeps up with the damage the screen reports.
int on_damage(VTermRect, void* user) {
  ++*static_cast<long*>(user);
  return 1;
}

void BM_LibvtermCore(benchmark::State& bench) {
  const std::string bytes = korvex::bench::receive_input(int(bench.range(0)));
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
  bench.SetLabel(korvex::bench::receive_input_name(int(bench.range(0))));
}
BENCHMARK(BM_LibvtermCore)->ArgsProduct({{0, 1, 2}, {1, 4096}});

}  // namespace
