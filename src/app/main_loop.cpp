#include "app/main_loop.h"

#include <algorithm>

#include "app/command_keys.h"
#include "app/feature_hooks.h"
#include "app/key_events.h"
#include "app/session.h"
#include "terminal/read_key.h"
#include "terminal/receive_parser.h"
#include "terminal/receive_step.h"
#include "ui/key_bar.h"
#include "ui/mouse_input.h"
#include "ui/seed_pool.h"
#include "ui/widgets.h"

namespace korvex::app {

namespace {

// The longest a pass feeds received bytes before it looks at the keyboard
// again and lets the screen be drawn: less than a frame.
constexpr int64_t kReceiveSliceMs = 8;
constexpr int kSecureRequestDelayMs = 1000;
constexpr uint8_t kBright = 0x08;

// An extended key has NUL as its first byte and the code that handle_key dispatches as its second;
// a lone NUL counts as an ordinary key.
bool is_extended(const std::string& key) {
  return key.size() >= 2 && key[0] == '\0';
}

void announce_secure_request(Session& s) {
  ui::delay_ms(s.ui, kSecureRequestDelayMs);
  const drivers::CursorWord bios = s.tb.cursor_get();
  // Toggling the bright bit twice restores the colour, for example 7 to 15 and back to 7.
  s.screen.TextAttr ^= kBright;
  ui::show_centered(s.ui, "Request For Secure Voice Mode Sent!", 1);
  s.screen.TextAttr ^= kBright;
  s.tb.cursor_set(bios);
  s.features->secure_request(s);
}

bool capturing(const Session& s) {
  return s.flags.CaptureOn != 0 && s.flags.CaptureFile > 0;
}

void capture_text(Session& s, const std::string& text) {
  if (s.machine.dos.write(s.flags.CaptureFile, text)) return;
  // The write's error has been shown; a file that takes no more (a full
  // disk) ends the capture rather than fail again with every byte.
  end_capture(s);
  ui::draw_key_bar(s.ui);
}

// One look at the line: the answers due go out, the bytes waiting are fed
// to the receive parser (for a slice at most) and what they ask for is
// carried out; in an online session what was received goes to the capture
// file while capture is on. True when anything was received.
bool receive_pass(Session& s, bool online) {
  machine::Clock& clock = s.machine.clock;
  s.answers.send_due(s.serial, clock.monotonic_ms());
  const int64_t until = clock.monotonic_ms() + kReceiveSliceMs;
  bool took = false;
  std::string texts;
  for (;;) {
    const bool capture = online && capturing(s);
    texts.clear();
    const terminal::ReceivedBatch batch =
        terminal::receive_waiting(s.terminal, until, capture ? &texts : nullptr);
    if (capture && !texts.empty()) capture_text(s, texts);
    took = took || batch.took;
    const terminal::ReceiveRequest& request = batch.request;
    if (request.kind == terminal::ReceiveRequest::Kind::None) break;
    if (request.kind == terminal::ReceiveRequest::Kind::Answer) {
      s.answers.add_paced(request.answer);
      s.answers.send_due(s.serial, clock.monotonic_ms());
    } else {
      terminal::carry_out(s.terminal, request);
    }
    if (clock.monotonic_ms() >= until) break;
  }
  return took;
}

// A pass that found nothing to do sleeps until something can have changed,
// and no longer than until an unfinished sequence is to be given up or the
// next byte of an answer is due.
void sleep_pass(Session& s) {
  int64_t until = machine::HostPort::kNoDeadline;
  if (auto due = terminal::gathering_deadline_ms(s.terminal_state)) until = std::min(until, *due);
  if (auto due = s.answers.due_ms()) until = std::min(until, *due);
  if (until == machine::HostPort::kNoDeadline) {
    s.tb.idle();
  } else {
    s.tb.idle_until_ms(until);
  }
}

// Text must not come between the bytes of an answer: a command sends what
// is left of it first.
void finish_answers(Session& s) {
  if (!s.answers.empty()) s.answers.finish(s.ui, s.serial);
}

void end_online_session(Session& s) {
  s.machine.dos.close_all();
  s.flags.CaptureFile = 0;
  s.answers.clear();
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
    finish_answers(s);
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
    busy = receive_pass(s, false) || busy;
  } else {
    s.answers.clear();
    // A sequence left when the port closed still ends on time.
    busy = terminal::give_up_if_due(s.terminal, s.tb.monotonic_tenths()) || busy;
  }
  if (s.flags.DialPending > 0 && s.flags.OnlineSession == 0) {
    busy = true;
    finish_answers(s);
    s.machine.video.ring_bell();
    s.features->dialling_pass(s);
  }
  if (s.flags.OnlineSession != 0) {
    busy = true;
    online_loop(s);
  }
  if (!busy) sleep_pass(s);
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
    const bool received = receive_pass(s, true);
    if (key.empty() && !received) sleep_pass(s);
  }
  end_online_session(s);
}

}  // namespace korvex::app
