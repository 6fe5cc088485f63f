/*
 * Tests the sound side of qz7 from its configuration down to the device. A map text is resolved to
 * a SoundWiring for a base address, open_voice_io() turns that into a VoiceIo, and the tests
 * capture, play and drain through it on WAV files, on no card and on the host's audio device.
 * Below that, VoiceStream is driven by calling process() block by block as a device would, which
 * lets most queue tests run without a clock. DeviceRate stands between the stream and a device
 * with its own rate.
 */
#include "voice_io.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "../host/audio/audio_test_support.h"
#include "device_rate.h"
#include "fakes/fake_machine.h"
#include "voice_stream.h"

namespace korvex::qz7 {
namespace {

using host::SoundMap;
using host::SoundWiring;
using Clock = std::chrono::steady_clock;
using Kind = SoundWiring::Kind;

constexpr int kLongWait = 20000;  // ms: a time-out that only a fault reaches

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// kind stays at SoundWiring's default, so the tests that use this also rely on that default being
// host audio.
SoundWiring audio(const std::string& device = "") {
  SoundWiring w;
  w.device = device;
  return w;
}
SoundWiring wav(const std::string& in, const std::string& out, bool raw) {
  SoundWiring w;
  w.kind = Kind::wav;
  w.in = in;
  w.out = out;
  w.raw = raw;
  return w;
}
SoundWiring none() {
  SoundWiring w;
  w.kind = Kind::none;
  return w;
}

// ---- The sound map ----

struct MapCase {
  const char* map;  // nullptr: KORVEX_SOUND unset
  uint16_t base;
  SoundWiring wiring;
};

TEST(Qz7SoundMap, EachBaseHasTheCardTheMapGivesOrTheTerminalsDefault) {
  // A base the map leaves out gets the default: host audio at 0x220, no card at the others tried
  // here. Empty entries are skipped and hexadecimal digits may be of either case. A backslash
  // escapes a semicolon or another backslash; before the i of C:\in.wav it stands for itself.
  const MapCase cases[] = {
      {nullptr, 0x220, audio()},
      {nullptr, 0x240, none()},
      {"", 0x220, audio()},
      {"", 0x2A0, none()},
      {"220=none", 0x220, none()},
      {"240=wav:a.wav,b.wav,raw;220=audio:USB", 0x240, wav("a.wav", "b.wav", true)},
      {"240=wav:a.wav,b.wav,raw;220=audio:USB", 0x220, audio("USB")},
      {"240=wav:a.wav,b.wav,raw;220=audio:USB", 0x260, none()},
      {"240=wav:a.wav,b.wav", 0x220, audio()},
      {"2a0=wav:,out.wav", 0x2A0, wav("", "out.wav", false)},
      {"2A0=none", 0x2A0, none()},
      {";;220=none;", 0x220, none()},
      {"220=wav:x\\;y.wav,o\\\\.wav", 0x220, wav("x;y.wav", "o\\.wav", false)},
      {"220=wav:C:\\in.wav,out.wav", 0x220, wav("C:\\in.wav", "out.wav", false)},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(std::string(c.map ? c.map : "(unset)") + " at " + std::to_string(c.base));
    // Starts with leftovers of a raw WAV wiring, so that a field not reset for the new wiring is
    // seen.
    SoundWiring got = wav("stale", "stale", true);
    std::string error;
    ASSERT_TRUE(wiring_for_base(c.map, c.base, got, error)) << error;
    EXPECT_EQ(got, c.wiring);
  }
}

TEST(Qz7SoundMap, AMapThatCannotBeReadIsRefusedWithTheReason) {
  // The lookup is for 0x220 in each case, yet xyz and 12345 are refused as well: the whole map is
  // checked, not just the entry wanted. In a,b,c.wav the third part is not raw, so the comma
  // before it has no meaning.
  const std::pair<const char*, const char*> cases[] = {
      {"220", "BASE=WIRING"},
      {"=none", "BASE=WIRING"},
      {"xyz=none", "BASE=WIRING"},
      {"12345=none", "BASE=WIRING"},
      {"220=bogus", "not audio"},
      {"220=none;220=audio", "named twice"},
      {"220=wav:a,b,c.wav", "one comma"},
      {"220=wav:,", "needs an input file"},
  };
  for (const auto& [map, reason] : cases) {
    SCOPED_TRACE(map);
    SoundWiring got;
    std::string error;
    EXPECT_FALSE(wiring_for_base(map, 0x220, got, error));
    EXPECT_NE(error.find("KORVEX_SOUND"), std::string::npos) << error;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

TEST(Qz7SoundMap, TheTerminalsMapComesBackAsItWasWritten) {
  // Entries come out by ascending base in lower-case hexadecimal, whatever order they were given
  // in: 0x2a0 stands before 0x240 here and after it in the text. Semicolons and backslashes are
  // escaped, commas and equals signs are not.
  const std::pair<SoundMap, const char*> cases[] = {
      {{}, ""},
      {{{0x220, audio()}}, "220=audio"},
      {{{0x220, audio("USB Audio")}, {0x2a0, wav("in.wav", "out.wav", true)}, {0x240, none()}},
       "220=audio:USB Audio;240=none;2a0=wav:in.wav,out.wav,raw"},
      {{{0x220, wav("", "out.wav", false)}}, "220=wav:,out.wav"},
      {{{0x220, wav("in.wav", "", false)}}, "220=wav:in.wav,"},
      {{{0x220, wav("a;b.wav", "c\\d;.wav", false)}}, "220=wav:a\\;b.wav,c\\\\d\\;.wav"},
      {{{0x220, audio("hw:1,0;x=y\\")}}, "220=audio:hw:1,0\\;x=y\\\\"},
      {{{0x330, wav("=.wav", ";", true)}, {0xffff, none()}}, "330=wav:=.wav,\\;,raw;ffff=none"},
  };
  for (const auto& [map, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(host::format_sound_map(map), text);
    SoundMap back;
    std::string error;
    ASSERT_TRUE(host::parse_sound_map(host::format_sound_map(map), back, error)) << error;
    EXPECT_EQ(back, map);
    for (const auto& [base, wiring] : map) {
      SoundWiring got;
      ASSERT_TRUE(wiring_for_base(host::format_sound_map(map).c_str(), base, got, error)) << error;
      EXPECT_EQ(got, wiring);
    }
  }
}

TEST(Qz7SoundMap, AWavNameWithACommaIsRefusedWhenTheMapIsRead) {
  // --sound cannot give such a name either: there is no way to say it.
  const SoundMap map{{0x220, wav("a,b.wav", "out.wav", false)}};
  SoundWiring got;
  std::string error;
  // The text is 220=wav:a,b.wav,out.wav: the comma in the name is not escaped, so out.wav lands in
  // the place of the raw flag.
  EXPECT_FALSE(wiring_for_base(host::format_sound_map(map).c_str(), 0x220, got, error));
  EXPECT_NE(error.find("one comma"), std::string::npos) << error;
}

// ---- WAV files ----

using host::testing::read_wav;
using host::testing::Wav;
using host::testing::write_wav;

// The length a WAV file's header gives its data (libsndfile reads a file
// whose header was never brought up to date all the same; other readers
// do not): -1 when there is no data chunk.
long header_data_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string head(4096, '\0');
  f.read(head.data(), long(head.size()));
  head.resize(size_t(f.gcount()));
  // Chunks start at byte 12, after RIFF, a size and WAVE. Each has a 4-byte name and a 4-byte
  // size, which the condition requires to be within the bytes read; the search covers the first
  // 4096 bytes only.
  for (size_t at = 12; at + 8 <= head.size();) {
    uint32_t size = 0;
    // The size is little-endian, so the bytes are taken from the last to the first. The cast to
    // uint8_t keeps a byte above 127 from being sign-extended.
    for (int i = 3; i >= 0; --i) size = size << 8 | uint8_t(head[at + 4 + size_t(i)]);
    if (head.compare(at, 4, "data") == 0) return long(size);
    // A chunk of odd size has a padding byte after it: a size of 3 moves on by 12.
    at += 8 + size + (size & 1);
  }
  return -1;
}

// Distinct values over the whole 16-bit range, so that a sample out of place
// or changed is seen.
std::vector<short> pattern(size_t n, int seed = 0) {
  std::vector<short> samples(n);
  // 4099 is odd, so the products modulo 65536 repeat only after 65536 samples; seed shifts the
  // whole series. The step through uint16_t does the wrapping before the value becomes signed.
  for (size_t i = 0; i < n; ++i) samples[i] = short(uint16_t(i * 4099 + size_t(seed) * 17 + 1));
  return samples;
}

std::vector<short> sine(double hz, int rate, size_t n) {
  std::vector<short> samples(n);
  for (size_t i = 0; i < n; ++i)
    samples[i] = short(std::lrint(16000 * std::sin(2 * std::numbers::pi * hz * double(i) / rate)));
  return samples;
}

std::unique_ptr<VoiceIo> open_card(const SoundWiring& wiring) {
  std::string error;
  auto voice = open_voice_io(wiring, error);
  // A failed EXPECT lets the test go on, so callers still assert that the pointer is not null.
  EXPECT_NE(voice, nullptr) << error;
  return voice;
}

std::vector<short> captured(VoiceIo& voice, size_t n) {
  // The filler makes samples that capture() counted but did not write stand out.
  std::vector<short> samples(n, 12345);
  EXPECT_EQ(voice.capture(samples.data(), n, kLongWait), n);
  return samples;
}

TEST(Qz7VoiceWav, RawModeCapturesInAcrossTurnsAndWritesExactlyWhatIsPlayed) {
  fakes::TempDir dir;
  const std::string in = dir.path() + "/in.wav", out = dir.path() + "/out.wav";
  const std::vector<short> recorded = pattern(3000);
  write_wav(in, kVoiceRate, 1, SF_FORMAT_PCM_16, recorded);

  auto voice = open_card(wav(in, out, true));
  ASSERT_NE(voice, nullptr);
  int16_t one = 0;
  EXPECT_EQ(voice->capture(&one, 1, 0), 0u);  // not capturing: nothing
  voice->start_capture();
  const std::vector<short> first = captured(*voice, 1200);
  voice->stop_capture();
  EXPECT_EQ(voice->capture(&one, 1, kLongWait), 0u);
  // The second turn goes on in IN where the first stopped: 1200 of 3000 samples are gone, so this
  // one gets the other 1800 and then 500 of silence.
  voice->start_capture();
  const std::vector<short> second = captured(*voice, 2300);  // past IN's end: silence
  voice->stop_capture();
  EXPECT_EQ(first, std::vector<short>(recorded.begin(), recorded.begin() + 1200));
  EXPECT_EQ(std::vector<short>(second.begin(), second.begin() + 1800),
            std::vector<short>(recorded.begin() + 1200, recorded.end()));
  EXPECT_EQ(std::vector<short>(second.begin() + 1800, second.end()), std::vector<short>(500, 0));

  const std::vector<short> played = pattern(2500, 7);
  voice->play(played.data(), 1000);
  voice->play(played.data() + 1000, 1500);
  // OUT is read while the card is still open and before drain(), so the samples must be in the
  // file once play() has returned.
  EXPECT_EQ(read_wav(out).samples, played);
  EXPECT_EQ(header_data_bytes(out), long(2 * played.size()));  // kept up to date
  voice->drain(kLongWait);
  EXPECT_EQ(read_wav(out).samples, played);
  EXPECT_EQ(header_data_bytes(out), long(2 * played.size()));
  voice->play(played.data(), 10);
  // Closing without a drain() must still keep the last 10 samples.
  voice.reset();
  const Wav after = read_wav(out);
  ASSERT_TRUE(after.opened);
  EXPECT_EQ(after.info.samplerate, kVoiceRate);
  EXPECT_EQ(after.info.channels, 1);
  EXPECT_EQ(after.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::vector<short> all = played;
  all.insert(all.end(), played.begin(), played.begin() + 10);
  EXPECT_EQ(after.samples, all);
}

TEST(Qz7VoiceWav, RawCaptureIsPacedInRealTimeAndGivesFewerOnlyAtTheTimeOut) {
  fakes::TempDir dir;
  auto voice = open_card(wav("", dir.path() + "/out.wav", true));
  ASSERT_NE(voice, nullptr);
  voice->start_capture();
  const auto began = Clock::now();
  captured(*voice, 1600);
  // 1600 samples last 200 ms at 8000 a second; the bound leaves 1 ms for rounding.
  EXPECT_GE(seconds_since(began), 0.199);
  // 8000 samples cannot be there in 100 ms: a part of them comes at the time-out.
  std::vector<int16_t> samples(8000);
  const size_t got = voice->capture(samples.data(), samples.size(), 100);
  EXPECT_LT(got, samples.size());
  // began is still the start of the first capture: 200 ms for that one and the 100 ms time-out add
  // up to 300.
  EXPECT_GE(seconds_since(began), 0.299);
}

// Times a tone goes from below -1000 to above 1000: its frequency times its
// length (the near-silence a converter leaves around a tone is not counted).
size_t rises(const std::vector<short>& samples) {
  size_t n = 0;
  bool low = false;
  for (short s : samples) {
    // A rise counts only after a low, so noise around one threshold is not counted twice. A tone
    // that starts at zero going up loses its first rise: one second of 400 Hz gives 399, within
    // the difference of 2 that the checks allow.
    if (s < -1000) low = true;
    if (low && s > 1000) {
      ++n;
      low = false;
    }
  }
  return n;
}

TEST(Qz7VoiceWav, AnInAtAnotherRateComesOutAt8000SamplesASecond) {
  struct Case {
    int rate;
    int channels;
  };
  for (const Case c : {Case{16000, 1}, Case{44100, 2}, Case{8000, 2}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
    fakes::TempDir dir;
    const std::string in = dir.path() + "/in.wav";
    // One second of 400 Hz.
    const std::vector<short> tone = sine(400, c.rate, size_t(c.rate));
    std::vector<short> interleaved;
    // All channels carry the same sample, so taking one channel or the average gives the tone at
    // its own level, and a sum would show as twice the loudness.
    for (short s : tone)
      for (int ch = 0; ch < c.channels; ++ch) interleaved.push_back(s);
    write_wav(in, c.rate, c.channels, SF_FORMAT_PCM_16, interleaved);
    auto voice = open_card(wav(in, "", true));
    ASSERT_NE(voice, nullptr);
    voice->start_capture();
    const std::vector<short> got = captured(*voice, 8400);
    // A second of the tone in the first 8000 samples (give or take the
    // converter's few samples of delay), silence after.
    const std::vector<short> second(got.begin(), got.begin() + 8000);
    EXPECT_NEAR(double(rises(second)), 400.0, 2.0);
    int loudest = 0;
    for (short s : second) loudest = std::max(loudest, std::abs(int(s)));
    EXPECT_NEAR(loudest, 16000, 400);
    // The 100 samples after the second are left unchecked for the converter's tail.
    for (size_t i = 8100; i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
  }
}

// The first place where `part` stands in `whole`, or -1.
long find_run(const std::vector<short>& whole, const std::vector<short>& part) {
  if (part.empty()) return 0;
  // Adding on the left avoids an unsigned underflow when part is longer than whole; the loop then
  // does not run.
  for (size_t i = 0; i + part.size() <= whole.size(); ++i)
    if (std::equal(part.begin(), part.end(), whole.begin() + long(i))) return long(i);
  return -1;
}

TEST(Qz7VoiceWav, NormalModeIsARealTimeDeviceAndOutHoldsWhatTheSpeakerPlayed) {
  for (const int rate : {8000, 16000}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    fakes::TempDir dir;
    const std::string in = dir.path() + "/in.wav", out = dir.path() + "/out.wav";
    // Both hold five seconds. At kVoiceRate the samples come through unchanged and the pattern can
    // be found exactly; at 16000 the conversion changes the values, so a tone is counted instead.
    const std::vector<short> recorded =
        rate == kVoiceRate ? pattern(40000) : sine(400, rate, 80000);
    write_wav(in, rate, 1, SF_FORMAT_PCM_16, recorded);
    const auto opened = Clock::now();
    auto voice = open_card(wav(in, out, false));
    ASSERT_NE(voice, nullptr);
    voice->start_capture();
    const auto began = Clock::now();
    const std::vector<short> got = captured(*voice, 4000);
    // 4000 samples are half a second of the device's clock, whatever IN's rate.
    EXPECT_GE(seconds_since(began), 0.45);
    voice->stop_capture();
    if (rate == kVoiceRate) {
      // Any position in IN will do: the device has been running since it was opened, so the
      // capture need not begin at the first sample.
      EXPECT_GE(find_run(recorded, got), 0) << "the captured samples are not a run of IN";
    } else {
      EXPECT_NEAR(double(rises(got)), 200.0, 2.0);
    }

    const std::vector<short> played = pattern(3000, 3);
    voice->play(played.data(), 1000);
    voice->play(played.data() + 1000, 2000);
    const auto drain_called = Clock::now();
    voice->drain(kLongWait);
    // Everything played, and OUT is readable with all of it and the silence
    // before: as long as the device has run.
    const double ran = std::chrono::duration<double>(drain_called - opened).count();
    const Wav so_far = read_wav(out);
    ASSERT_TRUE(so_far.opened);
    EXPECT_EQ(so_far.info.samplerate, kVoiceRate);
    // The 3000 played samples last 0.375 s and follow what the device had run by then. The
    // allowance of 400 samples is 50 ms.
    EXPECT_GE(double(so_far.samples.size()), (ran + 0.375) * kVoiceRate - 400);
    const long at = find_run(so_far.samples, played);
    EXPECT_GE(at, 0) << "OUT does not hold the played samples in order";
    for (long i = 0; i < at; ++i) ASSERT_EQ(so_far.samples[size_t(i)], 0) << i;
    // drain() brought the header up to date with what was played.
    EXPECT_GE(header_data_bytes(out), 2 * (at + long(played.size())));
    voice.reset();
    const double lived = seconds_since(opened);
    const Wav after = read_wav(out);
    // opened was taken before the card existed, so lived is at least the device's time and limits
    // how much OUT can hold.
    EXPECT_LE(double(after.samples.size()), lived * kVoiceRate + 100);
    EXPECT_GE(after.samples.size(), so_far.samples.size());
    EXPECT_EQ(header_data_bytes(out), long(2 * after.samples.size()));
  }
}

TEST(Qz7VoiceWav, AFileThatCannotBeUsedIsAClearError) {
  fakes::TempDir dir;
  const std::string good_in = dir.path() + "/in.wav";
  write_wav(good_in, kVoiceRate, 1, SF_FORMAT_PCM_16, pattern(100));
  std::ofstream(dir.path() + "/junk.wav") << "not a sound file";
  // A missing IN is refused in both modes at opening, not at the first capture. The last case has
  // a readable IN, which leaves OUT as the reason.
  const std::pair<SoundWiring, std::string> cases[] = {
      {wav(dir.path() + "/missing.wav", "", false), "cannot read " + dir.path() + "/missing.wav"},
      {wav(dir.path() + "/missing.wav", "", true), "cannot read " + dir.path() + "/missing.wav"},
      {wav(dir.path() + "/junk.wav", "", false), "cannot read " + dir.path() + "/junk.wav"},
      {wav(good_in, dir.path() + "/no/such/dir/out.wav", false), "cannot create"},
  };
  for (const auto& [wiring, reason] : cases) {
    SCOPED_TRACE(reason);
    std::string error;
    EXPECT_EQ(open_voice_io(wiring, error), nullptr);
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

// ---- No card ----

TEST(Qz7VoiceNone, CapturesSilenceInRealTimeAndPlaysNothing) {
  auto voice = open_card(none());
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->describe(), "no sound card");
  int16_t one = 0;
  EXPECT_EQ(voice->capture(&one, 1, 0), 0u);
  voice->start_capture();
  const auto began = Clock::now();
  EXPECT_EQ(captured(*voice, 800), std::vector<short>(800, 0));
  EXPECT_GE(seconds_since(began), 0.099);
  const std::vector<short> played = pattern(100);
  voice->play(played.data(), played.size());
  // No device takes the samples, and drain() must return all the same.
  EXPECT_TRUE(host::testing::finishes([&] { voice->drain(kLongWait); }));
}

// ---- The queues between the program and a device ----

// Runs the device side: `blocks` calls of `frames` samples, recording `in`
// (nullptr: silence); returns what it played.
std::vector<short> device_blocks(VoiceStream& stream, size_t blocks, size_t frames,
                                 const short* in = nullptr) {
  std::vector<short> out(blocks * frames, 12345);
  for (size_t b = 0; b < blocks; ++b)
    stream.process(in != nullptr ? in + b * frames : nullptr, out.data() + b * frames, frames);
  return out;
}

TEST(Qz7VoiceStream, PlaybackWaitsForItsCushionThenPlaysWithoutGaps) {
  struct Case {
    size_t queued;
    size_t silent_blocks;  // of 40 samples before the first played sample
  };
  // Below the cushion, the samples wait until the first of them has waited
  // as long as the cushion lasts; at the cushion they play at once.
  for (const Case c :
       {Case{100, kPlaybackCushion / 40}, Case{kPlaybackCushion, 0}, Case{2000, 0}}) {
    SCOPED_TRACE(c.queued);
    VoiceStream stream;
    EXPECT_EQ(device_blocks(stream, 3, 40), std::vector<short>(120, 0));  // empty: silence
    const std::vector<short> played = pattern(c.queued);
    stream.play(played.data(), played.size());
    // The queued samples rounded up to whole blocks, and two blocks more to see the silence after
    // them: 100 samples need 3 blocks, of which the last is half silent.
    const size_t blocks = c.silent_blocks + (c.queued + 39) / 40 + 2;
    const std::vector<short> out = device_blocks(stream, blocks, 40);
    const size_t start = c.silent_blocks * 40;
    EXPECT_EQ(std::vector<short>(out.begin(), out.begin() + long(start)),
              std::vector<short>(start, 0));
    EXPECT_EQ(std::vector<short>(out.begin() + long(start), out.begin() + long(start + c.queued)),
              played);
    EXPECT_EQ(std::vector<short>(out.begin() + long(start + c.queued), out.end()),
              std::vector<short>(out.size() - start - c.queued, 0));
    EXPECT_EQ(stream.counters().played, c.queued);
  }
}

TEST(Qz7VoiceStream, PacketsInBurstsPlayWithoutGapsOnceTheCushionIsBuilt) {
  // Packets of 320 samples (40 ms), due every 40 ms of device time; every
  // third one comes 50 ms late and holds back the ones behind it. Played at
  // once, the second packet would be missed; with the cushion nothing is
  // heard twice, lost or interrupted.
  constexpr size_t kPacket = 320, kPackets = 30, kLate = 400;
  const std::vector<short> talk = pattern(kPacket * kPackets);
  std::vector<size_t> arrival(kPackets);
  for (size_t k = 0; k < kPackets; ++k) {
    // Packet 1 is due at 320 and comes at 720; packet 2, due at 640, is held back to 720 by the
    // next line.
    arrival[k] = k * kPacket + (k % 3 == 1 ? kLate : 0);
    if (k > 0) arrival[k] = std::max(arrival[k], arrival[k - 1]);
  }
  VoiceStream stream;
  std::vector<short> out;
  size_t sent = 0;
  // Time is counted in samples. Packets that have arrived are queued before the block of that
  // moment is played, and ten packets' time more lets the talk run out.
  for (size_t now = 0; now < (kPackets + 10) * kPacket; now += 40) {
    while (sent < kPackets && arrival[sent] <= now) {
      stream.play(talk.data() + sent * kPacket, kPacket);
      ++sent;
    }
    const std::vector<short> o = device_blocks(stream, 1, 40);
    out.insert(out.end(), o.begin(), o.end());
  }
  // The talk is found in one piece, and it starts exactly one cushion after the first packet came
  // at time 0.
  EXPECT_EQ(find_run(out, talk), long(kPlaybackCushion));
  EXPECT_EQ(stream.counters().gaps, 1u);  // at the end of the talk only
  EXPECT_EQ(stream.counters().dropped, 0u);
}

TEST(Qz7VoiceStream, AFullPlaybackQueueLetsTheOldestGo) {
  VoiceStream stream;
  const std::vector<short> played = pattern(kPlaybackLimit + 1500);
  stream.play(played.data(), played.size());
  EXPECT_EQ(stream.counters().dropped, 1500u);
  // The comparison needs kPlaybackLimit to be a multiple of the 40-sample block, as out holds
  // whole blocks.
  const std::vector<short> out = device_blocks(stream, kPlaybackLimit / 40, 40);
  EXPECT_EQ(out, std::vector<short>(played.begin() + 1500, played.end()));
}

TEST(Qz7VoiceStream, CaptureQueuesOnlyWhileCapturingAndKeepsTheNewest) {
  VoiceStream stream;
  const std::vector<short> mic = pattern(kCaptureLimit + 2000);
  device_blocks(stream, 10, 40, mic.data());  // not capturing: nothing kept
  std::vector<int16_t> got(mic.size());
  EXPECT_EQ(stream.capture(got.data(), 1, kLongWait), 0u);
  stream.start_capture();
  EXPECT_EQ(stream.capture(got.data(), 1, 0), 0u);  // nothing recorded yet
  device_blocks(stream, mic.size() / 40, 40, mic.data());
  // Asking for more than is there with a time-out of 0 gives what is queued instead of waiting.
  EXPECT_EQ(stream.capture(got.data(), got.size(), 0), kCaptureLimit);
  EXPECT_EQ(std::vector<short>(got.begin(), got.begin() + kCaptureLimit),
            std::vector<short>(mic.begin() + 2000, mic.end()));
  EXPECT_EQ(stream.counters().missed, 2000u);
  // A new turn starts empty.
  device_blocks(stream, 5, 40, mic.data());
  // The 200 samples just queued belong to the turn that ends here and must not turn up in the
  // next.
  stream.stop_capture();
  stream.start_capture();
  EXPECT_EQ(stream.capture(got.data(), 1, 0), 0u);
}

TEST(Qz7VoiceStream, AStalledDeviceNeverHangsCaptureOrDrain) {
  VoiceStream stream;
  stream.start_capture();
  std::vector<int16_t> got(800);
  auto began = Clock::now();
  // Nothing calls process() in this test, so the time-out is the only thing that can end either
  // wait.
  EXPECT_TRUE(
      host::testing::finishes([&] { EXPECT_EQ(stream.capture(got.data(), 800, 150), 0u); }));
  EXPECT_GE(seconds_since(began), 0.149);
  const std::vector<short> played = pattern(1000);
  stream.play(played.data(), played.size());
  began = Clock::now();
  EXPECT_TRUE(host::testing::finishes([&] { stream.drain(150); }));
  EXPECT_GE(seconds_since(began), 0.149);
  // Giving up does not throw the samples away: they are still queued.
  EXPECT_EQ(stream.playback_waiting(), 1000u);
}

TEST(Qz7VoiceStream, CaptureWaitsForTheDeviceAndDrainForThePlayback) {
  VoiceStream stream;
  stream.start_capture();
  const std::vector<short> played = pattern(100);  // below the cushion: drain plays it at once
  stream.play(played.data(), played.size());
  std::atomic<bool> stop{false};
  // Written by the device thread alone and read after join(), so it needs no lock.
  std::vector<short> heard;
  std::thread device([&] {
    const std::vector<short> mic = pattern(40, 5);
    std::vector<short> out(40);
    while (!stop.load()) {
      // 40 samples are 5 ms of sound, so with the sleep below this runs at about a device's pace.
      stream.process(mic.data(), out.data(), 40);
      heard.insert(heard.end(), out.begin(), out.end());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<int16_t> got(400);
  EXPECT_EQ(stream.capture(got.data(), got.size(), kLongWait), got.size());
  // start_capture() came before the thread, so the queue begins at the start of a block.
  EXPECT_EQ(std::vector<short>(got.begin(), got.begin() + 40), pattern(40, 5));
  stream.drain(kLongWait);
  EXPECT_EQ(stream.playback_waiting(), 0u);
  stop.store(true);
  device.join();
  EXPECT_GE(find_run(heard, played), 0);
}

TEST(Qz7DeviceRate, ADeviceAtItsOwnRateRecordsAndPlaysAt8000SamplesASecond) {
  struct Case {
    uint32_t rate;
    size_t block;
    bool resampled;
  };
  for (const Case c : {Case{48000, 480, true}, Case{44100, 256, true}, Case{8000, 80, false}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz in blocks of " + std::to_string(c.block));
    VoiceStream stream;
    DeviceRate device;
    device.reset(c.rate, c.block);
    EXPECT_EQ(device.resampling(), c.resampled);
    // About a second of a 400 Hz tone at the device's rate, recorded.
    const size_t blocks = c.rate / c.block;
    // Whole blocks only: 44100 / 256 gives 172 blocks, or 44032 frames.
    const size_t frames = blocks * c.block;
    std::vector<float> mic(frames), out(c.block);
    for (size_t i = 0; i < frames; ++i)
      mic[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 400.0 * double(i) / c.rate));
    stream.start_capture();
    std::vector<int16_t> got(c.block);
    std::vector<short> recorded;
    for (size_t b = 0; b < blocks; ++b) {
      device.process(stream, mic.data() + b * c.block, out.data(), c.block);
      // The queue is emptied after each block, with no waiting, as this same thread is the device.
      const size_t n = stream.capture(got.data(), got.size(), 0);
      recorded.insert(recorded.end(), got.begin(), got.begin() + long(n));
    }
    // The count is exact, rounded down: 44032 * 8000 / 44100 gives 7987.
    EXPECT_EQ(recorded.size(), size_t(uint64_t(frames) * kVoiceRate / c.rate));
    EXPECT_NEAR(double(rises(recorded)), 400.0 * double(frames) / c.rate, 2.0);

    // A second of a 400 Hz tone at 8000 Hz, played.
    const std::vector<short> tone = sine(400, kVoiceRate, kVoiceRate);
    // The whole second is queued at once, so the playback queue has to hold 8000 samples for the
    // count at the end to be right.
    stream.play(tone.data(), tone.size());
    std::vector<float> speaker;
    // A fifth more blocks than a second takes, so that the converter's delay and the part lost to
    // whole blocks do not cut the tone off.
    for (size_t b = 0; b < blocks + blocks / 5; ++b) {
      device.process(stream, nullptr, out.data(), c.block);
      speaker.insert(speaker.end(), out.begin(), out.end());
    }
    std::vector<short> heard;
    for (float x : speaker) heard.push_back(short(std::lrint(x * 32768.0f)));
    EXPECT_NEAR(double(rises(heard)), 400.0, 2.0);
    int loudest = 0;
    for (short s : heard) loudest = std::max(loudest, std::abs(int(s)));
    EXPECT_NEAR(loudest, 16000, 400);
    EXPECT_EQ(stream.counters().played, tone.size());
  }
}

// ---- The host audio device ----

TEST(Qz7VoicePortAudio, WithoutADeviceOpeningIsRefusedAndNothingReachesTheTerminal) {
  fakes::TempDir home;
  // With an empty home directory, no .asoundrc of the user can add or change a device.
  host::testing::ScopedEnv env("HOME", home.path());
  host::testing::StderrCapture stderr_text;
  std::string named_error, default_error;
  const auto named = open_voice_io(audio("no such device anywhere"), named_error);
  std::unique_ptr<VoiceIo> default_device;
  // Tried only on a machine without sound hardware, as elsewhere the default device may well open.
  if (host::testing::no_sound_hardware()) default_device = open_voice_io(audio(), default_error);
  // The capture of stderr ends before the checks, so text() holds what opening wrote and not the
  // test's own output.
  stderr_text.restore();
  EXPECT_EQ(named, nullptr);
  EXPECT_NE(named_error.find("no audio output device named \"no such device anywhere\""),
            std::string::npos)
      << named_error;
  if (host::testing::no_sound_hardware()) {
    EXPECT_EQ(default_device, nullptr);
    EXPECT_NE(default_error.find("no audio output device"), std::string::npos) << default_error;
  }
  EXPECT_EQ(stderr_text.text(), "");
}

TEST(Qz7VoicePortAudio, AStreamOnAnAlsaNullDeviceCapturesAndPlays) {
  fakes::TempDir home;
  // ALSA reads this file for its device definitions, so it has to be written before the open. A
  // null device accepts all samples and discards them.
  std::ofstream(home.path() + "/.asoundrc") << "pcm.!default { type null }\n";
  host::testing::ScopedEnv env("HOME", home.path());
  host::testing::StderrCapture stderr_text;
  std::string error, description;
  size_t got = 0;
  {
    // The inner scope closes the voice before stderr is restored, so messages from closing count
    // too. What the checks need is copied out first.
    auto voice = open_voice_io(audio(), error);
    ASSERT_NE(voice, nullptr) << error;
    description = voice->describe();
    voice->start_capture();
    // The null device keeps no time of its own: only the count is checked.
    std::vector<int16_t> samples(1600);
    got = voice->capture(samples.data(), samples.size(), kLongWait);
    voice->stop_capture();
    const std::vector<short> played = pattern(1600);
    voice->play(played.data(), played.size());
    EXPECT_TRUE(host::testing::finishes([&] { voice->drain(kLongWait); }));
  }
  stderr_text.restore();
  // It takes any rate: the stream runs at the voice's own.
  EXPECT_NE(description.find(" at 8000 Hz"), std::string::npos) << description;
  EXPECT_EQ(description.find("resampled"), std::string::npos) << description;
  EXPECT_EQ(got, 1600u);
  EXPECT_EQ(stderr_text.text(), "");
}

}  // namespace
}  // namespace korvex::qz7
