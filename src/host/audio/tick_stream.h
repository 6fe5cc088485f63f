// The sample clock of a host sound card: "one sample per tick at
// kTimerClockHz / divisor ticks a second", kept by the audio device's own
// clock. It sits between the program thread, which makes the SampleDevice
// calls, and the device's thread or callback, which calls process() with a
// block of frames at the device's rate. Every real backend (PortAudio, WAV
// files) is this core plus the code that feeds it.
//
// The tick clock: process() turns device frames into ticks exactly (an
// integer count, kTimerClockHz * frames / (divisor * device rate)), so a
// minute of device frames is a minute of ticks to the tick. When the device
// runs at the tick rate (within kSameRateTolerance, e.g. 8008 Hz for the
// 8007.9 ticks a second of divisor 149) a frame is a tick and nothing is
// resampled; otherwise both directions go through a RateConverter.
//
// Capture: device frames, resampled to the tick rate, become 8-bit ADC values
// (128 = silence, clamped to 0..255) in a small queue. input() returns the
// oldest waiting one and blocks while none is there. Until the program first
// reads, samples older than kCaptureWindow are let go, so the first sample
// after a pause (a 0.65 s tone, say) is fresh. From the first read on the
// queue keeps kCaptureSlack more: a reader that began with a full window
// waiting (a talker after its tone, whose listener gets that window as its
// cushion) may still be that late before a sample is lost. With no room
// above the window, any delay of the talker while it took the backlog would
// cut samples out of the middle of its stream. A device without input gives
// silence at the same pace.
//
// Playback: output() queues the level and blocks while kPlaybackDepth of
// levels wait. The device side takes one level per tick; when none is
// waiting the DAC holds the last level (no click, no jump to silence, and
// the device is fed as usual), and while the speaker is on such held ticks
// are counted as underruns. The levels then pass the card's output stage
// (output_stage.h) and are resampled to the device rate; with the speaker
// off the output is silence. The levels the program wrote are never changed
// before that stage. The speaker switch travels with the levels: a switch
// made after some output takes effect when those levels have played.
//
// Pacing lives in input() and output(): each blocks until its sample's slot
// on the device clock. wait_tick() returns at once.
//
// Blocking: the program sleeps in futex(2) (wake_signal.h), woken at most
// once per process() call; process() never blocks, allocates or makes a
// system call unless the program sleeps. If the device stops calling for
// the stall time-out (a stream that died, or one that never started), the
// program is paced by the host's monotonic clock instead, sleeping in steps
// of kHostClockStep, with silent input and discarded output, until the device
// calls again; clock_note() says so.
//
// Nothing here owns a thread: outside start()..stop() nothing runs.
//
// Threads: start(), stop(), drain(), device_failed(), input(), output(),
// speaker() and clock_note() on the program thread; process() on the device
// thread, only between start() and stop(); counters() and the waiting
// counts from anywhere.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/audio/output_stage.h"
#include "host/audio/rate_clock.h"
#include "host/audio/rate_converter.h"
#include "host/audio/sample_rings.h"
#include "host/audio/wake_signal.h"
#include "machine/sound.h"

namespace korvex::host {

// A device this close to the tick rate runs unresampled, one frame a tick.
constexpr double kSameRateTolerance = 2e-4;
// Capture samples older than this are let go until the program reads.
constexpr std::chrono::milliseconds kCaptureWindow{40};
// How much later than that a reader may be before it loses samples.
constexpr std::chrono::milliseconds kCaptureSlack{160};
// Levels the program may write ahead of the device.
constexpr std::chrono::milliseconds kPlaybackDepth{40};
// A device that has not called for this long has stalled.
constexpr std::chrono::milliseconds kStallTimeout{200};
// Paced by the host clock, the program runs at most this far ahead of it.
constexpr std::chrono::milliseconds kHostClockStep{5};
// Device rates the stream takes (a device outside them is not used).
constexpr uint32_t kMinDeviceRate = 1000;
constexpr uint32_t kMaxDeviceRate = 768000;

class TickStream {
 public:
  using Clock = std::chrono::steady_clock;

  struct Counters {
    uint64_t ticks = 0;   // ticks the device clock has made since start()
    uint64_t held = 0;    // of those, ticks that held the last level with the speaker on
    uint64_t let_go = 0;  // capture samples nobody read in time
  };

  explicit TickStream(std::chrono::milliseconds stall_timeout = kStallTimeout);
  TickStream(const TickStream&) = delete;
  TickStream& operator=(const TickStream&) = delete;

  // Sampling mode on, for a device at device_rate frames a second (clamped
  // to kMinDeviceRate..kMaxDeviceRate). Before the device starts calling.
  void start(uint16_t divisor, uint32_t device_rate);
  // The device will not call (its stream did not open): paced by the host
  // clock from now on, with `why` in clock_note().
  void device_failed(const std::string& why);
  // Waits until the levels written so far have played (at most the queue
  // depth, or until the device is seen to have stalled). Before the device
  // stops calling.
  void drain();
  // Sampling mode off, after the device has stopped calling.
  void stop();
  bool running() const { return running_; }

  uint8_t input();
  void output(uint8_t level);
  void speaker(bool on);

  // Empty, or why the program is being paced by the host clock.
  const std::string& clock_note() const { return note_; }
  double tick_rate() const { return tick_rate_; }
  uint32_t device_rate() const { return device_rate_; }
  bool resampling() const { return resampling_; }
  size_t capture_limit() const { return capture_.limit(); }
  size_t playback_depth() const { return depth_; }
  size_t capture_waiting() const { return capture_.waiting(); }
  size_t playback_waiting() const { return playback_.waiting(); }
  Counters counters() const;

  // Device side: one block of frames; in (nullptr: silence) is what the
  // device recorded, out (nullptr: nobody listens) is filled with what it is
  // to play, both mono at the device rate.
  void process(const float* in, float* out, size_t frames);

 private:
  void capture(const float* in, size_t frames, size_t ticks);
  void playback(float* out, size_t frames, size_t ticks);

  template <class Done>
  void await(Done done);
  bool paced_by_clock();
  void enter_host_clock(const std::string& why, Clock::time_point now);
  void host_clock_slot();

  const std::chrono::milliseconds stall_timeout_;
  bool running_ = false;
  double tick_rate_ = 0.0;
  uint32_t device_rate_ = 0;
  bool resampling_ = false;

  // Device side.
  RateClock clock_;       // device frames to ticks
  size_t max_block_ = 0;  // frames per step of process()
  std::vector<float> in_ticks_;
  std::vector<float> out_ticks_;
  RateConverter capture_converter_;
  RateConverter playback_converter_;
  OutputStage stage_;
  uint8_t dac_level_ = machine::kSilentLevel;

  CaptureRing capture_;
  PlaybackRing playback_;
  size_t depth_ = 0;
  std::atomic<bool> speaker_on_{false};  // for ticks with no level waiting
  std::atomic<uint64_t> calls_{0};
  std::atomic<uint64_t> ticks_{0};
  std::atomic<uint64_t> held_{0};
  std::atomic<uint64_t> let_go_{0};
  WakeSignal wake_;

  // Program side.
  bool speaker_ = false;
  bool reading_ = false;      // input() has been called since start()
  size_t reading_limit_ = 0;  // the capture queue's limit from then on
  uint64_t seen_calls_ = 0;
  Clock::time_point seen_at_{};
  bool host_clock_ = false;
  bool device_failed_ = false;
  uint64_t host_clock_calls_ = 0;
  Clock::time_point host_clock_epoch_{};
  uint64_t host_clock_ticks_ = 0;
  std::string note_;
};

}  // namespace korvex::host
