// receive_waiting: the ring fed to the parser in blocks.
#include <algorithm>

#include "terminal/download_start.h"
#include "terminal/receive_parser.h"
#include "terminal/receive_step.h"

namespace korvex::terminal {

namespace {
// The most fed between two looks at the clock.
constexpr size_t kBlock = 4096;

// A feed stopped at a request: the byte that made it was the last taken.
ReceivedBatch& asked(TerminalContext& t, ReceivedBatch& batch) {
  if (batch.request.kind == ReceiveRequest::Kind::Download) {
    batch.request.behind_download = last_byte_behind_download(t);
  }
  return batch;
}

}  // namespace

ReceivedBatch receive_waiting(TerminalContext& t, int64_t until_ms, std::string* texts) {
  ReceivedBatch batch;
  TerminalState& st = t.state;
  drivers::SerialDriver& serial = t.serial;
  machine::Clock& clock = t.ui.machine().clock;
  for (;;) {
    const int64_t now_ms = clock.monotonic_ms();
    const int64_t now = now_ms / 100;
    const std::span<const uint8_t> waiting = serial.comm_peek_waiting();
    if (!waiting.empty()) {
      const std::span<const uint8_t> block = waiting.first(std::min(waiting.size(), kBlock));
      serial.comm_take(receive_feed(t, block, now, batch.request, texts));
      batch.took = true;
      if (batch.request.kind != ReceiveRequest::Kind::None) return asked(t, batch);
      if (now_ms >= until_ms) return batch;
      continue;
    }
    if (give_up_if_due(t, now, texts)) batch.took = true;
    if (gathering(st)) return batch;
    // The ring was empty a moment ago; a byte that came since is fed too.
    const int16_t v = serial.comm_read_byte();
    if (v == drivers::kNothingWaiting) return batch;
    batch.took = true;
    if (v == drivers::kCarrierLost) {
      st.ReceiveHistory.append(kCarrierLostText);
      if (texts != nullptr) texts->append(kCarrierLostText);
      return batch;
    }
    const uint8_t byte = uint8_t(v);
    receive_feed(t, {&byte, 1}, now, batch.request, texts);
    if (batch.request.kind != ReceiveRequest::Kind::None) return asked(t, batch);
  }
}

}  // namespace korvex::terminal
