// One side of a voice session on the fake machine: the user interface, a
// serial driver open on a fake line with the carrier up, the fake card at
// 0x220, the sampling driver, the voice sessions and the terminal that hands
// them the peer's ESC [ n V.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/sampling_driver.h"
#include "drivers/serial_driver.h"
#include "fakes/fake_line.h"
#include "fakes/fake_sound.h"
#include "terminal/receive_step.h"
#include "terminal/terminal_context.h"
#include "ui/key_bar.h"
#include "unit/ui/ui_fixture.h"
#include "voice/voice_sessions.h"

namespace korvex::voice {

constexpr uint16_t kLineBase = 0x3F8;
constexpr uint16_t kCardBase = fakes::FakeSoundCards::kBase;

struct VoiceRig : ui::UiRig {
  fakes::FakeSampleDevice& card = *fm.sound_device;
  fakes::FakeSerialPorts ports;
  fakes::FakeLine& line = ports.wire(kLineBase);
  drivers::SerialDriver serial{ports};
  drivers::SamplingDriver sampler{fm.machine, serial};
  int16_t VoiceMode = 0;
  int16_t ActiveSampleRate = 8000;
  int16_t SoundBase = int16_t(kCardBase);
  int16_t PlayVolume = 0x0300;
  VoiceSessions voice{
      VoiceContext{ui, serial, sampler, VoiceMode, ActiveSampleRate, SoundBase, PlayVolume}};
  terminal::TerminalState state;
  terminal::NoTransferRunner transfer;
  terminal::TerminalContext t{ui, serial, state, voice, transfer};

  VoiceRig() {
    line.msr = machine::kMsrDcd | machine::kMsrDsr | machine::kMsrCts;
    serial.comm_open(57600, kLineBase, 4);
    port_open = -1;
    screen.TextAttr = 7;
    ui::init_key_bar_labels(ui);
    at(10, 20);
  }

  // Puts the terminal cursor and the BIOS cursor on the 1-based cell.
  void at(int row, int column) {
    screen.CursorPos = drivers::make_cursor(row - 1, column - 1);
    tb.cursor_set(screen.CursorPos);
  }
  drivers::CursorWord cursor_at(int row, int column) const {
    return drivers::make_cursor(row - 1, column - 1);
  }

  // The bytes arrive from the line; receive steps run until the ring is
  // empty. Returns what the steps returned, joined.
  std::string push(const std::string& bytes) {
    line.inject_text(bytes);
    return drain();
  }
  std::string drain() {
    std::string returned;
    while (serial.comm_bytes_waiting() > 0) returned += terminal::receive_step(t);
    return returned;
  }
  std::string sent() const { return std::string(line.sent.begin(), line.sent.end()); }
  // What was sent since the last call.
  std::string take_sent() {
    std::string text = sent();
    line.sent.clear();
    return text;
  }
  // The row's text without the blanks around it.
  std::string row(int r) const {
    std::string text = fm.row_text(r);
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' '));
    return text;
  }
  // The attribute of the row's first non-blank character.
  uint8_t row_attr(int r) const {
    const std::string text = fm.row_text(r);
    const size_t first = text.find_first_not_of(' ');
    return fm.attr_at(r, first == std::string::npos ? 1 : int(first) + 1);
  }
  // An established session at the given rate.
  void established(int16_t rate = 8000) {
    ActiveSampleRate = rate;
    VoiceMode = -1;
  }
};

inline std::string bytes_text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace korvex::voice
