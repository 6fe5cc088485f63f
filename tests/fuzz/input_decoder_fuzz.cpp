// The decoder of what the user's terminal sends for keys and the mouse. The
// input's first byte sets the time between the bytes (0-49 ms, around the
// wait for the rest of an escape sequence); the rest are the bytes. Beyond
// not crashing:
// - no more events than bytes, every key word nonzero, every mouse event
//   at a cell (0 or more) with only the three buttons;
// - while something is held, its deadline is the wait after the last byte:
//   a tick before it changes nothing, a tick at it ends the hold;
// - whatever came before, after a pause an arrow key and a typed letter are
//   decoded as exactly those two keys.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/terminal/input_decoder.h"
#include "host/terminal/pc_keys.h"

namespace {

using korvex::host::InputDecoder;
using korvex::host::InputEvent;
namespace pc_keys = korvex::host::pc_keys;

void check_events(const std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::Key) {
      FUZZ_CHECK(e.key != 0);
    } else {
      FUZZ_CHECK(e.column >= 0 && e.row >= 0);
      FUZZ_CHECK((e.buttons & ~7) == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int64_t gap_ms = data[0] % 50;
  InputDecoder decoder;
  int64_t now = 0;
  size_t produced = 0;
  for (size_t i = 1; i < size; ++i) {
    decoder.feed(data[i], now);
    const std::vector<InputEvent> events = decoder.take_events();
    check_events(events);
    produced += events.size();
    FUZZ_CHECK(produced <= i);
    if (i + 1 < size) now += gap_ms;
  }

  if (const std::optional<int64_t> deadline = decoder.deadline_ms()) {
    FUZZ_CHECK(*deadline == now + InputDecoder::kEscapeDelayMs);
    decoder.tick(*deadline - 1);
    FUZZ_CHECK(decoder.take_events().empty());
    FUZZ_CHECK(decoder.deadline_ms() == deadline);
    decoder.tick(*deadline);
    FUZZ_CHECK(!decoder.deadline_ms());
    const std::vector<InputEvent> events = decoder.take_events();
    check_events(events);
    FUZZ_CHECK(events.size() <= 1);
    produced += events.size();
    FUZZ_CHECK(produced <= size);
  } else {
    decoder.tick(now + 1000);
    FUZZ_CHECK(decoder.take_events().empty());
  }

  // Later than any unfinished paste waits.
  now += InputDecoder::kPasteQuietMs + 1000;
  decoder.feed("\x1b[Ax", now);
  FUZZ_CHECK(decoder.take_events() ==
             (std::vector<InputEvent>{InputEvent::key_word(pc_keys::edit(pc_keys::Edit::Up, {})),
                                      InputEvent::key_word(pc_keys::typed('x'))}));
  FUZZ_CHECK(!decoder.deadline_ms());
  return 0;
}
