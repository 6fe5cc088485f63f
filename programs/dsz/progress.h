// Turns lrzsz's verbose output (its progress line rewritten in place with
// carriage returns) into whole lines for the terminal screen, CR LF ended:
//
//   Receiving REPORT.TXT
//   REPORT.TXT: 40960 of 300000 bytes, 5612 cps, 00:46 left, 0 errors
//   XMODEM.DAT: 320 blocks, 0 errors        (XMODEM receives count blocks)
//   REPORT.TXT: 40 blocks (5 KB) sent, 0 errors   (XMODEM and YMODEM sends)
//
// A progress line is written at most once a second (and always for the last
// block of a file); every other message of lrzsz is passed on as a line, and
// those that tell of a retry or a bad block are counted as errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvex::dsz {

class ProgressFilter {
 public:
  // Takes bytes of lrzsz's standard error; returns the lines to show.
  std::string feed(std::string_view bytes, int64_t now_ms);
  // Whatever is left at the end, as a line.
  std::string finish(int64_t now_ms);

  int errors() const { return errors_; }
  const std::string& file() const { return file_; }
  // The last of lrzsz's own messages (not progress, not a file's start).
  const std::string& last_message() const { return last_message_; }
  // The last of them that told of an error; empty when none did.
  const std::string& last_error() const { return last_error_; }

 private:
  std::string line(const std::string& text, int64_t now_ms);
  // A progress line now, or held back until a second has passed since the
  // last one (the last of a file always goes out).
  std::string throttled(const std::string& progress, bool last, int64_t now_ms);

  std::string partial_;
  std::string file_;
  std::string last_message_;
  std::string last_error_;
  int errors_ = 0;
  bool shown_progress_ = false;
  int64_t last_progress_ms_ = 0;
  std::string pending_progress_;  // the newest progress held back
};

// Text for the screen: control characters and bytes above 126 become '?'.
std::string printable(std::string_view text);

}  // namespace korvex::dsz
