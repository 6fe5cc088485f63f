/*
 * Turns port accesses into calls on the sample device. Writing 1 and then 0 to the reset port asks
 * whether the device is ready; until it is, commands and tick starts are ignored. Results wait in
 * read_data_, flagged by data_ready_, for a later port read.
 */
#include "machine/sound_blaster.h"

namespace korvex::machine {

namespace {
constexpr uint8_t kReady = 0x80;
constexpr uint8_t kFloatingBus = 0xFF;
}  // namespace

uint8_t SoundBlaster::in(uint16_t offset) {
  if (!answered_) return kFloatingBus;
  switch (offset) {
    case kDspReadData:
      data_ready_ = false;
      return read_data_;
    case kDspReadStatus:
      return uint8_t(data_ready_ ? 0x7F | kReady : 0x7F);
    case kDspWrite:
      return 0x7F;  // never busy
    default:
      return kFloatingBus;
  }
}

void SoundBlaster::out(uint16_t offset, uint8_t value) {
  if (offset == kDspReset) {
    if (value & 1) {
      in_reset_ = true;
      return;
    }
    if (!in_reset_) return;
    in_reset_ = false;
    dac_byte_next_ = false;
    data_ready_ = false;
    answered_ = device_.ready();
    if (answered_) {
      read_data_ = kDspResetAnswer;
      data_ready_ = true;
    }
    return;
  }
  if (offset == kDspWrite && answered_) command(value);
}

void SoundBlaster::command(uint8_t value) {
  // Tested before the switch because a sample may equal a command code: 0x10, 0x20 outputs level
  // 0x20.
  if (dac_byte_next_) {
    dac_byte_next_ = false;
    device_.output(value);
    return;
  }
  switch (value) {
    case kDspDirectDac:
      dac_byte_next_ = true;
      break;
    case kDspDirectAdc:
      read_data_ = device_.input();
      data_ready_ = true;
      break;
    case kDspSpeakerOn:
      device_.speaker(true);
      break;
    case kDspSpeakerOff:
      device_.speaker(false);
      break;
    default:
      break;  // commands the driver does not use
  }
}

void SoundBlaster::start_ticks(uint16_t divisor) {
  if (!answered_) return;
  // A running device is stopped first, so it never gets two starts in a row.
  if (ticking_) device_.stop();
  device_.start(divisor);
  ticking_ = true;
}

void SoundBlaster::stop_ticks() {
  // Depends on ticking_ rather than answered_, so ticks can still be stopped after a later reset
  // went unanswered.
  if (!ticking_) return;
  ticking_ = false;
  device_.stop();
}

void SoundBlaster::wait_tick() {
  if (ticking_) device_.wait_tick();
}

}  // namespace korvex::machine
