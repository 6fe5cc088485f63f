#include "chat/chat_mode.h"

#include <vector>

#include "chat/chat_screen.h"
#include "modem/modem_send.h"
#include "modem/wait_for_text.h"
#include "terminal/read_key.h"
#include "terminal/receive_step.h"
#include "ui/mouse_input.h"
#include "ui/screen_save.h"
#include "ui/widgets.h"

namespace korvex::chat {

namespace {

constexpr uint16_t kCursorShown = 0x0507;
constexpr uint16_t kCursorHidden = 0x1000;
constexpr int kEchoWaitSeconds = 1;
constexpr int kCaptureNameWidth = 40;
constexpr const char* kLeaveText = "/ECHO";

// BIOS scan codes of the keys chat answers.
constexpr uint8_t kF1 = 0x3B, kAltH = 0x23, kAltS = 0x1F, kAltB = 0x30, kAltC = 0x2E, kAltW = 0x11,
                  kAlt1 = 0x78, kAlt0 = 0x81;
constexpr char kBackspace = 8, kEnter = 13, kCtrlS = 19;

const std::string kCaptureNameChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789:\\-!.=&_$@%^()=|";

void send(ChatContext& c, const std::string& text) {
  modem::modem_send_slow(c.t.ui, c.t.serial, text);
}

void show_you_cursor(ChatContext& c, const ChatState& st) {
  c.t.ui.tb.cursor_set(drivers::make_cursor(st.you_row - 1, st.you_column - 1));
  c.t.ui.tb.cursor_shape(kCursorShown);
}

// What was typed so far goes out in front of the macro in one send. A CR is added when the macro
// holds none, so "hi" leaves as "hi" and a CR, while a macro with its own CR goes as it stands.
void send_macro(ChatContext& c, ChatState& st, int number) {
  const std::string& macro = c.macros[size_t(number)];
  if (!macro.empty()) {
    send(c, st.pending + macro + (macro.find('\r') == std::string::npos ? "\r" : ""));
    st.pending.clear();
  }
  blank_you_area(c, st);
}

// The viewer and the shell take the whole screen: the working area is rows
// 1-24 while they run, so that they save and restore all of chat's rows.
void open_full_screen(ChatContext& c, ChatState& st, const std::function<void()>& screen) {
  ui::ScreenState& s = c.t.ui.screen;
  const int rows = s.TerminalRows;
  const int top = s.ScrollTop;
  s.TerminalRows = 24;
  s.ScrollTop = 0;
  if (screen) screen();
  s.TerminalRows = rows;
  s.ScrollTop = top;
  draw_status_row(c, st);
}

void end_capture(ChatContext& c, ChatState& st) {
  st.capture_label = kCaptureEndedLabel;
  c.t.ui.machine().dos.close(st.capture);
  st.capture = 0;
  draw_status_row(c, st);
}

void toggle_capture(ChatContext& c, ChatState& st) {
  if (st.capture != 0) {
    end_capture(c, st);
    return;
  }
  ui::UiContext& ui = c.t.ui;
  const uint8_t saved_attr = ui.screen.TextAttr;
  const drivers::CursorWord saved_cursor = ui.screen.CursorPos;
  ui::SavedScreen saved = ui::save_screen(ui);
  std::vector<std::string> lines = {"", "ENTER APPEND CAPTURE FILE NAME AND PATH", ""};
  std::string name;
  ui::prompt_for_text(ui, lines, kCaptureNameWidth, kCaptureNameChars, false, name);
  if (!name.empty() && ui::probe_file(ui, name) != -1) {
    st.capture = ui.machine().dos.open(name, machine::FileMode::Append);
    if (st.capture != 0) st.capture_label = kCapturingLabel + name;
  }
  ui::restore_screen(ui, saved);
  ui.screen.CursorPos = saved_cursor;
  ui.screen.TextAttr = saved_attr;
  draw_status_row(c, st);
}

void handle_extended(ChatContext& c, ChatState& st, uint8_t code) {
  // The ten codes run without a gap: Alt-1 gives 0x78 - 0x78 + 1 = 1 and Alt-0 gives 0x81 - 0x78 +
  // 1 = 10.
  if (code >= kAlt1 && code <= kAlt0) {
    send_macro(c, st, code - kAlt1 + 1);
    return;
  }
  switch (code) {
    case kAltW:
      st.leave = true;
      break;
    case kAltH:
    case kF1:
      open_full_screen(c, st, c.view_document);
      break;
    case kAltS:
      open_full_screen(c, st, c.dos_shell);
      break;
    case kAltB:
      play_back(c, st);
      break;
    case kAltC:
      toggle_capture(c, st);
      break;
    default:
      return;
  }
  // What was opened may have shown the mouse pointer; chat keeps it hidden.
  ui::hide_pointer(c.t.ui);
}

void handle_key(ChatContext& c, ChatState& st, const std::string& key) {
  if (key.size() >= 2 && key[0] == '\0') {
    handle_extended(c, st, uint8_t(key[1]));
    return;
  }
  const char ch = key[0];
  if (ch == kCtrlS) return;
  if (ch == kBackspace) {
    backspace(c, st);
  } else if (ch == kEnter) {
    send(c, st.pending + '\r');
    st.pending.clear();
    blank_you_area(c, st);
  } else {
    type_character(c, st, ch);
  }
}

void enter(ChatContext& c, ChatState& st) {
  ui::UiContext& ui = c.t.ui;
  ui::ScreenState& s = ui.screen;
  c.help_event = false;
  ui::clear_work_area(ui);
  ui::hide_pointer(ui);
  s.TextAttr = s.ReverseAttr;
  draw_divider(c);
  s.TextAttr = s.NormalAttr;
  st.start_time = ui.tb.clock_text();
  draw_help_box(c);
  draw_status_row(c, st);
  // Shrunk only now: the clear above works on the area in force, and from here received text must
  // stay in rows 1-20.
  s.TerminalRows = kThemRows;
  s.CursorPos = drivers::make_cursor(0, 0);
}

void leave(ChatContext& c, ChatState& st) {
  ui::UiContext& ui = c.t.ui;
  ui::ScreenState& s = ui.screen;
  if (st.capture != 0) ui.machine().dos.close(st.capture);
  st.capture = 0;
  s.TextAttr = s.NormalAttr;
  // The full area is set before the clear, which would otherwise miss the divider and the typing
  // rows.
  s.TerminalRows = 24;
  s.ScrollTop = 0;
  ui::clear_work_area(ui);
  ui.tb.cursor_shape(kCursorShown);
  s.CursorPos = drivers::make_cursor(0, 0);
  ui.tb.cursor_set(s.CursorPos);
  send(c, std::string(kLeaveText) + '\r');
  // Waits at most one second for the text to come back, so leaving also works when the far side
  // does not echo.
  modem::wait_for_text(c.t, kLeaveText, kEchoWaitSeconds);
  ui::show_pointer(ui);
  c.help_event = true;
}

// The far side may move the scroll region or the cursor below the THEM
// window (ESC [ r, ESC [ H); chat keeps both inside it.
void keep_them_window(ui::ScreenState& s) {
  if (s.TerminalRows > kThemRows) s.TerminalRows = kThemRows;
  if (s.ScrollTop > kThemRows - 1) s.ScrollTop = kThemRows - 1;
  if (drivers::cursor_word_row(s.CursorPos) > kThemRows - 1)
    s.CursorPos = drivers::make_cursor(kThemRows - 1, drivers::cursor_word_column(s.CursorPos));
}

// The monotonic millisecond at which the clock shows its next second.
int64_t next_second_ms(machine::Clock& clock) {
  // At 37 hundredths the next second is (100 - 37) * 10 = 630 ms away; at 0 hundredths the wait is
  // a full 1000 ms.
  return clock.monotonic_ms() + (100 - clock.local_time().hundredths) * 10;
}

}  // namespace

void chat_mode(ChatContext& c) {
  ui::UiContext& ui = c.t.ui;
  ChatState st;
  enter(c, st);
  while (!st.leave) {
    show_you_cursor(c, st);
    const std::string key = terminal::read_key(ui);
    if (!key.empty()) handle_key(c, st, key);
    ui.tb.cursor_shape(kCursorHidden);
    const std::string now = ui.tb.clock_text();
    if (now != st.shown_time) {
      put_text(c, kStatusRow, kClockColumn, now, kStatusAttr);
      st.shown_time = now;
    }
    const bool waiting = c.t.serial.comm_bytes_waiting() > 0;
    const std::string received = terminal::receive_step(c.t);
    keep_them_window(ui.screen);
    if (st.capture != 0 && !received.empty() && received != terminal::kCarrierLostText &&
        !ui.machine().dos.write(st.capture, received)) {
      // The error has been shown once; a file that takes no more ends the
      // capture.
      end_capture(c, st);
    }
    if (key.empty() && !waiting && !st.leave) {
      // Asleep with the cursor where the next character goes.
      show_you_cursor(c, st);
      ui.tb.idle_until_ms(next_second_ms(ui.machine().clock));
    }
  }
  leave(c, st);
}

}  // namespace korvex::chat
