/*
 * The state left by one automatic download decides whether a later start pattern may run the next.
 */
#include "terminal/download_start.h"

#include "ui/screen_save.h"

namespace korvex::terminal {

bool next_byte_behind_download(TerminalContext& t) {
  return t.serial.ring().next_before(t.state.DownloadStart.WaitingAtEnd);
}

bool last_byte_behind_download(TerminalContext& t) {
  return t.serial.ring().last_before(t.state.DownloadStart.WaitingAtEnd);
}

void start_download(TerminalContext& t, bool behind) {
  DownloadStartGuard& guard = t.state.DownloadStart;
  drivers::Toolbox& tb = t.ui.tb;
  // This return and the next leave the guard untouched, so ignored patterns do not prolong the
  // hold-off.
  if (behind) return;
  if (guard.HoldOff && tb.monotonic_tenths() < guard.HoldOffUntil) return;
  ui::SavedScreen saved = ui::save_screen(t.ui);
  const bool succeeded = t.transfer.run_transfer_driver();
  ui::restore_screen(t.ui, saved);
  t.transfer.show_outcome();
  // Marked only after the outcome has been shown, so bytes that arrived up to then count as
  // waiting; the hold-off also starts here.
  guard.WaitingAtEnd = t.serial.ring().mark_waiting();
  guard.HoldOff = !succeeded;
  guard.HoldOffUntil = tb.monotonic_tenths() + kDownloadHoldOffTenths;
}

}  // namespace korvex::terminal
