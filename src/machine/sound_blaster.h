// The DSP of a Sound Blaster-compatible card, as the sampling driver reaches
// it through its ports, over the device that really plays and records.
//
// Only what the driver uses is there: the reset with its 0xAA answer, direct
// ADC and DAC (0x20, 0x10 + byte) and the speaker switch (0xD1, 0xD3). The
// DSP is never busy and an ADC sample is ready as soon as it is asked for.
// Until a reset has been answered the card stays silent: every port reads
// 0xFF and writes are ignored, as with no card at all. A device that is not
// ready() at the reset does not answer it.
#pragma once

#include <string>

#include "machine/sound.h"

namespace korvex::machine {

class SoundBlaster : public SoundCard {
 public:
  explicit SoundBlaster(SampleDevice& device) : device_(device) {}

  uint8_t in(uint16_t offset) override;
  void out(uint16_t offset, uint8_t value) override;
  void start_ticks(uint16_t divisor) override;
  void stop_ticks() override;
  void wait_tick() override;
  std::string describe() override { return device_.describe(); }

 private:
  void command(uint8_t value);

  SampleDevice& device_;
  bool answered_ = false;    // a reset has been answered
  bool in_reset_ = false;    // 1 written to the reset port, 0 not yet
  bool data_ready_ = false;  // a byte waits at the read-data port
  uint8_t read_data_ = 0xFF;
  bool dac_byte_next_ = false;  // the next write is the sample of a 0x10
  bool ticking_ = false;
};

// The card of an address where none is configured: it never answers.
class NoSoundCard : public SoundCard {
 public:
  uint8_t in(uint16_t) override { return 0xFF; }
  void out(uint16_t, uint8_t) override {}
  void start_ticks(uint16_t) override {}
  void stop_ticks() override {}
  void wait_tick() override {}
  std::string describe() override { return "no sound card"; }
};

class NoSoundCards : public SoundCards {
 public:
  SoundCard& card_at(uint16_t) override { return none_; }

 private:
  NoSoundCard none_;
};

}  // namespace korvex::machine
