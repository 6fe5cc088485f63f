/*
 * Passes samples between a program thread, which blocks in input() and output(), and a device
 * thread, which runs process() and never waits. Two rings carry the samples; calls_, raised once
 * per process() call, shows the program that the device is alive. When that count stands still for
 * too long, the program is timed by the steady clock until it moves again. start() sizes every
 * buffer and must come before the first process() call.
 */
#include "host/audio/tick_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "machine/sound.h"

namespace korvex::host {

namespace {

// Sits just above the eight level bits: 0x180 is level 128 with the speaker on.
constexpr PlaybackRing::Entry kSpeakerBit = 0x100;
// process() works in steps of at most this many frames and about as many
// ticks, so its buffers stay small whatever the two rates.
constexpr size_t kMaxStepFrames = 1024;
constexpr size_t kMaxStepTicks = 4096;
// Queues never shorter than this, however slow the tick rate.
constexpr size_t kMinQueue = 16;

// 0.0 gives 128 and -1.0 gives 0, while 1.0 reaches 256 and is clamped to 255. NaN is caught first
// because clamp would let it through to lrint.
uint8_t adc_value(float x) {
  const float v = 128.0f + x * 128.0f;
  if (std::isnan(v)) return machine::kSilentLevel;
  return uint8_t(std::lrint(std::clamp(v, 0.0f, 255.0f)));
}

// Rounds up: 40 ms at 8007.9 ticks a second is 320.3, so 321.
size_t ticks_in(std::chrono::milliseconds span, double tick_rate) {
  return std::max(kMinQueue, size_t(std::ceil(tick_rate * double(span.count()) / 1000.0)));
}

TickStream::Clock::duration ticks_time(uint64_t ticks, double tick_rate) {
  return std::chrono::duration_cast<TickStream::Clock::duration>(
      std::chrono::duration<double>(double(ticks) / tick_rate));
}

}  // namespace

TickStream::TickStream(std::chrono::milliseconds stall_timeout) : stall_timeout_(stall_timeout) {}

void TickStream::start(uint16_t divisor, uint32_t device_rate) {
  tick_rate_ = machine::tick_rate(divisor);
  device_rate_ = std::clamp(device_rate, kMinDeviceRate, kMaxDeviceRate);
  resampling_ = std::fabs(double(device_rate_) - tick_rate_) > tick_rate_ * kSameRateTolerance;

  // Divisor 0 counts as 65536. The product is taken in 64 bits, since 65536 * 768000 does not fit
  // in 32.
  clock_.reset(machine::kTimerClockHz, uint64_t(divisor == 0 ? 65536 : divisor) * device_rate_);
  const double ticks_per_frame = resampling_ ? tick_rate_ / double(device_rate_) : 1.0;
  max_block_ =
      std::clamp(size_t(double(kMaxStepTicks) / ticks_per_frame), size_t(1), kMaxStepFrames);
  // The remainder clock_ carries can add a tick to a step, hence the spare room. At 48000 frames
  // and 8007.9 ticks a second, 1024 frames are 170.8 ticks, giving 173 places.
  const size_t max_ticks = size_t(std::ceil(double(max_block_) * ticks_per_frame)) + 2;
  in_ticks_.assign(max_ticks, 0.0f);
  out_ticks_.assign(max_ticks, 0.0f);
  if (resampling_) {
    capture_converter_.reset(ticks_per_frame, max_block_, max_ticks);
    playback_converter_.reset(1.0 / ticks_per_frame, max_ticks, max_block_);
  }
  stage_.reset(tick_rate_);
  dac_level_ = machine::kSilentLevel;

  reading_limit_ = ticks_in(kCaptureWindow + kCaptureSlack, tick_rate_);
  // Room for the larger limit is made here, so that input() can raise it while the device is
  // running.
  capture_.reset(ticks_in(kCaptureWindow, tick_rate_), reading_limit_);
  reading_ = false;
  depth_ = ticks_in(kPlaybackDepth, tick_rate_);
  playback_.reset(depth_ + 1);
  calls_.store(0);
  ticks_.store(0);
  held_.store(0);
  let_go_.store(0);

  seen_calls_ = 0;
  // Gives the device a full stall time-out to make its first call.
  seen_at_ = Clock::now();
  host_clock_ = false;
  device_failed_ = false;
  note_.clear();
  running_ = true;
}

void TickStream::device_failed(const std::string& why) {
  enter_host_clock(why, Clock::now());
  // Makes paced_by_clock() ignore the call count until the next start().
  device_failed_ = true;
}

void TickStream::drain() {
  if (!running_) return;
  // Gives up once the host clock has taken over, as nothing may be left to empty the queue.
  while (playback_.waiting() > 0 && !paced_by_clock())
    await([&] { return playback_.waiting() == 0; });
}

void TickStream::stop() {
  running_ = false;
}

TickStream::Counters TickStream::counters() const {
  return {ticks_.load(std::memory_order_relaxed), held_.load(std::memory_order_relaxed),
          let_go_.load(std::memory_order_relaxed)};
}

// ---- Program side ----

uint8_t TickStream::input() {
  if (!running_) return machine::kSilentLevel;
  if (!reading_) {
    reading_ = true;
    capture_.raise_limit(reading_limit_);
  }
  for (;;) {
    uint8_t value;
    // Samples already queued are handed out first, even when the host clock is pacing.
    if (capture_.pop(value)) return value;
    if (paced_by_clock()) {
      host_clock_slot();
      return machine::kSilentLevel;
    }
    await([&] { return capture_.waiting() > 0; });
  }
}

void TickStream::output(uint8_t level) {
  if (!running_) return;
  const PlaybackRing::Entry entry = PlaybackRing::Entry(level | (speaker_ ? kSpeakerBit : 0));
  for (;;) {
    // The ring's size is rounded up to a power of two, so depth_ is what bounds the delay, not a
    // full ring.
    if (playback_.waiting() < depth_ && playback_.push(entry)) return;
    if (paced_by_clock()) {
      host_clock_slot();
      return;
    }
    await([&] { return playback_.waiting() < depth_; });
  }
}

void TickStream::speaker(bool on) {
  speaker_ = on;
  speaker_on_.store(on, std::memory_order_release);
}

// Sleeps until done(), a call of the device, or the stall time-out; at the
// time-out the host clock takes over.
template <class Done>
void TickStream::await(Done done) {
  const auto now = Clock::now();
  // Read before sleeping, so a process() call that lands in between already makes the wait
  // condition true.
  const uint64_t calls = calls_.load(std::memory_order_acquire);
  if (calls != seen_calls_) {
    seen_calls_ = calls;
    seen_at_ = now;
  }
  const auto deadline = seen_at_ + stall_timeout_;
  if (now >= deadline) {
    enter_host_clock(
        "the device stopped (no samples for " + std::to_string(stall_timeout_.count()) + " ms)",
        now);
    return;
  }
  wake_.wait_until([&] { return done() || calls_.load(std::memory_order_acquire) != calls; },
                   deadline);
}

// More than a query: a changed call count ends host clock pacing here and restarts the stall
// timer.
bool TickStream::paced_by_clock() {
  if (!host_clock_) return false;
  if (device_failed_) return true;
  const uint64_t calls = calls_.load(std::memory_order_acquire);
  if (calls == host_clock_calls_) return true;
  host_clock_ = false;  // the device is back
  seen_calls_ = calls;
  seen_at_ = Clock::now();
  return false;
}

void TickStream::enter_host_clock(const std::string& why, Clock::time_point now) {
  host_clock_ = true;
  host_clock_calls_ = calls_.load(std::memory_order_acquire);
  host_clock_epoch_ = now;
  host_clock_ticks_ = 0;
  note_ = "paced by the host clock: " + why;
}

// Tick n is due n / tick_rate_ seconds after the epoch. The program runs on until it is over 5 ms
// ahead, about 40 ticks at 8007.9 a second, then sleeps until the tick is due or the device calls.
void TickStream::host_clock_slot() {
  ++host_clock_ticks_;
  const auto now = Clock::now();
  const auto due = host_clock_epoch_ + ticks_time(host_clock_ticks_, tick_rate_);
  // When 12 ms late, the epoch moves 7 ms forward and leaves 5 ms to catch up.
  if (now - due > kHostClockStep) {
    // Far behind (the program was busy): catch up one step's worth, no more.
    host_clock_epoch_ += (now - due) - kHostClockStep;
    return;
  }
  if (due - now <= kHostClockStep) return;
  const uint64_t calls = host_clock_calls_;
  wake_.wait_until([&] { return calls_.load(std::memory_order_acquire) != calls; }, due);
}

// ---- Device side ----

void TickStream::process(const float* in, float* out, size_t frames) {
  size_t done = 0;
  while (done < frames) {
    const size_t step = std::min(frames - done, max_block_);
    // May be 0 for a short step; the remainder then counts towards a later one.
    const size_t ticks = resampling_ ? clock_.advance(step) : step;
    capture(in != nullptr ? in + done : nullptr, step, ticks);
    playback(out != nullptr ? out + done : nullptr, step, ticks);
    ticks_.fetch_add(ticks, std::memory_order_relaxed);
    done += step;
  }
  // Raised after the rings have changed and before the signal, because sleepers test this count
  // when they wake.
  calls_.fetch_add(1, std::memory_order_release);
  wake_.signal();
}

void TickStream::capture(const float* in, size_t frames, size_t ticks) {
  uint64_t let_go = 0;
  if (in == nullptr) {
    for (size_t j = 0; j < ticks; ++j) let_go += capture_.push(machine::kSilentLevel);
  } else if (!resampling_) {
    for (size_t i = 0; i < frames; ++i) let_go += capture_.push(adc_value(in[i]));
  } else {
    capture_converter_.convert(in, frames, in_ticks_.data(), ticks);
    for (size_t j = 0; j < ticks; ++j) let_go += capture_.push(adc_value(in_ticks_[j]));
  }
  if (let_go > 0) let_go_.fetch_add(let_go, std::memory_order_relaxed);
}

void TickStream::playback(float* out, size_t frames, size_t ticks) {
  const bool speaker_now = speaker_on_.load(std::memory_order_acquire);
  uint64_t held = 0;
  for (size_t j = 0; j < ticks; ++j) {
    PlaybackRing::Entry entry;
    bool on = speaker_now;
    if (playback_.pop(entry)) {
      dac_level_ = uint8_t(entry & 0xFF);
      on = (entry & kSpeakerBit) != 0;
    } else if (on) {
      ++held;
    }
    // With nobody listening, levels still leave the queue at the tick rate, so output() keeps its
    // pace.
    if (out == nullptr) continue;
    // Runs with the speaker off too, so the filters follow the levels and are up to date when it
    // is switched on.
    const float sound = stage_.next(dac_level_);
    out_ticks_[j] = on ? sound : 0.0f;
  }
  if (held > 0) held_.fetch_add(held, std::memory_order_relaxed);
  if (out == nullptr) return;
  if (resampling_)
    playback_converter_.convert(out_ticks_.data(), ticks, out, frames);
  else
    std::memcpy(out, out_ticks_.data(), frames * sizeof(float));
  // Filtering and resampling can overshoot the range.
  for (size_t i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace korvex::host
