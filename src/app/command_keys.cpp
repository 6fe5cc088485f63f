/*
 * Runs the terminal loop's command keys and puts the user's typing on the serial line.
 * dispatch_command_key switches on the scan code and calls a command defined here, hands over to
 * the session's FeatureHooks, or sends an escape sequence itself. The commands share their state
 * through Session: flags.PortOpen decides whether typed keys and macros go out, and the cursor is
 * kept twice, in screen.CursorPos and in the one set through tb, so code that moves one sets the
 * other too. Typed keys and macros meet in send_echoed, which keeps them in order with answers
 * still going out.
 */
#include "app/command_keys.h"

#include "app/feature_hooks.h"
#include "app/key_events.h"
#include "app/quit_question.h"
#include "app/session.h"
#include "app/session_control.h"
#include "app/setup_dialogs.h"
#include "app/start_directory.h"
#include "modem/hang_up.h"
#include "modem/modem_init.h"
#include "modem/modem_send.h"
#include "ui/key_bar.h"
#include "ui/mouse_input.h"
#include "ui/terminal_output.h"
#include "ui/widgets.h"
#include "utilities/port_opening.h"

namespace korvex::app {

namespace {

constexpr int kMessageRow = 1;
constexpr int kToggleRow = 2;
constexpr int kQuestionRow = 12;
constexpr uint16_t kCursorShape = 0x0507;
constexpr int kAnswerSettleMs = 1000;
constexpr int kLabelWidth = 7;

bool port_open(const Session& s) {
  return s.flags.PortOpen != 0;
}

void open_line(Session& s) {
  utilities::open_port(s.serial, s.flags.PortOpen, uint16_t(s.config.PortBase),
                       uint32_t(s.config.BaudRate), s.config.PortIrq);
}

// What the open port is wired to ("pty /dev/pts/4", where the modem answers
// or why it cannot) on the row, and the cursor at the start of the row
// below it, where the line's text begins.
void show_line(Session& s, int row) {
  ui::show_centered(s.ui, s.serial.line_description(uint16_t(s.config.PortBase)), row);
  // show_centered counts rows from 1 and make_cursor from 0, so the same number means the next row
  // here: row 1 gives make_cursor(1, 0), the start of the second line.
  s.screen.CursorPos = drivers::make_cursor(row, 0);
  s.tb.cursor_set(s.screen.CursorPos);
}

// Shows a state message on its row and puts the cursor back where it was.
void show_keeping_cursor(Session& s, const std::string& text, int row) {
  // The two positions are saved separately because they need not agree, and both before
  // show_centered runs; restoring one from the other could shift where the next text lands.
  const drivers::CursorWord bios = s.tb.cursor_get();
  const drivers::CursorWord pos = s.screen.CursorPos;
  ui::show_centered(s.ui, text, row);
  s.screen.CursorPos = pos;
  s.tb.cursor_set(bios);
  s.machine.video.ring_bell();
}

void send_echoed(Session& s, const std::string& text) {
  // Behind an answer still going out, not between its bytes.
  if (s.answers.empty()) {
    modem::modem_send(s.serial, text);
  } else {
    s.answers.add_unpaced(text);
  }
  // The echo is written at once in either case, so in half duplex queued text can show before its
  // bytes have gone out.
  if (s.flags.HalfDuplex != 0) ui::terminal_print(s.ui, text);
}

void protocol_menu(Session& s) {
  FeatureHooks& f = *s.features;
  s.flags.ProtocolIndex = f.choose_protocol(s, s.flags.ProtocolIndex);
  // For an index outside the table protocol_name returns the present label, so the key bar stays
  // as it is. Longer names are cut to seven characters: "ZMODEM-90" would show as "ZMODEM-".
  s.ui.KeyBarLabels[10] = f.protocol_name(s, s.flags.ProtocolIndex).substr(0, kLabelWidth);
  ui::draw_key_bar(s.ui);
}

void chat(Session& s) {
  s.features->chat_mode(s);
  end_capture(s);
  ui::draw_key_bar(s.ui);
  s.screen.CursorPos = drivers::make_cursor(0, 0);
  s.tb.cursor_set(s.screen.CursorPos);
}

void clear_terminal_window(Session& s) {
  ui::clear_work_area(s.ui);
  s.tb.cursor_set(s.screen.CursorPos);
}

// Leaves by exception, so it must hang up and go back to the start directory before the throw; the
// rest of dispatch_command_key, with its parking of the mouse pointer, is skipped.
void restart(Session& s) {
  hang_up_line(s);
  return_to_start_dir(s.ui, s.derived);
  throw RestartRequested{};
}

}  // namespace

void end_capture(Session& s) {
  // A handle of 0 means no capture file. Zeroing it below lets callers such as chat() call this
  // whether or not a capture is running, and a second call closes nothing.
  if (s.flags.CaptureFile > 0) s.machine.dos.close(s.flags.CaptureFile);
  s.flags.CaptureFile = 0;
  s.flags.CaptureOn = 0;
}

void send_typed_key(Session& s, const std::string& key) {
  if (!port_open(s) || key.empty()) return;
  send_echoed(s, key);
}

void hang_up_line(Session& s) {
  modem::hang_up(s.terminal, s.key_events, {s.flags.AutoAnswer, s.flags.HungUp});
}

void terminal_mode(Session& s) {
  ui::show_centered(s.ui, "Terminal Mode", kMessageRow);
  open_line(s);
  // Asked only while the modem has not been initialised. Answering Esc or N leaves ModemInitDone
  // at 0 here, so the question returns the next time.
  if (s.flags.ModemInitDone == 0) {
    const std::string answer = ui::ask_key(s.ui, "Initialize Mode (Y/N)", kQuestionRow, "\x1bYN");
    if (answer == "Y") modem::modem_init(s.terminal, s.derived.ModemInit, s.flags.ModemInitDone);
  }
  // Wipes the question from the window before the line description goes up; show_line comes after
  // it because it also sets where the following text starts.
  clear_terminal_window(s);
  show_line(s, kMessageRow);
  s.tb.cursor_shape(kCursorShape);
}

void auto_answer(Session& s) {
  clear_terminal_window(s);
  open_line(s);
  // ModemInitDone is not tested first: the auto-answer string differs from the plain one, so it
  // has to be sent even to a modem already initialised.
  modem::modem_init(s.terminal, modem::auto_answer_init_string(s.derived.ModemInit),
                    s.flags.ModemInitDone);
  s.flags.AutoAnswer = -1;
  ui::delay_ms(s.ui, kAnswerSettleMs);
  // Cleared a second time after the one-second wait, so that anything shown meanwhile does not
  // stay under the two state rows.
  clear_terminal_window(s);
  ui::show_centered(s.ui, "Auto Answer Mode - F4 To Cancel.", kMessageRow);
  show_line(s, kToggleRow);
  s.tb.cursor_shape(kCursorShape);
}

void toggle_duplex(Session& s) {
  // On is stored as -1 and off as 0; readers test against 0, not for 1.
  s.flags.HalfDuplex = s.flags.HalfDuplex != 0 ? 0 : -1;
  show_keeping_cursor(s, s.flags.HalfDuplex != 0 ? "Half-Duplex" : "Full-Duplex", kToggleRow);
}

void toggle_high_bit(Session& s) {
  uint8_t& mask = s.terminal_state.HighBitMask;
  // Flips between 127 (0x7F, top bit masked off) and 255 (0x7F ^ 0x80 = 0xFF, all eight bits
  // kept), so the comparison with 127 below tells which state was just entered.
  mask ^= 0x80;
  show_keeping_cursor(s, mask == 127 ? "High bit disabled." : "High bit NOT disabled", kToggleRow);
}

void send_macro(Session& s, int number) {
  // The number indexes MacroStrings directly, with no shift to 0, so the range test must come
  // before the lookup.
  if (!port_open(s) || number < 1 || number > 10) return;
  const std::string& macro = s.flags.MacroStrings[size_t(number)];
  if (macro.empty()) return;
  send_echoed(s, macro);
}

void dispatch_command_key(Session& s, uint8_t code) {
  FeatureHooks& f = *s.features;
  // Read once, before any command runs. terminal_mode and auto_answer open the port, but their
  // cases end straight after, so the old value is not used again.
  const bool open = port_open(s);
  switch (code) {
    case scan::kF1:
    case scan::kAltH:
      run_help(s);
      break;
    case scan::kF2:
    case scan::kAltF:
      protocol_menu(s);
      break;
    case scan::kF3:
      restart(s);
      break;
    case scan::kF4:
    case scan::kAltQ:
      hang_up_line(s);
      break;
    case scan::kF6:
    case scan::kAltD:
      // The test is the other way round from the sending keys: the directory opens only while the
      // port is closed.
      if (!open) f.phone_directory(s);
      break;
    case scan::kF7:
      dos_shell(s);
      break;
    case scan::kF8:
      auto_answer(s);
      break;
    case scan::kF10:
    case scan::kAltX:
      quit_question(s);
      break;
    case scan::kShiftF2:
      clear_terminal_window(s);
      break;
    case scan::kAltEquals:
      terminal_mode(s);
      break;
    // The arrows, Alt-P and the macros are only sent over an open port: with
    // none there is nothing to wait for.
    case scan::kUp:
      if (open) modem::modem_send_slow(s.ui, s.serial, "\x1b[A");
      break;
    case scan::kDown:
      if (open) modem::modem_send_slow(s.ui, s.serial, "\x1b[B");
      break;
    case scan::kRight:
      if (open) modem::modem_send_slow(s.ui, s.serial, "\x1b[C");
      break;
    case scan::kLeft:
      if (open) modem::modem_send_slow(s.ui, s.serial, "\x1b[D");
      break;
    // The editing keys as an ANSI-BBS terminal sends them: Home and End
    // (which boards read as "to the start" and "to the end of the line")
    // and Insert paced like the arrows, Delete the DEL character, unpaced
    // like a typed key.
    case scan::kHome:
      if (open) modem::modem_send_slow(s.ui, s.serial, "\x1b[H");
      break;
    case scan::kEnd:
      if (open) modem::modem_send_slow(s.ui, s.serial, "\x1b[K");
      break;
    case scan::kIns:
      if (open) modem::modem_send_slow(s.ui, s.serial, "\x1b[@");
      break;
    case scan::kDel:
      if (open) modem::modem_send(s.serial, "\x7f");
      break;
    case scan::kAltP:
      if (open) modem::modem_send_slow(s.ui, s.serial, f.entry_password(s) + '\r');
      break;
    case scan::kAltB:
      if (open) modem::send_break(s.ui, s.serial);
      break;
    case scan::kAltW:
      if (open) chat(s);
      break;
    case scan::kAltL:
      f.capture_toggle(s);
      break;
    case scan::kPgUp:
      if (open) f.upload(s);
      break;
    case scan::kPgDn:
      if (open) f.download(s);
      break;
    case scan::kAltY:
      toggle_duplex(s);
      break;
    case scan::kAltI:
      toggle_high_bit(s);
      break;
    case scan::kAltV:
      if (open) f.voice_request_or_end(s);
      break;
    case scan::kAltT:
      // Depends on a voice session being on, not on the port flag.
      if (s.flags.VoiceMode != 0) f.voice_talk_turn(s);
      break;
    case scan::kAltR:
      f.record_test(s);
      break;
    case scan::kAltU:
      change_sampling_rate(s);
      break;
    case scan::kAltS:
      f.choose_secure_key(s);
      f.secure_request(s);
      break;
    default:
      // Alt-1 to Alt-0 have consecutive codes, so subtracting 0x77 gives the macro number: 0x78
      // becomes 1 and 0x81 becomes 10.
      if (code >= scan::kAlt1 && code <= scan::kAlt0) send_macro(s, code - 0x77);
      break;
  }
  ui::move_pointer_to(s.ui, 25, 5);
}

}  // namespace korvex::app
