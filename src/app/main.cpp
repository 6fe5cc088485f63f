// korvex: the VOXMURE voice terminal.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "drivers/screen_toolbox.h"
#include "host/host_clock.h"
#include "host/host_options.h"
#include "host/posix_dos.h"
#include "host/terminal/terminal_host.h"
#include "machine/machine.h"
#include "ui/error_trap.h"
#include "ui/key_bar.h"
#include "ui/key_input.h"
#include "ui/mouse_input.h"
#include "ui/screen_state.h"
#include "ui/seed_pool.h"
#include "ui/widgets.h"

namespace {

std::string host_cwd() {
  std::vector<char> buffer(4096);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  return buffer.data();
}

// Until the start-up sequence and the terminal loop are in place, the program
// shows its screen and key bar and runs until F10 or Alt-X.
void run(korvex::host::TerminalHost& host, const korvex::host::HostOptions& options) {
  using namespace korvex;
  host::HostClock clock;
  host::PosixDos dos(options.drives, host_cwd());
  machine::Machine machine(clock, dos, host);
  host.bind(machine);

  drivers::Toolbox tb(machine);
  ui::ScreenState screen;
  ui::SeedRecord seeds;
  int16_t port_open = 0;
  ui::UiContext ui(tb, screen, port_open, seeds);
  ui::ErrorTrap trap(ui);
  trap.install();

  tb.screen_set_mode(3);
  tb.screen_load_font16();
  tb.screen_set_blink(1);
  tb.cursor_shape(0x0507);
  ui::init_key_bar_labels(ui);
  ui::init_mouse(ui);
  screen.TextAttr = screen.NormalAttr;
  ui::clear_work_area(ui);
  ui::draw_key_bar(ui);
  ui::show_centered(ui, "VOXMURE VOICE TERMINAL", 10);
  ui::show_centered(ui, "Press F10 or Alt-X to quit.", 12);

  for (;;) {
    std::string key = ui::poll_key(ui);
    if (key.empty()) ui::mouse_to_key(ui, key);
    if (key == ui::extended_key(ui::kScanF10) || key == ui::extended_key(45)) break;
    if (key.empty()) tb.idle();
  }
  ui::hide_pointer(ui);
}

}  // namespace

int main(int argc, char** argv) {
  const korvex::host::HostOptions options =
      korvex::host::parse_host_options(std::vector<std::string>(argv + 1, argv + argc));
  if (options.help) {
    std::fputs(korvex::host::host_options_usage().c_str(), stdout);
    return 0;
  }
  if (!options.errors.empty()) {
    for (const std::string& e : options.errors) std::fprintf(stderr, "korvex: %s\n", e.c_str());
    std::fputs(korvex::host::host_options_usage().c_str(), stderr);
    return 2;
  }
  try {
    korvex::host::TerminalHost host(options.mouse);
    run(host, options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvex: %s\n", e.what());
    return 1;
  }
  return 0;
}
