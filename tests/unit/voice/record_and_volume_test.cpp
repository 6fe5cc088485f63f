/*
 * Runs the recording test and the volume test against a fake sound card, screen and keyboard. The
 * dialogues wait for keys themselves, so key presses and looks at the screen are queued on the
 * host before the call and play out in order while it runs. Afterwards the card's log of outputs
 * and start divisors is compared with the tone and the samples put through the codec directly. The
 * high byte of the volume is the playback step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/voice_codec.h"
#include "unit/voice/voice_rig.h"
#include "voice/voice_rates.h"
#include "voice/welcome_sample.h"

namespace korvex::voice {
namespace {

// Ticks taken by the signal tone; the tick after them is the first of the recording.
constexpr int64_t kToneTicks = 5168;
constexpr int64_t kKeyGapMs = 2000;  // longer than any playback between two keys

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(RecordTest, RecordsUntilAKeyThenPlaysBackWhatItRecorded) {
  VoiceRig rig;
  rig.PlayVolume = 0x0500;
  rig.ActiveSampleRate = 10000;
  rig.at(8, 8);
  std::vector<uint8_t> samples;
  // 29 and 241 share no factor, so the values run through all of 0 to 240 before they repeat.
  for (int i = 0; i < 1024 * 8; ++i) samples.push_back(uint8_t((i * 29) % 241));
  rig.card.inputs = samples;
  std::string recording, ending;
  rig.card.on_tick = [&](int64_t t) {
    if (t == kToneTicks + 1) recording = rig.fm.row_text(1);
    // The key comes 20 ticks into the recording, yet all 8192 samples are expected back: the key
    // does not cut them short.
    if (t == kToneTicks + 20) rig.fm.machine.keyboard.push_key_string("r");
    if (t == kToneTicks + 8192 + 1) ending = rig.row(1);
  };
  std::string before_play, pause_row, last_pause;
  rig.fm.host.then(3000, [&](machine::Machine&) {
    before_play = rig.row(1);
    pause_row = rig.row(25);
  });
  rig.fm.host.key("a", 10);    // ends the first pause
  rig.fm.host.key("b", 3000);  // ends the play, once the recording is out
  rig.fm.host.then(3000, [&](machine::Machine&) { last_pause = rig.row(25); });
  rig.fm.host.key("c", 10);  // ends the last pause
  rig.voice.record_test();
  EXPECT_TRUE(rig.fm.host.script_done());

  // "Recording... Press Any Key to End. " with its trailing space, centred.
  const std::string text = "Recording... Press Any Key to End. ";
  // The trailing blank counts in the centring: 35 characters start at index 21, 34 would start at
  // 22.
  EXPECT_EQ(recording.substr((80 - text.size()) / 2 - 1, text.size()), text);
  EXPECT_EQ(before_play, "Press Any Key to Play.");
  EXPECT_EQ(pause_row.substr(0, 15), "Program paused.");
  EXPECT_EQ(ending, "Press Any Key To End Play.");
  EXPECT_EQ(last_pause.substr(0, 15), "Program paused.");
  const std::vector<uint8_t> recorded =
      drivers::encode_samples(samples.data(), samples.size(), 127);
  // Playback starts from level 0 with step 5, the high byte of 0x0500.
  EXPECT_EQ(rig.card.outputs,
            concat(drivers::signal_tone(),
                   drivers::decode_levels(recorded.data(), recorded.size(), 0, 5)));
  // One start serves tone, recording and playback. The divisor is the timer's 1193182 Hz over
  // 10000, cut to 119.
  EXPECT_EQ(rig.card.starts, std::vector<uint16_t>{119});
  EXPECT_EQ(rig.fm.row_text(1), std::string(80, ' '));  // blanked
  EXPECT_EQ(rig.screen.CursorPos, rig.cursor_at(8, 8));
  EXPECT_FALSE(rig.sampler.sampling());
  EXPECT_EQ(rig.serial.ring().ring_count.load(), 0);
}

TEST(RecordTest, NothingWithoutACardThatOpens) {
  // Without configuration the base address is 0; with it the address stays but no card is present.
  for (bool configured : {false, true}) {
    VoiceRig rig;
    if (configured) {
      rig.card.present = false;
    } else {
      rig.SoundBase = 0;
    }
    rig.voice.record_test();  // would wait for keys that never come
    EXPECT_TRUE(rig.card.starts.empty());
    EXPECT_EQ(rig.row(1), "");
  }
}

// The keys of one round of the volume test: the field's keys, then the
// answer to the question.
void round(VoiceRig& rig, const std::string& field_keys, const std::string& answer) {
  for (char ch : field_keys) rig.fm.host.key(std::string(1, ch), kKeyGapMs);
  // Waits out the tone and the sample that play between the field's last key and the question.
  rig.fm.host.key(answer, kKeyGapMs);
}

TEST(VolumeTest, StepZeroAndNoAskAgainAndYesKeepsTheStep) {
  VoiceRig rig;
  rig.PlayVolume = 0;
  const std::vector<uint8_t> sample = {0xF0, 0x0F, 0xAA, 0x55, 0x00, 0xFF};
  rig.fm.dir.write_file("WELCOME.ZNQ", bytes_text(sample));
  std::vector<std::string> prompt(7);
  rig.fm.host.then(1000, [&](machine::Machine&) {
    for (int r = 2; r <= 6; ++r) prompt[size_t(r)] = rig.row(r);
  });
  // Step 0: asked again even after Y.
  for (const char* key : {"\b", "0", "\r"}) rig.fm.host.key(key, kKeyGapMs);
  std::string question;
  rig.fm.host.then(kKeyGapMs, [&](machine::Machine&) { question = rig.row(12); });
  rig.fm.host.key("Y", 10);
  // The backspace removes the one digit standing in the field, so that 16 replaces it.
  round(rig, "\b16\r", "N");  // step 16: not accepted, asked again
  // The refused 16 is proposed again, so Enter alone gives it.
  round(rig, "\r", "Y");      // 16 again, accepted
  rig.voice.volume_test("WELCOME.ZNQ");
  EXPECT_TRUE(rig.fm.host.script_done());

  EXPECT_EQ(prompt[2], "Select Volume incrementer (1 - 20).  A higher volume");
  EXPECT_EQ(prompt[3], "may cause popping sounds. Try setting for 1 to 3 and");
  EXPECT_EQ(prompt[4], "setting your speaker volume by hand, if this occurs.");
  EXPECT_EQ(prompt[6], "7");  // the proposed step of a volume of 0
  EXPECT_EQ(question, "Is this volume acceptable (Y/N)");
  EXPECT_EQ(rig.PlayVolume, 16 * 256);

  // Each round: the tone, then the sample from the middle level at its step
  // (0 plays as 1), at the divisor the sample was made at.
  const std::vector<uint8_t> tone = drivers::signal_tone();
  const auto play = [&](uint8_t step) {
    return concat(tone, drivers::decode_levels(sample.data(), sample.size(), 128, step));
  };
  EXPECT_EQ(rig.card.outputs, concat(concat(play(1), play(16)), play(16)));
  EXPECT_EQ(rig.card.starts, (std::vector<uint16_t>{149, 149, 149}));
  EXPECT_FALSE(rig.sampler.sampling());
}

// No sample file is written here; the field and the question still come.
TEST(VolumeTest, TheProposedStepIsTheVolumesStep) {
  VoiceRig rig;
  rig.PlayVolume = 0x0500;
  std::string field;
  rig.fm.host.then(1000, [&](machine::Machine&) { field = rig.row(6); });
  round(rig, "\r", "Y");
  rig.voice.volume_test("WELCOME.ZNQ");
  EXPECT_EQ(field, "5");
  EXPECT_EQ(rig.PlayVolume, 0x0500);
}

// One welcome file and what should be heard of it; an empty played list means not even the tone.
struct SampleCase {
  const char* name;
  bool present;
  std::string file;
  std::vector<uint8_t> played;  // the packed bytes that are played
};

class WelcomeSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(WelcomeSamples, TrailingSpacesAreRemovedAndNothingPlayableStillAsks) {
  const SampleCase& c = GetParam();
  VoiceRig rig;
  if (c.present) rig.fm.dir.write_file("WELCOME.ZNQ", c.file);
  std::string question;
  rig.fm.host.key("\r", kKeyGapMs);
  rig.fm.host.then(kKeyGapMs, [&](machine::Machine&) { question = rig.row(12); });
  rig.fm.host.key("Y", 10);
  rig.voice.volume_test("WELCOME.ZNQ");
  EXPECT_EQ(question, "Is this volume acceptable (Y/N)");
  // Enter takes the proposed step unchanged, here 3.
  EXPECT_EQ(rig.PlayVolume, 0x0300);
  EXPECT_EQ(rig.card.starts, std::vector<uint16_t>{149});  // the card is opened all the same
  if (c.played.empty()) {
    EXPECT_TRUE(rig.card.outputs.empty());
  } else {
    EXPECT_EQ(rig.card.outputs,
              concat(drivers::signal_tone(),
                     drivers::decode_levels(c.played.data(), c.played.size(), 128, 3)));
  }
  EXPECT_TRUE(rig.fm.errors.errors.empty());
}

// Only blanks at the end go: the leading one stays as 32, and so does the 0x20 inside the whole
// file. That content needs its length of 4 given, since it begins with a zero byte that would
// otherwise end the string at once.
INSTANTIATE_TEST_SUITE_P(
    Files, WelcomeSamples,
    ::testing::Values(SampleCase{"Missing", false, "", {}}, SampleCase{"Empty", true, "", {}},
                      SampleCase{"OnlySpaces", true, "    ", {}},
                      SampleCase{"TrailingSpaces", true, " \xAA\x0F  ", {32, 0xAA, 0x0F}},
                      SampleCase{"WholeFile",
                                 true,
                                 std::string("\x00\xFF\x20\x01", 4),
                                 {0x00, 0xFF, 0x20, 0x01}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VolumeTest, AFileLargerThanTheLimitIsReadUpToIt) {
  VoiceRig rig;
  // Filled with a byte other than a blank, so trimming cannot shorten the result and only the
  // limit decides its size.
  rig.fm.dir.write_file("BIG.ZNQ", std::string(kMaxWelcomeBytes + 100, '\x55'));
  EXPECT_EQ(load_welcome_sample(rig.ui, "BIG.ZNQ").size(), kMaxWelcomeBytes);
}

}  // namespace
}  // namespace korvex::voice
