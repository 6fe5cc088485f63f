/*
 * Alternates a look at the receive history with one step of reception until the text or the
 * deadline comes.
 */
#include "modem/wait_for_text.h"

#include "terminal/receive_step.h"
#include "ui/key_input.h"

namespace korvex::modem {

void wait_for_text(terminal::TerminalContext& t, std::string_view text, int seconds) {
  if (text.empty()) return;
  drivers::Toolbox& tb = t.ui.tb;
  const int64_t deadline = tb.monotonic_tenths() + int64_t(seconds) * 10;
  for (;;) {
    const int64_t now = tb.monotonic_tenths();
    if (t.state.ReceiveHistory.ends_with(text)) return;
    if (now > deadline) return;
    const bool waiting = t.serial.comm_bytes_waiting() > 0;
    terminal::receive_step(t);
    ui::serve_waiting_key_events(t.ui);
    // Data found waiting means another turn without idling; the +1 matches the strict test against
    // the deadline.
    if (!waiting) tb.idle_until_tenths(deadline + 1);
  }
}

}  // namespace korvex::modem
