// Stand-in for the sound cards until they are built: every base is wired to
// `none`, a card that captures silence in real time and plays nothing.
#include <algorithm>
#include <chrono>
#include <thread>

#include "voice_io.h"

namespace korvex::qz7 {
namespace {

class SilentVoiceIo : public VoiceIo {
 public:
  void start_capture() override {
    capturing_ = true;
    next_ = std::chrono::steady_clock::now();
  }
  void stop_capture() override { capturing_ = false; }
  size_t capture(int16_t* samples, size_t n, int timeout_ms) override {
    if (!capturing_) return 0;
    // Samples become due at 8000 a second from the start of capture.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    const auto due = next_ + std::chrono::microseconds(int64_t(n) * 1000000 / kVoiceRate);
    std::this_thread::sleep_until(std::min(due, limit));
    if (due > limit) return 0;
    next_ = due;
    std::fill(samples, samples + n, int16_t(0));
    return n;
  }
  void play(const int16_t*, size_t) override {}
  void drain(int) override {}
  std::string describe() override { return "no sound card"; }

 private:
  bool capturing_ = false;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace

std::unique_ptr<VoiceIo> open_voice_io(const host::SoundWiring& wiring, std::string& error) {
  if (wiring.kind != host::SoundWiring::Kind::none) {
    error = "only the `none` card is available in this build";
    return nullptr;
  }
  return std::make_unique<SilentVoiceIo>();
}

bool wiring_for_base(const char*, uint16_t, host::SoundWiring& wiring, std::string&) {
  wiring = host::SoundWiring{};
  wiring.kind = host::SoundWiring::Kind::none;
  return true;
}

}  // namespace korvex::qz7
