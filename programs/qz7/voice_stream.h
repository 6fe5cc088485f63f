// The meeting point of qz7's program thread and a real-time sound device's
// thread (PortAudio's callback, or the thread of a WAV pair), at 8000
// samples a second. It holds the VoiceIo calls' queues; the device calls
// process() with each block of samples it records and wants to play.
//
// Capture: while capturing, process() puts the recorded samples in a queue
// of kCaptureLimit samples; when the program falls behind the oldest are
// let go, so what it reads is never older than that. start_capture() and
// stop_capture() empty the queue; stopped, nothing is queued.
//
// Playback: play() puts samples in a queue of kPlaybackLimit samples and
// never waits; when it is full the oldest are let go. The device starts
// playing from an empty queue only once kPlaybackCushion of samples wait
// (or the first of them has waited that long, or drain() asks), so that
// packets coming in bursts play without gaps; until then, and whenever the
// queue runs dry, it plays silence and the cushion is built again.
//
// Waiting: capture() and drain() sleep in futex(2) (wake_signal.h), woken
// at most once per process() call, and give up at their time-outs, so a
// device that stalls never hangs them. process() never blocks, allocates or
// makes a system call unless the program sleeps.
//
// Threads: the program calls everything but process(); the device calls
// process(), and counters() from anywhere.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "host/audio/sample_rings.h"
#include "host/audio/wake_signal.h"

namespace korvex::qz7 {

// Recorded samples the program may fall behind by.
constexpr size_t kCaptureLimit = 4000;  // 500 ms
// Samples waiting to be played.
constexpr size_t kPlaybackLimit = 8000;  // 1 s
// What playback waits for before it starts from an empty queue.
constexpr size_t kPlaybackCushion = 480;  // 60 ms

class VoiceStream {
 public:
  using Clock = std::chrono::steady_clock;

  struct Counters {
    uint64_t recorded = 0;  // samples the device recorded while capturing
    uint64_t missed = 0;    // of those, let go because the program was behind
    uint64_t played = 0;    // queued samples the device played
    uint64_t dropped = 0;   // queued samples let go because the queue was full
    uint64_t gaps = 0;      // times the queue ran dry while playing
  };

  VoiceStream();
  VoiceStream(const VoiceStream&) = delete;
  VoiceStream& operator=(const VoiceStream&) = delete;

  // Program side.
  void start_capture();
  void stop_capture();
  bool capturing() const { return capturing_.load(std::memory_order_relaxed); }
  size_t capture(int16_t* samples, size_t n, int timeout_ms);
  void play(const int16_t* samples, size_t n);
  void drain(int timeout_ms);
  size_t playback_waiting() const { return playback_.waiting(); }
  Counters counters() const;

  // Device side: `frames` samples it recorded (nullptr: silence) and room
  // for as many to play (nullptr: nobody listens; the queue still drains).
  void process(const int16_t* in, int16_t* out, size_t frames);

 private:
  void empty_capture();

  host::LettingGoRing<int16_t> capture_;
  host::LettingGoRing<int16_t> playback_;
  host::WakeSignal wake_;
  std::atomic<bool> capturing_{false};
  std::atomic<bool> flush_{false};  // play what waits, cushion or not

  // Device side.
  bool playing_ = false;
  size_t cushion_wait_ = 0;  // samples played as silence since the queue had some

  std::atomic<uint64_t> recorded_{0};
  std::atomic<uint64_t> missed_{0};
  std::atomic<uint64_t> played_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<uint64_t> gaps_{0};
};

// A block deadline from a time-out in milliseconds (negative: none left).
VoiceStream::Clock::time_point deadline_after(int timeout_ms);

}  // namespace korvex::qz7
