#include "terminal/receive_step.h"

#include "modem/modem_send.h"
#include "terminal/download_start.h"
#include "terminal/receive_parser.h"

namespace korvex::terminal {

std::string receive_step(TerminalContext& t) {
  TerminalState& st = t.state;
  drivers::Toolbox& tb = t.ui.tb;
  std::string text;
  ReceiveRequest request;
  if (!gathering(st)) {
    request.behind_download = next_byte_behind_download(t);
    const int16_t v = t.serial.comm_read_byte();
    if (v == drivers::kCarrierLost) {
      st.ReceiveHistory.append(kCarrierLostText);
      return kCarrierLostText;
    }
    if (v == drivers::kNothingWaiting) return {};
    const uint8_t byte = uint8_t(v);
    receive_feed(t, {&byte, 1}, tb.monotonic_tenths(), request, &text);
  }
  // The rest of a sequence is awaited byte by byte until it ends or its time
  // runs out; a carrier loss cannot be read meanwhile, as only waiting bytes
  // are taken.
  while (gathering(st)) {
    const int64_t now = tb.monotonic_tenths();
    if (gathering_takes_byte(st, now) && t.serial.comm_bytes_waiting() > 0) {
      const uint8_t byte = uint8_t(t.serial.comm_read_byte());
      receive_feed(t, {&byte, 1}, now, request, &text);
      continue;
    }
    if (give_up_if_due(t, now, &text)) break;
    tb.idle_until_tenths(st.gathering.deadline_tenths + 1);
  }
  if (request.kind == ReceiveRequest::Kind::Answer) {
    modem::modem_send_slow(t.ui, t.serial, request.answer);
  } else {
    carry_out(t, request);
  }
  return text;
}

}  // namespace korvex::terminal
