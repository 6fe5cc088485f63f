// The record-and-play test (Alt-R) and the set-up's volume test.
#include <vector>

#include "ui/conversions.h"
#include "ui/mouse_input.h"
#include "ui/widgets.h"
#include "voice/voice_messages.h"
#include "voice/voice_rates.h"
#include "voice/voice_sessions.h"
#include "voice/welcome_sample.h"

namespace korvex::voice {

namespace {
constexpr int kQuestionRow = 12;
constexpr int kStepFieldWidth = 2;
constexpr int kDefaultStep = 7;
constexpr size_t kBlankedMessage = 14;
}  // namespace

void VoiceSessions::record_test() {
  ui::UiContext& ui = c_.ui;
  drivers::SamplingDriver& sampler = c_.sampler;
  if (c_.SoundBase == 0) return;
  if (sampler.sound_open(uint16_t(c_.SoundBase), timer_divisor(rate())) != -1) return;
  const uint16_t volume = uint16_t(c_.PlayVolume);
  const KeptCursor cursor = keep_cursor(ui);
  sampler.play_tone(volume);
  show_message(ui, "Recording... Press Any Key to End. ");
  sampler.sound_record();
  show_message(ui, "Press Any Key to Play.");
  // The pause empties the keyboard first, so the key that ended recording
  // does not also end the pause.
  ui::pause_for_key(ui);
  show_message(ui, "Press Any Key To End Play.");
  // The recording, then silence (and what the line brings meanwhile) until
  // a key.
  sampler.sound_listen(volume);
  sampler.sound_close();
  ui::flush_input(ui);
  ui::pause_for_key(ui);
  show_message(ui, std::string(kBlankedMessage, ' '));
  restore_cursor(ui, cursor);
}

void VoiceSessions::volume_test(const std::string& sample_path) {
  ui::UiContext& ui = c_.ui;
  drivers::SamplingDriver& sampler = c_.sampler;
  const std::vector<uint8_t> sample = load_welcome_sample(ui, sample_path);
  const int proposed = uint16_t(c_.PlayVolume) >> 8;
  // The field keeps the last answer when the question comes again.
  std::string answer = ui::int_to_text(ui.tb, int16_t(proposed == 0 ? kDefaultStep : proposed));
  for (;;) {
    std::vector<std::string> lines = {"", "Select Volume incrementer (1 - 20).  A higher volume",
                                      "may cause popping sounds. Try setting for 1 to 3 and",
                                      "setting your speaker volume by hand, if this occurs.", ""};
    ui::prompt_for_text(ui, lines, kStepFieldWidth, "1234567890", true, answer);
    uint32_t step32 = 0;
    int16_t step = 0;
    ui::parse_number(ui.tb, answer, step32, step);
    c_.PlayVolume = int16_t(step * 256);
    ui::clear_work_area(ui);
    show_message(ui, "Sample recording being played.");
    const bool opened = sampler.sound_open(uint16_t(c_.SoundBase), kWelcomeDivisor) == -1;
    if (!sample.empty() && opened) {
      const uint16_t volume = uint16_t(c_.PlayVolume);
      sampler.play_tone(volume);
      sampler.sound_play_buffer(volume, sample.data(), sample.size(), drivers::kPackedSamples);
    }
    sampler.sound_close();
    const std::string key = ui::ask_key(ui, "Is this volume acceptable (Y/N)", kQuestionRow, "YN");
    if (step != 0 && key == "Y") return;
  }
}

}  // namespace korvex::voice
