/*
 * Plays and records WAV files behind the card's device interface. The program's thread opens the
 * files, starts and stops sessions and moves single samples through the stream, while a second
 * thread, alive only between start() and stop(), calls step() at the pace of real time. In normal
 * mode that second thread does the file reading and writing during a session; in raw mode step()
 * only drives the clock, and input() and output() use the files through block buffers. ready() has
 * to come before start(), which can only turn an already created output descriptor into a WAV
 * file.
 */
#include "host/audio/wav_device.h"

#include "host/audio/frame_pacer.h"
#include "host/audio/portaudio_support.h"
#include "host/audio/wav_headers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace korvex::host {

namespace {

// Raw samples are read and written in blocks of this many.
constexpr size_t kRawBlock = 4096;

}  // namespace

WavDevice::WavDevice(WavFiles files) : files_(std::move(files)) {}

// The thread is joined before any file goes away. The descriptor leaves the signal handler's list
// before it is closed, since its number could otherwise be reused for another file whose bytes the
// handler would overwrite.
WavDevice::~WavDevice() {
  stop();
  release_wav_file(held_fd_);
  if (out_ != nullptr) sf_close(out_);
  if (out_fd_ >= 0) close(out_fd_);
  if (in_ != nullptr) sf_close(in_);
}

// Opens only what is not open yet, so a later reset neither rewinds IN nor truncates OUT again.
bool WavDevice::ready() {
  if (!files_.in.empty() && in_ == nullptr && !open_in()) return false;
  if (!files_.out.empty() && out_ == nullptr && out_fd_ < 0 && !open_out_fd()) return false;
  problem_.clear();
  return true;
}

bool WavDevice::open_in() {
  in_info_ = SF_INFO{};
  in_ = sf_open(files_.in.c_str(), SFM_READ, &in_info_);
  if (in_ == nullptr) {
    problem_ = "cannot read " + files_.in + ": " + sf_strerror(nullptr);
    return false;
  }
  // Raw mode takes samples one by one and never uses IN's rate, so any rate will do there.
  const bool usable_rate = files_.raw || (in_info_.samplerate >= int(kMinDeviceRate) &&
                                          in_info_.samplerate <= int(kMaxDeviceRate));
  if (in_info_.channels < 1 || !usable_rate) {
    problem_ = files_.in + ": a sample rate of " + std::to_string(in_info_.samplerate) +
               " Hz cannot be used";
    sf_close(in_);
    in_ = nullptr;
    return false;
  }
  in_ended_ = false;
  return true;
}

