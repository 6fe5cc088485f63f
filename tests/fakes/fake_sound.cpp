/*
 * Runs a sampling loop in virtual time: start() fixes the origin, and each wait_tick() while
 * running moves the shared clock on before it calls the test's hook.
 */
#include "fakes/fake_sound.h"

namespace korvex::fakes {

void FakeSampleDevice::start(uint16_t divisor) {
  starts.push_back(divisor);
  running = true;
  ticks = 0;
  start_ms_ = last_ms_ = clock_.monotonic_ms();
}

void FakeSampleDevice::stop() {
  ++stops;
  running = false;
}

void FakeSampleDevice::wait_tick() {
  if (!running) return;
  if (total_ticks >= tick_limit) throw FakeSoundRunaway();
  ++ticks;
  ++total_ticks;
  // Divisor 0 counts as 65536, so tick 1 then falls at 54 ms.
  const int64_t period = starts.back() == 0 ? 65536 : starts.back();
  const int64_t due_ms = start_ms_ + ticks * period * 1000 / int64_t(machine::kTimerClockHz);
  if (due_ms > last_ms_) {
    clock_.advance(due_ms - last_ms_);
    last_ms_ = due_ms;
  }
  if (on_tick) on_tick(ticks);
}

uint8_t FakeSampleDevice::input() {
  if (next_input < inputs.size()) return inputs[next_input++];
  return 128;
}

}  // namespace korvex::fakes
