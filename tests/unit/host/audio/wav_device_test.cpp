#include "host/audio/wav_device.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <vector>

#include "audio_test_support.h"
#include "fakes/fake_machine.h"
#include "host/fatal_signals.h"
#include "machine/sound_blaster.h"

namespace korvex::host {
namespace {

constexpr uint16_t kDivisor = 149;

using testing::read_wav;
using testing::Wav;
using testing::write_wav;

// Spreads an unsigned level centred on 128 over 16 bits: 192 becomes 16384 and 0 becomes -32768.
// levels_of goes the other way, 16384 >> 8 being 64, plus 128.
short u8(uint8_t value) {
  return short((int(value) - 128) * 256);
}

std::vector<uint8_t> levels_of(const Wav& wav) {
  std::vector<uint8_t> levels;
  for (short s : wav.samples) levels.push_back(uint8_t((s >> 8) + 128));
  return levels;
}

TEST(WavDevice, RawModeGivesBackExactlyWhatWentInAndOut) {
  fakes::TempDir dir;
  const std::string in = dir.path() + "/in.wav", out = dir.path() + "/out.wav";
  std::vector<uint8_t> recorded(3000);
  // Stepping by 7 modulo 256 passes through all 256 values before repeating, so a lost or doubled
  // level shifts everything after it.
  for (size_t i = 0; i < recorded.size(); ++i) recorded[i] = uint8_t(i * 7 + 3);
  std::vector<short> stored;
  for (uint8_t v : recorded) stored.push_back(u8(v));
  write_wav(in, 8008, 1, SF_FORMAT_PCM_U8, stored);

  WavDevice device({in, out, true});
  std::vector<uint8_t> got, played;
  ASSERT_TRUE(device.ready()) << device.describe();
  const size_t threads = testing::thread_count();
  device.start(kDivisor);
  // A started device has one thread of its own, and stop() must end it.
  EXPECT_EQ(testing::thread_count(), threads + 1);
  const auto began = std::chrono::steady_clock::now();
  for (size_t i = 0; i < 2000; ++i) got.push_back(device.input());
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  for (size_t i = 0; i < 1500; ++i) played.push_back(uint8_t(i * 13));
  for (uint8_t level : played) device.output(level);
  device.stop();
  EXPECT_EQ(testing::thread_count(), threads);  // stopped, nothing runs

  // Paced by the clock, as a sound card is (the capture queue may hold
  // its window of slots at first).
  const double window = std::chrono::duration<double>(kCaptureWindow).count();
  EXPECT_GE(took, 2000 / machine::tick_rate(kDivisor) - window - 0.002);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), recorded.begin()));
  // The header is up to date while the device still holds the file.
  Wav first = read_wav(out);
  EXPECT_EQ(first.info.samplerate, 8008);
  EXPECT_EQ(first.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
  EXPECT_EQ(levels_of(first), played);

  // A second session goes on reading IN where the first stopped, then
  // silence, and appends to OUT.
  ASSERT_TRUE(device.ready());
  device.start(kDivisor);
  got.clear();
  for (size_t i = 0; i < 1010; ++i) got.push_back(device.input());
  // `played` keeps the first session's 1500 levels and grows by 500. Only the new ones are sent,
  // yet the file must match the whole list, which shows that it was appended to and not started
  // over.
  for (size_t i = 0; i < 500; ++i) played.push_back(uint8_t(255 - i));
  for (size_t i = 1500; i < played.size(); ++i) device.output(played[i]);
  device.stop();
  std::vector<uint8_t> expected(recorded.begin() + 2000, recorded.end());
  // The first session used 2000 of the 3000 recorded levels; the other 1000 are followed by 10 of
  // silence, which is level 128.
  expected.resize(1010, 128);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(levels_of(read_wav(out)), played);
}

TEST(WavDevice, NormalModeRecordsThroughTheCardAndWritesWhatTheSpeakerPlays) {
  fakes::TempDir dir;
  const std::string in = dir.path() + "/in.wav", out = dir.path() + "/out.wav";
  std::vector<short> tone(48000);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = short(16000 * std::sin(2 * std::numbers::pi * 440 * double(i) / 48000));
  write_wav(in, 48000, 1, SF_FORMAT_PCM_16, tone);

  WavDevice device({in, out, false});
  ASSERT_TRUE(device.ready()) << device.describe();
  device.start(kDivisor);
  std::vector<uint8_t> got;
  for (size_t i = 0; i < 2000; ++i) got.push_back(device.input());
  device.speaker(true);
  // The level swings 64 either side of 128 every 40 ticks, about 16384 in 16 bits, so the peak of
  // 8000 asked for below is half of that.
  for (size_t i = 0; i < 4000; ++i) device.output((i / 40) % 2 ? 64 : 192);
  device.stop();
  // Read after stop(), when the count no longer moves.
  const uint64_t ticks = device.counters().ticks;

  const auto [low, high] = std::minmax_element(got.begin(), got.end());
  // An amplitude of 16000 is about 62 levels each way, a swing near 125.
  EXPECT_GT(*high - *low, 100);  // the tone, at about half of full scale
  Wav wav = read_wav(out);
  EXPECT_EQ(wav.info.samplerate, 48000);
  EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const double frames_per_tick = 48000 / machine::tick_rate(kDivisor);
  EXPECT_GE(ticks, 6000u);
  // About six frames are written for each tick, including the ticks spent recording with the
  // speaker off, so the file's length follows the full tick count to within about one tick.
  EXPECT_NEAR(double(wav.samples.size()), double(ticks) * frames_per_tick, frames_per_tick + 1);
  short loudest = 0;
  for (short s : wav.samples) loudest = std::max<short>(loudest, short(std::abs(s)));
  EXPECT_GT(loudest, 8000);
}

