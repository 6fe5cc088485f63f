#include "app/main_loop.h"

#include "app/command_keys.h"
#include "app/feature_hooks.h"
#include "app/key_events.h"
#include "app/session.h"
#include "terminal/read_key.h"
#include "terminal/receive_step.h"
#include "ui/key_bar.h"
#include "ui/mouse_input.h"
#include "ui/seed_pool.h"
#include "ui/widgets.h"

namespace korvex::app {

namespace {

constexpr int kOnlineReceiveSteps = 10;
constexpr int kSecureRequestDelayMs = 1000;
constexpr uint8_t kBright = 0x08;

bool is_extended(const std::string& key) {
  return key.size() >= 2 && key[0] == '\0';
}

void announce_secure_request(Session& s) {
  ui::delay_ms(s.ui, kSecureRequestDelayMs);
  const drivers::CursorWord bios = s.tb.cursor_get();
  s.screen.TextAttr ^= kBright;
  ui::show_centered(s.ui, "Request For Secure Voice Mode Sent!", 1);
  s.screen.TextAttr ^= kBright;
  s.tb.cursor_set(bios);
  s.features->secure_request(s);
}

void capture(Session& s, const std::string& text) {
  if (s.flags.CaptureOn == 0 || s.flags.CaptureFile <= 0) return;
  if (s.machine.dos.write(s.flags.CaptureFile, text)) return;
  // The write's error has been shown; a file that takes no more (a full
  // disk) ends the capture rather than fail again with every byte.
  end_capture(s);
  ui::draw_key_bar(s.ui);
}

void end_online_session(Session& s) {
  s.machine.dos.close_all();
  s.flags.CaptureFile = 0;
  if (s.flags.HungUp == 0) hang_up_line(s);
  s.flags.CaptureOn = 0;
  s.flags.OnlineSession = 0;
  s.screen.TextAttr = 7;
  ui::draw_key_bar(s.ui);
}

}  // namespace

void handle_key(Session& s, const std::string& key) {
  if (key.empty()) return;
  if (is_extended(key)) {
    dispatch_command_key(s, uint8_t(key[1]));
  } else {
    send_typed_key(s, key);
  }
}

void run_main_loop(Session& s) {
  for (;;) offline_pass(s);
}

void offline_pass(Session& s) {
  bool busy = false;
  const std::string key = terminal::read_key(s.ui);
  if (!key.empty()) {
    busy = true;
    ui::feed_seed(s.seeds, s.tb);
    handle_key(s, key);
  }
  if (s.flags.PortOpen != 0) {
    busy = busy || s.serial.comm_bytes_waiting() > 0;
    terminal::receive_step(s.terminal);
  }
  if (s.flags.DialPending > 0 && s.flags.OnlineSession == 0) {
    busy = true;
    s.machine.video.ring_bell();
    s.features->dialling_pass(s);
  }
  if (s.flags.OnlineSession != 0) {
    busy = true;
    online_loop(s);
  }
  if (!busy) s.tb.idle();
}

void online_loop(Session& s) {
  FeatureHooks& f = *s.features;
  f.run_connect_script(s);
  if (f.secure_call_chosen(s)) announce_secure_request(s);
  ui::show_pointer(s.ui);
  for (;;) {
    if (s.serial.comm_carrier() == 0 || s.flags.HungUp != 0) break;
    const std::string key = terminal::read_key(s.ui);
    handle_key(s, key);
    bool received = false;
    for (int step = 0; step < kOnlineReceiveSteps; ++step) {
      const std::string text = terminal::receive_step(s.terminal);
      if (text.empty()) continue;
      received = true;
      capture(s, text);
    }
    if (key.empty() && !received) s.tb.idle();
  }
  end_online_session(s);
}

}  // namespace korvex::app
