// A sound card for tests: its input samples come from a list, the levels it
// outputs go to a list, and every tick moves the virtual clock on by exactly
// its share of a second (tick n falls at n * divisor / 1193182 s after the
// start, rounded down to the millisecond, so no error builds up).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "machine/sound.h"
#include "machine/sound_blaster.h"

namespace korvex::fakes {

// Thrown when a sampling loop runs past the tick limit with nothing left to
// stop it, so that a test fails instead of running for ever.
struct FakeSoundRunaway : std::runtime_error {
  FakeSoundRunaway() : std::runtime_error("a sampling loop ran past the fake card's tick limit") {}
};

class FakeSampleDevice : public machine::SampleDevice {
 public:
  explicit FakeSampleDevice(VirtualClock& clock) : clock_(clock) {}

  bool ready() override { return present; }
  void start(uint16_t divisor) override;
  void stop() override;
  void wait_tick() override;
  uint8_t input() override;
  void output(uint8_t level) override { outputs.push_back(level); }
  void speaker(bool on) override { speaker_changes.push_back(on); }
  std::string describe() override { return "fake sound card"; }

  // Set by the test.
  bool present = true;
  std::vector<uint8_t> inputs;  // then silence (128)
  // Called at every tick with the tick's number since the last start (from
  // 1), after the clock moved: a test injects line bytes or keys here.
  std::function<void(int64_t tick)> on_tick;
  int64_t tick_limit = 20'000'000;

  // Recorded.
  size_t next_input = 0;
  std::vector<uint8_t> outputs;
  std::vector<bool> speaker_changes;
  std::vector<uint16_t> starts;  // the divisor of every start
  int stops = 0;
  bool running = false;
  int64_t ticks = 0;  // since the last start
  int64_t total_ticks = 0;

 private:
  VirtualClock& clock_;
  int64_t start_ms_ = 0;
  int64_t last_ms_ = 0;
};

// One fake card at 0x220; every other address has none.
class FakeSoundCards : public machine::SoundCards {
 public:
  static constexpr uint16_t kBase = 0x220;
  explicit FakeSoundCards(FakeSampleDevice& device) : card_(device) {}
  machine::SoundCard& card_at(uint16_t base) override {
    return base == kBase ? static_cast<machine::SoundCard&>(card_) : none_;
  }

 private:
  machine::SoundBlaster card_;
  machine::NoSoundCard none_;
};

}  // namespace korvex::fakes
