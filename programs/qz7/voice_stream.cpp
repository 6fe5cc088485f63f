/*
 * Passes samples between the program's calls and the device's process() through two queues.
 * Recorded samples go through capture_ while capturing_ is set; samples to play go through
 * playback_, where playing_ and cushion_wait_ decide whether each output sample comes from the
 * queue or is silence. The program sets the atomic flags, and process() ends by signalling wake_,
 * on which capture() and drain() sleep.
 */
#include "voice_stream.h"

#include <algorithm>

namespace korvex::qz7 {

VoiceStream::VoiceStream() {
  capture_.reset(kCaptureLimit);
  playback_.reset(kPlaybackLimit);
}

VoiceStream::Clock::time_point deadline_after(int timeout_ms) {
  return VoiceStream::Clock::now() + std::chrono::milliseconds(std::max(0, timeout_ms));
}

void VoiceStream::empty_capture() {
  int16_t sample;
  while (capture_.pop(sample)) {
  }
}

void VoiceStream::start_capture() {
  empty_capture();
  capturing_.store(true, std::memory_order_release);
}

void VoiceStream::stop_capture() {
  // Cleared before the queue is emptied, so a block that sees the flag down adds nothing
  // afterwards.
  capturing_.store(false, std::memory_order_release);
  empty_capture();
}

size_t VoiceStream::capture(int16_t* samples, size_t n, int timeout_ms) {
  const auto deadline = deadline_after(timeout_ms);
  size_t given = 0;
  for (;;) {
    while (given < n && capture_.pop(samples[given])) ++given;
    // Tested after the pops, so a stop or a time-out still returns the samples already taken,
    // possibly fewer than n.
    if (given == n || !capturing()) return given;
    if (Clock::now() >= deadline) return given;
    wake_.wait_until([&] { return capture_.waiting() > 0 || !capturing(); }, deadline);
  }
}

void VoiceStream::play(const int16_t* samples, size_t n) {
  uint64_t let_go = 0;
  for (size_t i = 0; i < n; ++i) let_go += playback_.push(samples[i]);
  if (let_go > 0) dropped_.fetch_add(let_go, std::memory_order_relaxed);
}

void VoiceStream::drain(int timeout_ms) {
  const auto deadline = deadline_after(timeout_ms);
  // Lets a tail shorter than the cushion start at once: 100 waiting samples would otherwise sit
  // behind up to 480 samples of silence.
  flush_.store(true, std::memory_order_release);
  while (playback_.waiting() > 0 && Clock::now() < deadline)
    wake_.wait_until([&] { return playback_.waiting() == 0; }, deadline);
  flush_.store(false, std::memory_order_release);
}

VoiceStream::Counters VoiceStream::counters() const {
  return {recorded_.load(std::memory_order_relaxed), missed_.load(std::memory_order_relaxed),
          played_.load(std::memory_order_relaxed), dropped_.load(std::memory_order_relaxed),
          gaps_.load(std::memory_order_relaxed)};
}

// ---- Device side ----

void VoiceStream::process(const int16_t* in, int16_t* out, size_t frames) {
  if (capturing_.load(std::memory_order_acquire)) {
    uint64_t let_go = 0;
    // Without input, zeros are queued, so a capturing program still receives samples at the
    // device's pace.
    for (size_t i = 0; i < frames; ++i) let_go += capture_.push(in != nullptr ? in[i] : 0);
    recorded_.fetch_add(frames, std::memory_order_relaxed);
    if (let_go > 0) missed_.fetch_add(let_go, std::memory_order_relaxed);
  }

  const bool flush = flush_.load(std::memory_order_acquire);
  uint64_t played = 0;
  for (size_t i = 0; i < frames; ++i) {
    int16_t sample = 0;
    if (!playing_) {
      const size_t waiting = playback_.waiting();
      if (waiting == 0) {
        cushion_wait_ = 0;
      } else if (waiting >= kPlaybackCushion || cushion_wait_ >= kPlaybackCushion || flush) {
        playing_ = true;
      } else {
        // Counts silent output samples while a short burst waits: 160 queued samples with nothing
        // following start playing after 480 of them.
        ++cushion_wait_;
      }
    }
    if (playing_) {
      if (playback_.pop(sample)) {
        ++played;
      } else {
        playing_ = false;
        cushion_wait_ = 0;
        // Running dry during a drain is the expected end of playback, not a gap.
        if (!flush) gaps_.fetch_add(1, std::memory_order_relaxed);
      }
    }
    if (out != nullptr) out[i] = sample;
  }
  if (played > 0) played_.fetch_add(played, std::memory_order_relaxed);
  wake_.signal();
}

}  // namespace korvex::qz7
