/*
 * Takes the modem back to command mode with paced text, ends the call, then lowers the control
 * lines and closes the port. Help and quit key events go off on entry and come back on along both
 * ways out. The waits give no result, so a silent modem only delays the close.
 */
#include "modem/hang_up.h"

#include "modem/modem_send.h"
#include "modem/wait_for_text.h"
#include "ui/key_bar.h"
#include "ui/mouse_input.h"
#include "ui/widgets.h"

namespace korvex::modem {

namespace {
constexpr int kStatusRow = 25;
constexpr int kGuardMs = 1000;
constexpr int kAnswerSeconds = 4;
}  // namespace

void hang_up(terminal::TerminalContext& t, KeyEvents& events, HangUpFlags flags) {
  ui::UiContext& ui = t.ui;
  ui::ScreenState& s = ui.screen;
  events.enable_help_and_quit(false);
  const drivers::CursorWord cursor = ui.tb.cursor_get();
  auto restore_cursor = [&] {
    s.CursorPos = cursor;
    ui.tb.cursor_set(cursor);
  };
  flags.HungUp = -1;
  if (ui.PortOpen == 0) {
    events.enable_help_and_quit(true);
    return;
  }
  s.TextAttr |= 0x80;
  ui::show_centered(ui, "Hanging up the telephone....", kStatusRow);
  s.TextAttr = s.NormalAttr;
  restore_cursor();
  t.serial.comm_set_carrier_watch(0);

  modem_send_slow(ui, t.serial, "+++");
  // The modem takes "+++" as an escape only when silence follows, so the next command must not
  // come sooner.
  ui::delay_ms(ui, kGuardMs);
  modem_send_slow(ui, t.serial, "ATH0\r");
  restore_cursor();
  wait_for_text(t, "ATH0\r", kAnswerSeconds);
  wait_for_text(t, "OK", kAnswerSeconds);
  // AutoAnswer is a reference, so clearing it below changes the caller's flag although the struct
  // is passed by value.
  if (flags.AutoAnswer == -1) {
    modem_send_slow(ui, t.serial, "ATS0=0\r");
    wait_for_text(t, "ATS0=0\r", kAnswerSeconds);
    wait_for_text(t, "OK", kAnswerSeconds);
    flags.AutoAnswer = 0;
  }

  t.serial.comm_set_rts(0);
  t.serial.comm_set_dtr(0);
  t.serial.comm_close();
  t.serial.comm_flush();
  ui.PortOpen = 0;

  t.state.ReceiveHistory.reset();
  ui::draw_key_bar(ui);
  events.enable_help_and_quit(true);
}

}  // namespace korvex::modem
