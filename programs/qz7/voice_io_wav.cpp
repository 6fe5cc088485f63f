// A pair of WAV files as the card: IN (empty: silence) is what the
// microphone hears, OUT (empty: nothing is kept) what the speaker plays,
// written as 8000 Hz 16-bit mono. OUT is created (emptied) at open; its
// header is brought up to date at every drain() and at the end, and also
// after every play() in raw mode and every second in normal mode, so a
// program that is killed leaves a readable file.
//
//   normal  a real-time device: a thread of its own, from open to close,
//           takes kStep of IN (read as wav_source.h says) every kStep of
//           real time, whether capturing or not (a microphone goes on
//           hearing; silence after IN's end), and writes what the speaker
//           plays to OUT, silence included, through a VoiceStream
//           (voice_stream.h: its queues, cushion and time-outs).
//   raw     for tests: capture() gives IN's samples in order, each turn going
//           on where the last stopped, paced in real time from the start of
//           the turn; play() writes exactly the samples it is given to OUT,
//           at once and in order, nothing else; no thread.
#include <sndfile.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "host/audio/frame_pacer.h"
#include "voice_backends.h"
#include "voice_samples.h"
#include "voice_stream.h"
#include "wav_source.h"

namespace korvex::qz7 {

namespace {

constexpr std::chrono::milliseconds kStep{5};
constexpr size_t kStepSamples = size_t(kVoiceRate) * kStep.count() / 1000;
// Normal mode: how often the thread brings OUT's header up to date.
constexpr std::chrono::seconds kHeaderEvery{1};

// OUT: 8000 Hz 16-bit mono.
SNDFILE* create_out(const std::string& path, std::string& error) {
  SF_INFO info{};
  info.samplerate = kVoiceRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
  if (out == nullptr) error = "cannot create " + path + ": " + sf_strerror(nullptr);
  return out;
}

class WavVoice : public VoiceIo {
 public:
  explicit WavVoice(host::SoundWiring wiring) : wiring_(std::move(wiring)) {}
  ~WavVoice() override {
    stop_thread();
    if (out_ != nullptr) sf_close(out_);
  }
  WavVoice(const WavVoice&) = delete;
  WavVoice& operator=(const WavVoice&) = delete;

  bool open(std::string& error) {
    if (!wiring_.in.empty() && !in_.open(wiring_.in, error)) return false;
    has_in_ = !wiring_.in.empty();
    if (!wiring_.out.empty() && (out_ = create_out(wiring_.out, error)) == nullptr) return false;
    if (out_ != nullptr && wiring_.raw)
      sf_command(out_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    if (!wiring_.raw) thread_ = std::thread([this] { run(); });
    return true;
  }

  void start_capture() override {
    if (!wiring_.raw) return stream_.start_capture();
    pace_.start(kVoiceRate);
  }
  void stop_capture() override {
    if (!wiring_.raw) return stream_.stop_capture();
    pace_.stop();
  }
  size_t capture(int16_t* samples, size_t n, int timeout_ms) override {
    if (!wiring_.raw) return stream_.capture(samples, n, timeout_ms);
    const size_t given = pace_.wait_for(n, deadline_after(timeout_ms));
    in_.read(samples, given);
    return given;
  }
  void play(const int16_t* samples, size_t n) override {
    if (!wiring_.raw) return stream_.play(samples, n);
    if (out_ != nullptr) sf_write_short(out_, samples, sf_count_t(n));
  }
  void drain(int timeout_ms) override {
    if (wiring_.raw) {
      if (out_ != nullptr) sf_command(out_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
      return;
    }
    const auto deadline = deadline_after(timeout_ms);
    stream_.drain(timeout_ms);
    // The thread owns OUT while it runs: it updates the header when asked.
    std::unique_lock lock(mutex_);
    const uint64_t wanted = ++header_asked_;
    wake_.notify_all();
    wake_.wait_until(lock, deadline, [&] { return header_done_ >= wanted || stopping_; });
  }
  std::string describe() override {
    std::string text = "wav: " + (wiring_.in.empty() ? std::string("(silence)") : wiring_.in) +
                       " -> " + (wiring_.out.empty() ? std::string("(nothing)") : wiring_.out);
    if (wiring_.raw) text += ", raw";
    if (has_in_ && in_.file_rate() != kVoiceRate)
      text += " (" + std::to_string(in_.file_rate()) + " Hz resampled)";
    return text;
  }

 private:
  void run();
  void stop_thread() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  const host::SoundWiring wiring_;
  WavSource in_;  // silence when there is no IN
  bool has_in_ = false;
  SNDFILE* out_ = nullptr;

  // Normal mode.
  VoiceStream stream_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  uint64_t header_asked_ = 0;
  uint64_t header_done_ = 0;

  // Raw mode.
  CapturePace pace_;
};

// ---- Normal mode: the device's thread ----

void WavVoice::run() {
  using Clock = std::chrono::steady_clock;
  std::vector<int16_t> in(kStepSamples), out(kStepSamples);
  host::FramePacer pacer(kVoiceRate, kStepSamples);
  auto header_at = Clock::now() + kHeaderEvery;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const bool header_wanted = header_done_ < header_asked_;
    const uint64_t asked = header_asked_;
    lock.unlock();
    pacer.catch_up([&](size_t n) {
      in_.read(in.data(), n);
      stream_.process(in.data(), out.data(), n);
      if (out_ != nullptr) sf_write_short(out_, out.data(), sf_count_t(n));
    });
    const auto now = Clock::now();
    if (out_ != nullptr && (header_wanted || now >= header_at)) {
      sf_command(out_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
      header_at = now + kHeaderEvery;
    }
    lock.lock();
    if (header_wanted) {
      header_done_ = asked;
      wake_.notify_all();
    }
    wake_.wait_until(lock, pacer.next(), [&] { return stopping_ || header_done_ < header_asked_; });
  }
}

}  // namespace

std::unique_ptr<VoiceIo> open_wav_voice(const host::SoundWiring& wiring, std::string& error) {
  auto voice = std::make_unique<WavVoice>(wiring);
  if (!voice->open(error)) return nullptr;
  return voice;
}

}  // namespace korvex::qz7