off_t file_size(const std::string& path) {
  struct stat seen {};
  return ::stat(path.c_str(), &seen) == 0 ? seen.st_size : 0;
}

// What a command prints on its standard output, its last line end dropped.
std::string output_of(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string text;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) text += buffer;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// In a process of its own: the handlers of the signals that end the program
// installed, the device plays into OUT, and `sig` comes while it runs.
[[noreturn]] void record_until_signal(const std::string& out, bool raw, int sig) {
  install_fatal_signal_handlers();
  WavDevice device({"", out, raw});
  if (!device.ready()) std::_Exit(2);
  device.start(kDivisor);
  device.speaker(true);
  for (size_t i = 0; file_size(out) < 8000; ++i) device.output((i / 20) % 2 ? 64 : 192);
  kill(getpid(), sig);
  // A signal that did not end the program is a failure, not a hang.
  alarm(unsigned(std::chrono::seconds(testing::kPatience).count()));
  for (;;) device.output(128);
}

// Killed mid-session by a signal that ends the program, the device leaves
// OUT with a header that counts every whole frame in it, for the readers
// people use on it.
TEST(WavDevice, ASignalThatEndsTheProgramLeavesTheHeaderRight) {
  struct Case {
    int sig;
    bool raw;
    int frame_bytes;
  };
  for (const Case& c : {Case{SIGTERM, false, 2}, Case{SIGHUP, false, 2}, Case{SIGTERM, true, 1}}) {
    SCOPED_TRACE(::testing::Message() << "signal " << c.sig << (c.raw ? ", raw" : ""));
    fakes::TempDir dir;
    const std::string out = dir.path() + "/out.wav";
    EXPECT_EXIT(record_until_signal(out, c.raw, c.sig), ::testing::KilledBySignal(c.sig), "");
    const off_t size = file_size(out);
    ASSERT_GE(size, 8000);
    // The card's own thread may write a few more frames between the
    // handler's fix-up and the end of the process: the header counts what
    // was there at the fix-up, a whole file the readers take without a
    // complaint, at most a tenth of a second short of what is in the file.
    const long in_file = long((size - 44) / c.frame_bytes);
    const std::string frames =
        output_of("python3 -c 'import sys, wave; print(wave.open(sys.argv[1]).getnframes())' " +
                  out + " 2>&1");
    const long counted = std::atol(frames.c_str());
    EXPECT_LE(counted, in_file) << frames;
    EXPECT_GE(counted, in_file - long(1193182 / kDivisor / 10)) << frames;
    EXPECT_EQ(output_of("soxi -s " + out + " 2>&1"), frames);
    EXPECT_EQ(output_of("sox " + out + " -n 2>&1"), "");  // read to the end without a warning
  }
}

TEST(WavDevice, AFileThatCannotBeUsedKeepsTheCardFromAnswering) {
  fakes::TempDir dir;
  const std::string text = dir.path() + "/notes.txt";
  std::ofstream(text) << "not a sound file\n";
  struct Case {
    WavFiles files;
    std::string why;
  };
  // The cases are an input that does not exist, one that is not a sound file, and an output whose
  // directory is missing. Each description must name the file or the reason.
  for (const Case& c : {Case{{dir.path() + "/missing.wav", "", false}, "missing.wav"},
                        Case{{text, "", false}, "notes.txt"},
                        Case{{"", dir.path() + "/no/such/dir/out.wav", true}, "cannot create"}}) {
    WavDevice device(c.files);
    machine::SoundBlaster card(device);
    EXPECT_FALSE(testing::answers_reset(card)) << c.why;
    EXPECT_NE(device.describe().find(c.why), std::string::npos) << device.describe();
  }
  // An empty input name is no failure: with an output that can be created, the card answers.
  WavDevice usable({"", dir.path() + "/out.wav", false});
  machine::SoundBlaster card(usable);
  EXPECT_TRUE(testing::answers_reset(card)) << usable.describe();
}

}  // namespace
}  // namespace korvex::host