bool WavDevice::open_out_fd() {
  // Readable too: the header is looked at where it lies (wav_headers.h).
  out_fd_ = open(files_.out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out_fd_ < 0) {
    problem_ = "cannot create " + files_.out + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void WavDevice::open_out(uint32_t rate) {
  if (out_ != nullptr || out_fd_ < 0) return;
  SF_INFO info{};
  info.samplerate = int(rate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | (files_.raw ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  const int fd = out_fd_;
  out_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);  // closes the descriptor either way
  // The descriptor now belongs to libsndfile; forgetting it keeps the destructor from closing it
  // twice, and after a failure lets the next ready() create the file again.
  out_fd_ = -1;
  if (out_ == nullptr) {
    problem_ = "cannot write " + files_.out + ": " + sf_strerror(nullptr);
    return;
  }
  // Without clipping, float samples beyond full scale would wrap round when converted to integers.
  sf_command(out_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // A signal that ends the program mid-session leaves the header right.
  if (const auto field = wav_data_size_field(fd)) {
    // The file is mono, so a frame is 1 byte in raw mode and 2 otherwise. If the list is full,
    // held_fd_ stays -1 and recording goes on without the signal fix-up.
    if (hold_wav_file(fd, *field, files_.raw ? 1 : 2)) held_fd_ = fd;
  }
}

void WavDevice::start(uint16_t divisor) {
  stop();
  const double tick_rate = machine::tick_rate(divisor);
  const uint32_t device_rate =
      files_.raw ? uint32_t(std::max(1L, std::lround(tick_rate)))
                 : (in_ != nullptr ? uint32_t(in_info_.samplerate) : kWavDefaultRate);
  open_out(device_rate);
  stream_.start(divisor, device_rate);
  // Unresampled, a frame is a tick: paced at the exact tick rate.
  const double pace = stream_.resampling() ? double(stream_.device_rate()) : tick_rate;
  // Frames per step, rounded up: 48000 Hz gives 240, 11025 Hz gives 56 (from 55.125). run() passes
  // this size to the pacer, and step() relies on blocks no larger than these buffers.
  const size_t chunk = size_t(std::ceil(pace * std::chrono::duration<double>(kStepTime).count()));
  in_frames_.assign(chunk * size_t(std::max(1, in_info_.channels)), 0.0f);
  in_mono_.assign(chunk, 0.0f);
  out_mono_.assign(chunk, 0.0f);
  stopping_ = false;
  thread_ = std::thread([this, pace] { run(pace); });
}

void WavDevice::stop() {
  if (!stream_.running()) return;
  // Drains while the thread is still there to call process(); the flag is raised only afterwards.
  stream_.drain();
  {
    // Set under the mutex, so the change cannot fall between the thread's test of the flag and its
    // sleep, where the notification would be lost.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  stream_.stop();
  // After the join no other thread uses out_. The partial raw block is written first so that the
  // updated header counts it.
  if (out_ != nullptr) {
    flush_raw_output();
    sf_command(out_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  }
}

uint8_t WavDevice::input() {
  if (!files_.raw) return stream_.input();
  // Outside a session nothing is taken from IN, so no sample is skipped.
  if (!stream_.running()) return machine::kSilentLevel;
  stream_.input();  // waits for the sample's slot
  return next_raw_input();
}

void WavDevice::output(uint8_t level) {
  stream_.output(level);
  if (!files_.raw || out_ == nullptr || !stream_.running()) return;
  // Level 255 becomes 32512, 128 becomes 0 and 0 becomes -32768.
  raw_out_.push_back(short((int(level) - 128) * 256));  // exactly `level` as unsigned 8-bit
  if (raw_out_.size() >= kRawBlock) flush_raw_output();
}

std::string WavDevice::describe() {
  std::string text = "wav: " + (files_.in.empty() ? std::string("(silence)") : files_.in) + " -> " +
                     (files_.out.empty() ? std::string("(nothing)") : files_.out);
  if (files_.raw) text += ", raw";
  if (!problem_.empty()) text += ": " + problem_;
  if (!stream_.clock_note().empty()) text += "; " + stream_.clock_note();
  return text;
}

// ---- The device's thread ----

void WavDevice::run(double frames_per_second) {
  FramePacer pacer(frames_per_second, in_mono_.size());
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // The mutex guards only stopping_; file work runs without it, so stop() can set the flag
    // during a step.
    lock.unlock();
    pacer.catch_up([this](size_t frames) { step(frames); });
    lock.lock();
    wake_.wait_until(lock, pacer.next(), [&] { return stopping_; });
  }
}

void WavDevice::step(size_t frames) {
  const float* in = nullptr;
  if (!files_.raw && in_ != nullptr && !in_ended_) {
    const size_t channels = size_t(in_info_.channels);
    // An error count below zero is taken as no frames; cast directly, it would become a huge size.
    const size_t got =
        size_t(std::max<sf_count_t>(0, sf_readf_float(in_, in_frames_.data(), sf_count_t(frames))));
    mix_to_mono(in_frames_.data(), channels, got, in_mono_.data());
    // Silences the rest of a short block, which would otherwise repeat old samples: 100 frames
    // read of 240 leave 140 zeros.
    std::fill(in_mono_.begin() + long(got), in_mono_.begin() + long(frames), 0.0f);
    if (got < frames) in_ended_ = true;
    in = in_mono_.data();
  }
  // With null buffers, as in raw mode, process() is still called, because it moves the clock that
  // input() and output() wait on.
  float* out = !files_.raw && out_ != nullptr ? out_mono_.data() : nullptr;
  stream_.process(in, out, frames);
  if (out != nullptr) sf_writef_float(out_, out, sf_count_t(frames));
}

// ---- Raw mode, on the program's thread ----

uint8_t WavDevice::next_raw_input() {
  if (raw_in_next_ == raw_in_.size()) {
    raw_in_.clear();
    raw_in_next_ = 0;
    if (in_ != nullptr && !in_ended_) {
      const size_t channels = size_t(in_info_.channels);
      raw_in_frames_.resize(kRawBlock * channels);
      const size_t got = size_t(std::max<sf_count_t>(
          0, sf_readf_short(in_, raw_in_frames_.data(), sf_count_t(kRawBlock))));
      // Keeps the first channel only. A stored 8-bit 200 arrives as 18432; the shift below gives
      // 72, and adding 128 restores 200.
      for (size_t i = 0; i < got; ++i) raw_in_.push_back(raw_in_frames_[i * channels]);
      // A short read does not end the input: its samples are used up first, and the next refill
      // finds nothing.
      if (got == 0) in_ended_ = true;
    }
    if (raw_in_.empty()) return machine::kSilentLevel;
  }
  // 8-bit unsigned samples come as (value - 128) * 256; wider ones keep
  // their top eight bits.
  return uint8_t((raw_in_[raw_in_next_++] >> 8) + 128);
}

void WavDevice::flush_raw_output() {
  if (raw_out_.empty() || out_ == nullptr) return;
  // Counts single items, which equal frames here because OUT is mono.
  sf_write_short(out_, raw_out_.data(), sf_count_t(raw_out_.size()));
  raw_out_.clear();
}

}  // namespace korvex::host
