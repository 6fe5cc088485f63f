// The far side of a call as a dialogue: each answer waits for the program
// to send its cue, then arrives at once. The answers come in order; an
// answer may also end the call (the carrier drops).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_line.h"

namespace korvex::fakes {

struct Answer {
  std::string cue;   // what the program sends before it (since the answer before)
  std::string text;  // what then arrives
  bool hang_up = false;
};

class AnsweringPeer {
 public:
  AnsweringPeer(FakeLine& line, std::vector<Answer> answers)
      : line_(line), answers_(std::move(answers)) {
    line_.on_send = [this](uint8_t byte) {
      heard_ += char(byte);
      answer_cues();
    };
  }
  ~AnsweringPeer() { line_.on_send = nullptr; }
  AnsweringPeer(const AnsweringPeer&) = delete;
  AnsweringPeer& operator=(const AnsweringPeer&) = delete;

  // Answers whose cue is empty, or already sent: for the start of a call.
  void answer_cues() {
    while (next_ < answers_.size() && heard_.ends_with(answers_[next_].cue)) {
      const Answer& a = answers_[next_++];
      heard_.clear();
      line_.inject_text(a.text);
      if (a.hang_up) {
        line_.msr = uint8_t(line_.msr & ~machine::kMsrDcd);
        line_.report_status_change();
      }
    }
  }
  size_t answered() const { return next_; }

 private:
  FakeLine& line_;
  std::vector<Answer> answers_;
  size_t next_ = 0;
  std::string heard_;
};

}  // namespace korvex::fakes
