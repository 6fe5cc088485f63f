// Full-screen redraws through the terminal renderer: every cell of the page
// changes between frames (character and attribute), drawn by curses into a
// terminal whose output goes to /dev/null.
#include <benchmark/benchmark.h>
#include <ncursesw/curses.h>

#include <cstdio>

#include "host/terminal/renderer.h"
#include "host/terminal/utf8_locale.h"
#include "machine/mouse.h"
#include "machine/video.h"

namespace {

using korvex::machine::kPageBytes;

void BM_FullScreenRedraw(benchmark::State& state) {
  bool utf8 = korvex::host::use_utf8_locale();
  std::FILE* out = std::fopen("/dev/null", "w");
  std::FILE* in = std::fopen("/dev/null", "r");
  SCREEN* screen = newterm("xterm-256color", out, in);
  if (screen == nullptr) {
    state.SkipWithError("no xterm-256color terminal description");
    return;
  }
  set_term(screen);
  resize_term(25, 80);
  korvex::host::Renderer renderer(utf8);
  korvex::machine::Video video;
  korvex::machine::MouseDriver mouse;
  int64_t frame = 0;
  for (auto _ : state) {
    uint8_t* page = video.page();
    for (int i = 0; i < kPageBytes; i += 2) {
      // Alternating frames differ in every cell, box drawing and text mixed.
      page[i] = uint8_t(frame % 2 == 0 ? 0xB0 + (i / 2) % 48 : 'A' + (i / 2) % 26);
      page[i + 1] = uint8_t(frame % 2 == 0 ? 0x1F : 0x4E);
    }
    renderer.present(video, mouse, frame * korvex::host::Renderer::kFrameMs);
    ++frame;
  }
  state.SetItemsProcessed(frame * kPageBytes / 2);
  state.counters["frames"] = benchmark::Counter(double(frame), benchmark::Counter::kIsRate);
  endwin();
  delscreen(screen);
  std::fclose(out);
  std::fclose(in);
}
BENCHMARK(BM_FullScreenRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
