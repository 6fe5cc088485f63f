#include "voice/secure_steps.h"

#include <algorithm>

#include "ui/mouse_input.h"
#include "voice/secure_voice.h"
#include "voice/voice_messages.h"

namespace korvex::voice {

namespace {

constexpr int kProgramRow = 3;

}  // namespace

std::vector<uint8_t> phrase_key(const std::string& phrase) {
  std::vector<uint8_t> key(kMaxPhraseLength, 0);
  for (size_t i = 0; i < phrase.size() && i < key.size(); ++i) key[i] = uint8_t(phrase[i]);
  return key;
}

void forget(std::vector<uint8_t>& key) {
  std::fill(key.begin(), key.end(), uint8_t(0));
  key.clear();
}

void forget(std::string& text) {
  std::fill(text.begin(), text.end(), '\0');
  text.clear();
}

void write_qz7_parameters(SecureContext& c, std::vector<uint8_t>& key, char side,
                          KeyFileWipe& wipe) {
  Qz7Parameters p;
  p.PortBase = c.PortBase;
  p.PortIrq = c.PortIrq;
  p.SoundBase = c.SoundBase;
  p.ActiveSampleRate = c.ActiveSampleRate;
  p.stream = expand_key_stream(key);
  forget(key);
  p.PlayVolume = c.PlayVolume;
  p.side = side;
  std::string text = qz7_parameter_text(c.t.ui.tb, p);
  p.stream.fill(0);
  wipe.write(kSessionKeyFile, text);
  forget(text);
}

bool run_program(SecureContext& c, const std::string& command) {
  ui::UiContext& ui = c.t.ui;
  // What the program writes starts below the message on row 1.
  if (ui.screen.CursorPos >> 8 == 0) {
    ui.screen.CursorPos = drivers::make_cursor(kProgramRow - 1, 0);
    ui.tb.cursor_set(ui.screen.CursorPos);
  }
  // Only keys typed while it runs are the program's: an Esc pressed during
  // the waits before must not end the secure call at its start.
  ui::flush_input(ui);
  return c.programs.run_secure_program(command);
}

void end_secure_call(SecureContext& c, ui::SavedScreen& screen) {
  ui::restore_screen(c.t.ui, screen);
  c.t.serial.comm_flush();
  show_message(c.t.ui, kSecureEndMessage);
  c.HalfDuplex = -1;
}

}  // namespace korvex::voice
