// The sound-card sampling driver: a Sound Blaster-compatible card as a
// one-bit voice codec, one sample per tick of its sample clock.
//
// Recording codes input samples into the serial driver's receive ring (also
// the sample buffer); talking sends each coded byte straight to the UART as
// soon as it is made; listening plays the ring out while the line's reader
// thread keeps filling it. None of the loops takes the key that stopped it
// out of the keyboard buffer.
//
// Besides a key, a turn can be told to end when the carrier drops, and a
// listening turn when nothing has arrived for a while (TurnWatch); the driver
// says what ended the last turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drivers/serial_driver.h"
#include "machine/machine.h"

namespace korvex::drivers {

// The keyboard is looked at every this many bytes.
constexpr uint16_t kRecordKeyCheckBytes = 1024;  // 8192 samples
constexpr uint16_t kTalkKeyCheckBytes = 512;     // 4096 samples

// How many times the reset answer is looked for.
constexpr int kResetAnswerTries = 150;

// sound_play_buffer modes: packed one-bit samples, or raw 8-bit samples.
constexpr uint8_t kPackedSamples = 0x80;
constexpr uint8_t kRawSamples = 1;

// What may end a turn besides a key.
struct TurnWatch {
  // End when the line's carrier is lost.
  bool carrier = false;
  // Listening: end once nothing has arrived for this long (0: never).
  int64_t quiet_ms = 0;
};

enum class TurnEnd { Key, CarrierLost, Quiet };

class SamplingDriver {
 public:
  SamplingDriver(machine::Machine& machine, SerialDriver& serial);

  // Resets the DSP at `base` and, when it answers, turns the speaker off and
  // starts the sample clock at kTimerClockHz / divisor: -1. Base 0 (no card)
  // or no answer: 0, and nothing else changed.
  int16_t sound_open(uint16_t base, uint16_t divisor);
  // Resets the DSP at `base`: whether it answers (false for base 0). The
  // sample clock is not started.
  bool card_answers(uint16_t base);
  // Speaker off, sample clock stopped. Nothing to do while sampling is off.
  void sound_close();

  // Codes input into the ring from position 0 until a key is waiting,
  // looking at the keyboard every kRecordKeyCheckBytes bytes; then ring_head
  // = ring_count = the bytes recorded (modulo 16384), ring_tail = 0. What the
  // line receives meanwhile waits at the line (until the ring is played out
  // or sampling ends).
  void sound_record();
  // Plays the ring from ring_tail, waiting for more while it is empty, until
  // a key is waiting once it has run empty (or the watch ends the turn);
  // then empties the ring and leaves sampling mode.
  void sound_listen(uint16_t volume, const TurnWatch& watch = {});
  // Sends coded input to the serial port until a key is waiting, looking at
  // the keyboard every kTalkKeyCheckBytes bytes and at the watched carrier
  // before every byte (once it is gone nothing more is sent).
  void sound_talk(const TurnWatch& watch = {});
  // Plays a buffer: mode kPackedSamples turns each bit into a step of the
  // level, kRawSamples outputs each byte as the level itself.
  void sound_play_buffer(uint16_t volume, const uint8_t* buffer, size_t length, uint8_t mode);
  // The signal tone, raw samples at the volume word's step.
  void play_tone(uint16_t volume);

  bool sampling() const { return card_ != nullptr; }
  // What ended the last sound_listen or sound_talk.
  TurnEnd last_turn_end() const { return last_end_; }

 private:
  void dsp_write(uint8_t byte);
  uint8_t read_sample();
  // Eight input samples, one per tick, coded into a byte.
  uint8_t code_byte(uint8_t& previous);
  void output_sample(uint8_t level);
  bool carrier_lost(const TurnWatch& watch);

  machine::Machine& machine_;
  SerialDriver& serial_;
  machine::SoundCard* card_ = nullptr;  // while sampling mode is on
  TurnEnd last_end_ = TurnEnd::Key;
  const std::vector<uint8_t> tone_;
};

}  // namespace korvex::drivers
