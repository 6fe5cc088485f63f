#include "drivers/sampling_driver.h"

#include "drivers/voice_codec.h"

namespace korvex::drivers {

using machine::kDspReadData;
using machine::kDspReadStatus;
using machine::kDspReset;
using machine::kDspWrite;

namespace {
constexpr uint8_t kBit7 = 0x80;
}  // namespace

SamplingDriver::SamplingDriver(machine::Machine& machine, SerialDriver& serial)
    : machine_(machine), serial_(serial), tone_(signal_tone()) {}

void SamplingDriver::dsp_write(uint8_t byte) {
  // Bit 7 set means the DSP is still busy, so a command and its argument each wait separately.
  while (card_->in(kDspWrite)&kBit7) {
  }
  card_->out(kDspWrite, byte);
}

uint8_t SamplingDriver::read_sample() {
  dsp_write(machine::kDspDirectAdc);
  // Here bit 7 has the opposite sense: set means a sample is ready.
  while (!(card_->in(kDspReadStatus)&kBit7)) {
  }
  return card_->in(kDspReadData);
}

void SamplingDriver::output_sample(uint8_t level) {
  dsp_write(machine::kDspDirectDac);
  dsp_write(level);
}

uint8_t SamplingDriver::code_byte(uint8_t& previous) {
  uint8_t byte = 0;
  // The first sample lands in the top bit: two rises, then six samples without one, give 0xC0. The
  // caller keeps previous, so the next byte compares against this one's last sample.
  for (uint8_t mask = kBit7; mask != 0; mask >>= 1) {
    card_->wait_tick();
    const uint8_t sample = read_sample();
    if (sample_rose(sample, previous)) byte |= mask;
    previous = sample;
  }
  return byte;
}

bool SamplingDriver::card_answers(uint16_t base) {
  if (base == 0) return false;
  machine::SoundCard& card = machine_.sound.card_at(base);
  card.in(kDspReadStatus);
  card.out(kDspReset, 1);
  for (int i = 0; i < 4; ++i) card.in(kDspReset);
  card.out(kDspReset, 0);
  bool answered = false;
  for (int i = 0; i < kResetAnswerTries && !answered; ++i) {
    if (card.in(kDspReadStatus)&kBit7) answered = card.in(kDspReadData) == machine::kDspResetAnswer;
  }
  return answered;
}

int16_t SamplingDriver::sound_open(uint16_t base, uint16_t divisor) {
  if (!card_answers(base)) return 0;
  machine::SoundCard& card = machine_.sound.card_at(base);
  if (card_ != nullptr && card_ != &card) sound_close();
  card_ = &card;
  dsp_write(machine::kDspSpeakerOff);
  card.start_ticks(divisor);
  return -1;
}

void SamplingDriver::sound_close() {
  // A card that never answered is not written to: its busy bit would read
  // set for ever.
  if (card_ == nullptr) return;
  dsp_write(machine::kDspSpeakerOff);
  card_->stop_ticks();
  card_ = nullptr;
  serial_.hold_receive(false);
}

void SamplingDriver::sound_record() {
  if (card_ == nullptr) return;
  machine_.host.present();
  ReceiveRing& ring = serial_.ring();
  serial_.hold_receive(true);
  ReceiveRing::MainWriter claim(ring);
  claim.place(0, 0, 0);
  uint8_t previous = kRecordStartSample;
  uint16_t index = 0;
  for (;;) {
    const uint8_t byte = code_byte(previous);
    ring.receive_ring[index] = byte;
    index = uint16_t((index + 1) & kRingMask);
    if (index % kRecordKeyCheckBytes == 0 && machine_.keyboard.key_waiting()) break;
  }
  // Placed while the claim is still held, so no append can come between the recorded bytes and
  // their indices. After 17408 bytes the index has wrapped to 1024, and 1024 bytes count as
  // waiting.
  claim.place(index, 0, index);
}

bool SamplingDriver::carrier_lost(const TurnWatch& watch) {
  return watch.carrier && serial_.comm_carrier() == 0;
}

void SamplingDriver::sound_listen(uint16_t volume, const TurnWatch& watch) {
  if (card_ == nullptr) return;
  uint8_t level = uint8_t(volume & 0xFF);
  const uint8_t step = volume_step(volume);
  ReceiveRing& ring = serial_.ring();
  dsp_write(machine::kDspSpeakerOn);
  machine_.host.present();
  int64_t last_byte_ms = machine_.clock.monotonic_ms();
  last_end_ = TurnEnd::Key;
  for (;;) {
    if (ring.ring_count.load(std::memory_order_acquire) == 0) {
      // Looked at only with the ring empty, so a waiting key does not cut off bytes still to be
      // played.
      if (machine_.keyboard.key_waiting()) break;
      if (carrier_lost(watch)) {
        last_end_ = TurnEnd::CarrierLost;
        break;
      }
      int64_t deadline = machine::HostPort::kNoDeadline;
      if (watch.quiet_ms > 0) {
        // With quiet_ms 2000 and the last byte played at 5000, the turn ends at 7000.
        deadline = last_byte_ms + watch.quiet_ms;
        if (machine_.clock.monotonic_ms() >= deadline) {
          last_end_ = TurnEnd::Quiet;
          break;
        }
      }
      // Bytes arriving, a key or the carrier's change wake this.
      machine_.host.idle(deadline);
      continue;
    }
    uint16_t remaining = 0;
    do {
      uint8_t byte = 0;
      remaining = serial_.take_voice_byte(byte);
      for (uint8_t mask = kBit7; mask != 0; mask >>= 1) {
        card_->wait_tick();
        level = step_level(level, (byte & mask) != 0, step);
        output_sample(level);
      }
    } while (remaining > 0);
    last_byte_ms = machine_.clock.monotonic_ms();
  }
  dsp_write(machine::kDspSpeakerOff);
  // Emptied before sound_close lifts the hold on receiving, so bytes let in afterwards are not
  // cleared away.
  ring.clear();
  sound_close();
}

void SamplingDriver::sound_talk(const TurnWatch& watch) {
  if (card_ == nullptr) return;
  machine_.host.present();
  last_end_ = TurnEnd::Key;
  uint8_t previous = kTalkStartSample;
  uint16_t sent = 0;
  for (;;) {
    const uint8_t byte = code_byte(previous);
    // Looked at before every byte: a modem whose call has gone takes what
    // comes as commands and echoes it back.
    if (carrier_lost(watch)) {
      last_end_ = TurnEnd::CarrierLost;
      return;
    }
    serial_.comm_put_byte_now(byte);
    ++sent;
    if (sent % kTalkKeyCheckBytes == 0 && machine_.keyboard.key_waiting()) return;
  }
}

void SamplingDriver::sound_play_buffer(uint16_t volume, const uint8_t* buffer, size_t length,
                                       uint8_t mode) {
  if (card_ == nullptr || buffer == nullptr) return;
  const uint8_t step = volume_step(volume);
  uint8_t level = uint8_t((volume & 0xFF) | 0x80);
  // Raw samples are the levels themselves: nothing is stepped.
  const bool packed = mode == kPackedSamples;
  dsp_write(machine::kDspSpeakerOn);
  machine_.host.present();
  for (size_t i = 0; i < length; ++i) {
    const uint8_t byte = buffer[i];
    // The mode doubles as the first mask: 0x80 gives eight ticks per byte, 1 gives one.
    for (uint8_t mask = mode; mask != 0; mask >>= 1) {
      card_->wait_tick();
      if (packed) level = step_level(level, (byte & mask) != 0, step);
      output_sample(packed ? level : byte);
    }
  }
  dsp_write(machine::kDspSpeakerOff);
}

void SamplingDriver::play_tone(uint16_t volume) {
  sound_play_buffer(volume, tone_.data(), tone_.size(), kRawSamples);
}

}  // namespace korvex::drivers
