// The machine's sound cards: a Sound Blaster-compatible DSP at a base address
// (0x220, ...), reached through its ports, with timer channel 0 as the clock
// that paces its samples.
//
// On a PC the sampling driver programs the 8253 so that its interrupt raises a
// tick flag at the sampling rate, and reads or writes one sample through the
// DSP's direct ADC/DAC commands per tick. Here the tick comes from the card's
// own clock (the host audio device, or real time for WAV files), so that one
// sample per tick holds at the device's pace.
#pragma once

#include <cstdint>
#include <string>

namespace korvex::machine {

// DSP ports, as offsets from the card's base address.
constexpr uint16_t kDspReset = 0x6;
constexpr uint16_t kDspReadData = 0xA;
constexpr uint16_t kDspWrite = 0xC;       // command or data; reading it: bit 7 = busy
constexpr uint16_t kDspReadStatus = 0xE;  // bit 7 = a byte is ready at kDspReadData

// DSP commands.
constexpr uint8_t kDspDirectDac = 0x10;  // followed by the sample byte
constexpr uint8_t kDspDirectAdc = 0x20;  // one input sample, then ready at kDspReadData
constexpr uint8_t kDspSpeakerOn = 0xD1;
constexpr uint8_t kDspSpeakerOff = 0xD3;
constexpr uint8_t kDspResetAnswer = 0xAA;

// The middle of the DAC's and the ADC's 0..255: silence, in and out.
constexpr uint8_t kSilentLevel = 128;

// The input clock of the 8253: a divisor d gives kTimerClockHz / d ticks a second.
constexpr uint32_t kTimerClockHz = 1193182;

// The ticks a second of a timer divisor (0 counts as 65536, as on the 8253).
inline double tick_rate(uint16_t divisor) {
  return double(kTimerClockHz) / double(divisor == 0 ? 65536 : divisor);
}

class SoundCard {
 public:
  virtual ~SoundCard() = default;
  // The card's ports (offset from its base). Where no card answers, every
  // port reads 0xFF, as an empty bus does.
  virtual uint8_t in(uint16_t offset) = 0;
  virtual void out(uint16_t offset, uint8_t value) = 0;

  // Timer channel 0 reprogrammed to the divisor, the tick handler installed:
  // sampling mode on, one tick every divisor / kTimerClockHz seconds.
  virtual void start_ticks(uint16_t divisor) = 0;
  // The PC's own timer setting and handler put back: sampling mode off.
  // Harmless when it is already off.
  virtual void stop_ticks() = 0;
  // Waits for the next tick and clears the tick flag. Returns at once while
  // sampling mode is off.
  virtual void wait_tick() = 0;

  // What is at this address, for the user ("audio: default device",
  // "wav: in.wav -> out.wav", "no sound card").
  virtual std::string describe() = 0;
};

// The cards of the machine by base address. An address with nothing
// configured gives a card that never answers.
class SoundCards {
 public:
  virtual ~SoundCards() = default;
  virtual SoundCard& card_at(uint16_t base) = 0;
};

// What a card's DSP plays into and records from: the host's audio device, a
// pair of WAV files, or a fake in the tests. The DSP model (SoundBlaster)
// turns port accesses into these calls.
//
// Pacing: between start() and stop() the device keeps one tick per
// 1 / tick_rate(divisor) seconds by its own clock. wait_tick() waits for the
// next one; a device may instead hold the next input() or output() back until
// that sample's slot comes. Either way a loop of "tick, sample" runs at one
// sample per tick on average. A loop that stops calling costs the device
// nothing: the output keeps its last level (a DAC holds its value), and input
// that nobody reads is let go.
class SampleDevice {
 public:
  virtual ~SampleDevice() = default;
  // Asked at every DSP reset: whether the device can be used now. A device
  // that cannot (no audio device, a file that cannot be opened) leaves the
  // DSP silent, so the card does not answer the reset.
  virtual bool ready() = 0;
  // Sampling mode on at kTimerClockHz / divisor ticks a second.
  virtual void start(uint16_t divisor) = 0;
  // Sampling mode off. Harmless when not started.
  virtual void stop() = 0;
  // Waits until the next tick is due (see above).
  virtual void wait_tick() = 0;
  // The input (ADC) sample of the current tick, 0..255, 128 for silence.
  virtual uint8_t input() = 0;
  // The output (DAC) level from the current tick on, 0..255 (128 is the
  // middle); held until the next output.
  virtual void output(uint8_t level) = 0;
  // The DSP's speaker switch: off, the output stage is silent.
  virtual void speaker(bool on) = 0;
  virtual std::string describe() = 0;
};

}  // namespace korvex::machine
