/*
 * Reads a sound file as mono samples at kVoiceRate, in blocks of at most kBlock. open() picks one
 * of two paths and sizes its buffers: at the same rate, shorts are averaged directly; otherwise
 * clock_ says how many file frames a block takes, and these are read as floats, mixed to mono and
 * converted. ended_ stops further file reads, and zeros take the place of the missing frames.
 */
#include "wav_source.h"

#include <algorithm>
#include <cmath>

#include "host/audio/portaudio_support.h"
#include "voice_io.h"
#include "voice_samples.h"

namespace korvex::qz7 {

WavSource::~WavSource() {
  if (file_ != nullptr) sf_close(file_);
}

bool WavSource::open(const std::string& path, std::string& error) {
  info_ = SF_INFO{};
  file_ = sf_open(path.c_str(), SFM_READ, &info_);
  if (file_ == nullptr) {
    error = "cannot read " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  // Checked first because both values are used as divisors later.
  if (info_.channels < 1 || info_.samplerate < 1) {
    error = path + ": no samples to read (" + std::to_string(info_.channels) + " channels at " +
            std::to_string(info_.samplerate) + " Hz)";
    sf_close(file_);
    // Cleared so that the destructor doesn't close the file again and read() gives silence.
    file_ = nullptr;
    return false;
  }
  const size_t channels = size_t(info_.channels);
  resampling_ = info_.samplerate != kVoiceRate;
  size_t frames = kBlock;
  if (resampling_) {
    // File frames for one full block, plus one spare: at 44100 Hz, 1024 samples need 5644.8
    // frames, so there is room for 5646.
    frames = size_t(std::ceil(double(kBlock) * info_.samplerate / kVoiceRate)) + 1;
    converter_.reset(double(kVoiceRate) / info_.samplerate, frames, kBlock);
    clock_.reset(uint64_t(info_.samplerate), kVoiceRate);
    floats_.assign(frames * channels, 0.0f);
    mono_.assign(frames, 0.0f);
    converted_.assign(kBlock, 0.0f);
  } else {
    shorts_.assign(frames * channels, 0);
  }
  ended_ = false;
  return true;
}

void WavSource::read(int16_t* out, size_t n) {
  for (size_t done = 0; done < n;) done += read_block(out + done, std::min(n - done, kBlock));
}

size_t WavSource::read_block(int16_t* out, size_t n) {
  // A resampled file keeps going through the converter after its end, fed with zeros, instead of
  // switching to silence here.
  if (file_ == nullptr || (ended_ && !resampling_)) {
    std::fill(out, out + n, int16_t(0));
    return n;
  }
  const size_t channels = size_t(info_.channels);
  if (!resampling_) {
    const size_t got =
        size_t(std::max<sf_count_t>(0, sf_readf_short(file_, shorts_.data(), sf_count_t(n))));
    for (size_t i = 0; i < got; ++i) {
      int sum = 0;
      for (size_t c = 0; c < channels; ++c) sum += shorts_[i * channels + c];
      // Integer division drops the fraction towards zero: channels 5 and -8 give -1.
      out[i] = int16_t(sum / int(channels));
    }
    std::fill(out + got, out + n, int16_t(0));
    if (got < n) ended_ = true;
    return n;
  }
  const size_t frames = clock_.advance(n);
  size_t got = 0;
  if (!ended_) {
    got =
        size_t(std::max<sf_count_t>(0, sf_readf_float(file_, floats_.data(), sf_count_t(frames))));
    // A file ending exactly on a block boundary is marked ended by the next read, which gets 0
    // frames.
    if (got < frames) ended_ = true;
  }
  host::mix_to_mono(floats_.data(), channels, got, mono_.data());
  std::fill(mono_.begin() + long(got), mono_.begin() + long(frames), 0.0f);
  converter_.convert(mono_.data(), frames, converted_.data(), n);
  for (size_t i = 0; i < n; ++i) out[i] = to_sample(converted_[i]);
  return n;
}

}  // namespace korvex::qz7
