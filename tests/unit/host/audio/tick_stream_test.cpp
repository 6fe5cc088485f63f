#include "host/audio/tick_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "audio_test_support.h"
#include "machine/sound.h"

namespace korvex::host {
namespace {

using testing::eventually;
using testing::finishes;
using namespace std::chrono_literals;

constexpr uint16_t kDivisor = 149;  // 8007.9 ticks a second
// A stall time-out this long keeps the host clock from taking over while a test calls process() at
// its own speed.
constexpr auto kNeverStalls = std::chrono::hours(1);

// Plays what the program writes through `ticks` ticks of a device at the tick
// rate, the program keeping up to `given` levels of `level` queued.
std::vector<float> play_level(uint8_t level, size_t given, size_t ticks,
                              TickStream::Counters& counters) {
  TickStream s(kNeverStalls);
  // At 8008 Hz one frame is one tick, so processing n frames uses up n levels.
  s.start(kDivisor, 8008);
  s.speaker(true);
  std::vector<float> out(ticks);
  size_t sent = 0;
  for (size_t done = 0; done < ticks;) {
    // Filling stops at the queue's depth because output() would otherwise wait for a process()
    // call that only this thread makes. Once `given` levels are sent, the remaining ticks find the
    // queue empty.
    while (sent < given && s.playback_waiting() < s.playback_depth()) {
      s.output(level);
      ++sent;
    }
    const size_t n = std::min<size_t>(64, ticks - done);
    s.process(nullptr, out.data() + done, n);
    done += n;
  }
  counters = s.counters();
  return out;
}

// Largest magnitude in the half-open range from `from` to `to`.
float peak(const std::vector<float>& v, size_t from, size_t to) {
  float most = 0.0f;
  for (size_t i = from; i < to; ++i) most = std::max(most, std::fabs(v[i]));
  return most;
}

TEST(TickStream, AMinuteOfDeviceFramesIsAMinuteOfTicksBothWays) {
  const double minute_of_ticks = 60.0 * machine::tick_rate(kDivisor);
  struct Case {
    uint32_t device_rate;
    bool resampled;
    double expected;
    double tolerance;
  };
  for (const Case& c :
       {Case{48000, true, minute_of_ticks, 2.0},
        // One frame a tick: the device's 8008 Hz (0.0015 % off
        // the 8007.9 ticks) is the clock.
        Case{8008, false, 60.0 * 8008, 0.0},
        // 0.1 % off either way would drift 3.6 s an hour
        // from the other side: resampled.
        Case{8016, true, minute_of_ticks, 2.0}, Case{8000, true, minute_of_ticks, 2.0},
        // So is 0.05 %.
        Case{8004, true, minute_of_ticks, 2.0}}) {
    TickStream s(kNeverStalls);
    s.start(kDivisor, c.device_rate);
    EXPECT_EQ(s.resampling(), c.resampled) << c.device_rate;
    s.speaker(true);
    std::vector<float> in(256, 0.25f), out(256);
    uint64_t read = 0, written = 0;
    const uint64_t frames = 60ull * c.device_rate;
    for (uint64_t f = 0; f < frames; f += 256) {
      while (s.playback_waiting() < s.playback_depth()) s.output(uint8_t(written++));
      s.process(in.data(), out.data(), size_t(std::min<uint64_t>(256, frames - f)));
      for (size_t k = s.capture_waiting(); k > 0; --k, ++read) s.input();
    }
    const uint64_t played = written - s.playback_waiting();
    EXPECT_NEAR(double(read), c.expected, c.tolerance) << c.device_rate;
    EXPECT_NEAR(double(played), c.expected, c.tolerance) << c.device_rate;
    EXPECT_EQ(s.counters().ticks, played) << c.device_rate;
    EXPECT_NEAR(double(played), minute_of_ticks, minute_of_ticks * kSameRateTolerance);
    EXPECT_EQ(s.counters().held, 0u) << c.device_rate;
    EXPECT_EQ(s.counters().let_go, 0u) << c.device_rate;
  }
}

TEST(TickStream, AnEmptyQueueHoldsTheLastLevelAndCountsTheTicks) {
  TickStream::Counters starved, fed;
  // Only 1000 levels are given for 4000 ticks, so 3000 ticks repeat the last one.
  const std::vector<float> held = play_level(200, 1000, 4000, starved);
  const std::vector<float> kept_up = play_level(200, 4000, 4000, fed);
  EXPECT_EQ(held, kept_up);  // as if the program had gone on writing 200
  EXPECT_GT(peak(held, 0, 100), 0.5f);
  EXPECT_EQ(starved.held, 3000u);
  EXPECT_EQ(fed.held, 0u);
}

TEST(TickStream, AHeldLevelSettlesToSilence) {
  for (uint32_t rate : {8008u, 48000u}) {
    TickStream s(kNeverStalls);
    s.start(kDivisor, rate);
    s.speaker(true);
    // A single level is written, and the rest of the second holds it. The output starts loud
    // within the first 20 ms but must fade below 0.001 by the last tenth, so a constant level does
    // not remain as an offset.
    s.output(255);
    std::vector<float> out(rate);  // one second
    for (size_t done = 0; done < out.size(); done += 256)
      s.process(nullptr, out.data() + done, std::min<size_t>(256, out.size() - done));
    EXPECT_GT(peak(out, 0, rate / 50), 0.5f) << rate;
    EXPECT_LT(peak(out, rate - rate / 10, rate), 1e-3f) << rate;
  }
}

TEST(TickStream, SpeakerOffIsSilenceFromWhereItWasSwitched) {
  TickStream s(kNeverStalls);
  s.start(kDivisor, 8008);
  std::vector<float> out(320);
  // The levels form a square wave that changes every 40 ticks. They are queued before any
  // process() call, here and below, so the queue must have room for 320 or output() would wait
  // forever.
  for (size_t i = 0; i < 300; ++i) s.output((i / 40) % 2 ? 0 : 255);
  s.process(nullptr, out.data(), 300);
  EXPECT_EQ(peak(out, 0, 300), 0.0f);

  s.speaker(true);
  for (size_t i = 0; i < 300; ++i) s.output((i / 40) % 2 ? 0 : 255);
  // The switch takes its place in the queue: the 300 levels before it still sound, and the 20
  // after it are frames 300 to 319.
  s.speaker(false);
  for (size_t i = 0; i < 20; ++i) s.output(255);
  s.process(nullptr, out.data(), 320);
  EXPECT_GT(peak(out, 0, 300), 0.1f);  // the levels before the switch play
  EXPECT_EQ(peak(out, 300, 320), 0.0f);
  s.process(nullptr, out.data(), 320);  // held, speaker off
  EXPECT_EQ(peak(out, 0, 320), 0.0f);
  // The last block ran on an empty queue, yet ticks with the speaker off do not count as held.
  EXPECT_EQ(s.counters().held, 0u);
}

TEST(TickStream, OutputWaitsWhileTheQueueIsFull) {
  TickStream s(kNeverStalls);
  s.start(kDivisor, 8008);
  const size_t depth = s.playback_depth();
  // Only the writer thread changes `most`, so its separate load and store cannot lose an update.
  std::atomic<size_t> written{0}, most{0};
  std::thread writer([&] {
    // The last five calls find the queue full, and each returns only after a tick has made room.
    for (size_t i = 0; i < depth + 5; ++i) {
      s.output(uint8_t(i));
      most.store(std::max(most.load(), s.playback_waiting()));
      written.fetch_add(1);
    }
  });
  ASSERT_TRUE(eventually([&] { return written.load() >= depth; }));
  // The count rises after output() returns, so a level still waiting for a place is not included.
  EXPECT_EQ(written.load(), depth);
  std::vector<float> out(1);
  for (size_t k = 1; k <= 5; ++k) {
    s.process(nullptr, out.data(), 1);  // one tick frees one place
    ASSERT_TRUE(eventually([&] { return written.load() >= depth + k; }));
    EXPECT_EQ(written.load(), depth + k);
    EXPECT_EQ(s.playback_waiting(), depth);
  }
  writer.join();
  EXPECT_LE(most.load(), depth);
}

TEST(TickStream, InputAfterALongPauseIsFresh) {
  TickStream s(kNeverStalls);
  s.start(kDivisor, 8008);
  // A sample of 0.5 reads back as 128 + 0.5 * 128 = 192; any other level below would be left over
  // from the old sound.
  const std::vector<float> old_sound(256, -0.5f), new_sound(256, 0.5f);
  size_t frames = 0;
  for (; frames < 5205; frames += 256) s.process(old_sound.data(), nullptr, 256);  // 0.65 s
  // Twice the capture limit of new sound, with nobody reading, pushes out everything captured
  // before.
  for (size_t f = 0; f < 2 * s.capture_limit(); f += 256, frames += 256)
    s.process(new_sound.data(), nullptr, 256);
  EXPECT_LE(s.capture_waiting(), s.capture_limit());
  // One frame is one tick, so each frame that is not waiting must have been let go.
  EXPECT_EQ(s.counters().let_go, frames - s.capture_waiting());
  while (s.capture_waiting() > 0) ASSERT_EQ(s.input(), 192);
}

// A talking turn: the tone is played while the card records what nobody
// reads, then the talker codes input, and early in its turn it is late by
// almost the whole slack. Every frame is numbered, so the samples read are
// counted against what the device recorded.
TEST(TickStream, ATalkerLateAfterItsToneMissesNoSample) {
  TickStream s(kNeverStalls);
  s.start(kDivisor, 8008);  // a frame is a tick
  uint64_t recorded = 0;
  // `frames` more recorded frames, each the number of the frame as an ADC value.
  const auto record = [&](size_t frames) {
    std::vector<float> in(frames);
    for (float& x : in) x = float(int(recorded++ % 256) - 128) / 128.0f;
    s.process(in.data(), nullptr, frames);
  };
  for (size_t written = 0; written < 5168; record(64)) {
    while (written < 5168 && s.playback_waiting() < s.playback_depth()) {
      s.output(uint8_t(written++));
    }
  }
  const size_t window = s.capture_limit();
  ASSERT_EQ(s.capture_waiting(), window);  // the newest 40 ms, kept
  const uint64_t let_go = s.counters().let_go;

  std::vector<uint8_t> read{s.input()};
  const uint64_t first = recorded - window;
  const auto read_all = [&] {
    while (s.capture_waiting() > 0) read.push_back(s.input());
  };
  read_all();
  const size_t slack = size_t(s.tick_rate() * kCaptureSlack.count() / 1000.0);
  for (size_t late = slack - 8; late > 0; late -= std::min<size_t>(late, 64)) {
    record(std::min<size_t>(late, 64));
  }
  read_all();
  for (int step = 0; step < 50; ++step) {
    record(40);
    read_all();
  }
  EXPECT_EQ(s.counters().let_go, let_go);
  ASSERT_EQ(read.size(), recorded - first);
  for (size_t i = 0; i < read.size(); ++i) {
    ASSERT_EQ(read[i], uint8_t((first + i) % 256)) << "sample " << i << " of the turn";
  }
}

TEST(TickStream, DrainReturnsWhenWhatWasWrittenHasPlayed) {
  TickStream s;
  s.start(kDivisor, 8008);
  testing::DeviceThread device(s, 8008, 64);
  // Twice the depth cannot all be queued at once, so the writes themselves depend on the device
  // thread.
  const size_t levels = 2 * s.playback_depth();
  for (size_t i = 0; i < levels; ++i) s.output(uint8_t(i));
  s.drain();
  EXPECT_EQ(s.playback_waiting(), 0u);
  EXPECT_GE(s.counters().ticks, levels);
  // The device thread ends first, so process() is not called while the stream is being stopped.
  device.stop();
  s.stop();
}

TEST(TickStream, WithoutDeviceCallsTheHostClockPacesTheProgram) {
  struct Case {
    const char* name;
    bool failed;  // told at once, or found out by the stall time-out
  };
  for (const Case& c : {Case{"stalled", false}, Case{"failed", true}}) {
    TickStream s;
    // Nobody calls process() from here on, so input() and output() can only go on by the host
    // clock.
    s.start(kDivisor, 8008);
    if (c.failed) s.device_failed("the stream did not open");
    constexpr size_t kTicks = 2000;
    std::vector<uint8_t> got;
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(finishes([&] {
      for (size_t i = 0; i < kTicks; ++i) got.push_back(s.input());
      for (size_t i = 0; i < kTicks; ++i) s.output(uint8_t(i));
    }));
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](uint8_t v) { return v == 128; })) << c.name;
    // Never faster than the ticks (levels fill the queue first, and the
    // program may run one clock step ahead).
    const double paced = double(2 * kTicks - s.playback_depth()) / s.tick_rate();
    // 4000 ticks less the queue's depth must pass in real time; 5 ms are allowed for the clock
    // step.
    EXPECT_GE(std::chrono::duration<double>(took).count(), paced - 0.005) << c.name;
    EXPECT_NE(s.clock_note().find("host clock"), std::string::npos) << c.name;
    if (c.failed) {
      EXPECT_NE(s.clock_note().find("did not open"), std::string::npos);
    } else {
      const std::vector<float> sound(64, 0.5f);
      // One call from the device ends the host clock's turn, and input() gives the device's sound
      // again instead of 128.
      s.process(sound.data(), nullptr, 64);  // the device is back
      EXPECT_EQ(s.input(), 192);
    }
  }
}

}  // namespace
}  // namespace korvex::host
