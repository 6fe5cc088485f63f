// Helpers for the tests of the host audio backends: bounded waits, a device
// thread that calls a TickStream at its rate, a watchdog for calls that must
// not hang, a capture of what is written to file descriptor 2, and WAV files
// written and read back.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/tick_stream.h"
#include "machine/sound.h"

namespace korvex::host::testing {

// Every wait gives up after this long, so a fault fails a test instead of
// hanging it.
constexpr auto kPatience = std::chrono::seconds(30);

inline bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs work on a thread of its own; false when it has not finished within
// kPatience (the process then ends, since the thread cannot be taken back).
inline bool finishes(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread runner([&] {
    work();
    done.store(true);
  });
  if (!eventually([&] { return done.load(); })) {
    std::fprintf(stderr, "a call that must not hang has hung\n");
    std::_Exit(1);
  }
  runner.join();
  return true;
}

// The threads this process has now.
inline size_t thread_count() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

// Resets the DSP as the sampling driver does and says whether it answered
// (0xAA at the read-data port within 150 looks at the status).
inline bool answers_reset(machine::SoundCard& card) {
  card.out(machine::kDspReset, 1);
  for (int i = 0; i < 4; ++i) card.in(machine::kDspReset);
  card.out(machine::kDspReset, 0);
  for (int i = 0; i < 150; ++i)
    if ((card.in(machine::kDspReadStatus)&0x80) != 0 &&
        card.in(machine::kDspReadData) == machine::kDspResetAnswer)
      return true;
  return false;
}

// A device that calls process() with blocks of `block` frames at `rate`
// frames a second of real time, recording nothing and playing into nothing.
class DeviceThread {
 public:
  DeviceThread(TickStream& stream, uint32_t rate, size_t block)
      : stream_(stream), thread_([this, rate, block] { run(rate, block); }) {}
  ~DeviceThread() { stop(); }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run(uint32_t rate, size_t block) {
    std::vector<float> out(block);
    const auto period = std::chrono::duration<double>(double(block) / rate);
    auto next = std::chrono::steady_clock::now();
    while (!stop_.load()) {
      stream_.process(nullptr, out.data(), block);
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
      std::this_thread::sleep_until(next);
    }
  }

  TickStream& stream_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Sets an environment variable while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Nothing that could give ALSA a device without sound hardware: no user
// configuration (HOME is a fresh directory), no system-wide one.
inline bool no_sound_hardware() {
  return !std::filesystem::exists("/dev/snd") && !std::filesystem::exists("/etc/asound.conf");
}

// Points file descriptor 2 at a temporary file while it lives; text() is
// what was written there.
class StderrCapture {
 public:
  StderrCapture() {
    char name[] = "/tmp/korvex-stderr-XXXXXX";
    fd_ = mkstemp(name);
    unlink(name);
    saved_ = dup(2);
    dup2(fd_, 2);
  }
  ~StderrCapture() {
    restore();
    close(fd_);
  }
  void restore() {
    if (saved_ < 0) return;
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  std::string text() const {
    std::string all;
    char buf[4096];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fd_, buf, sizeof buf, at);
      if (n <= 0) break;
      all.append(buf, size_t(n));
      at += n;
    }
    return all;
  }

 private:
  int fd_ = -1;
  int saved_ = -1;
};

// A WAV file of `channels` interleaved 16-bit samples (stored as `format`,
// e.g. SF_FORMAT_PCM_16).
inline void write_wav(const std::string& path, int rate, int channels, int format,
                      const std::vector<short>& interleaved) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_write_short(f, interleaved.data(), sf_count_t(interleaved.size()));
  sf_close(f);
}

struct Wav {
  SF_INFO info{};
  std::vector<short> samples;  // interleaved, as 16-bit samples
  bool opened = false;
};

// A WAV file as its header describes it; not opened when it cannot be read.
inline Wav read_wav(const std::string& path) {
  Wav wav;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &wav.info);
  if (f == nullptr) return wav;
  wav.opened = true;
  wav.samples.resize(size_t(wav.info.frames) * size_t(wav.info.channels));
  wav.samples.resize(size_t(sf_read_short(f, wav.samples.data(), sf_count_t(wav.samples.size()))));
  sf_close(f);
  return wav;
}

}  // namespace korvex::host::testing
