// No sound card: capture gives silence, paced in real time so that a talker
// does not flood the line; playback keeps nothing.
#include <algorithm>

#include "voice_backends.h"
#include "voice_samples.h"
#include "voice_stream.h"

namespace korvex::qz7 {

namespace {

class NoVoice : public VoiceIo {
 public:
  void start_capture() override { pace_.start(kVoiceRate); }
  void stop_capture() override { pace_.stop(); }
  size_t capture(int16_t* samples, size_t n, int timeout_ms) override {
    const size_t given = pace_.wait_for(n, deadline_after(timeout_ms));
    std::fill(samples, samples + given, int16_t(0));
    return given;
  }
  void play(const int16_t*, size_t) override {}
  void drain(int) override {}
  std::string describe() override { return "no sound card"; }

 private:
  CapturePace pace_;
};

}  // namespace

std::unique_ptr<VoiceIo> open_no_voice() {
  return std::make_unique<NoVoice>();
}

}  // namespace korvex::qz7
