/*
 * Cuts a byte stream into lines at CR or LF and sorts each line into progress, file start or
 * message. feed() gathers bytes in partial_ and hands whole lines to line(), which parses them
 * with sscanf and passes progress through throttled(). Held-back progress waits in
 * pending_progress_ until a newer report, a message or finish() takes it, so finish() must be
 * called once the input ends. The caller supplies the clock, and errors_ runs on across files.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace korvex::dsz {
namespace {

constexpr int64_t kProgressEveryMs = 1000;

bool contains(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  for (char c : text) out += (uint8_t(c) < 0x20 || uint8_t(c) > 0x7e) ? '?' : c;
  return out;
}

std::string ProgressFilter::feed(std::string_view bytes, int64_t now_ms) {
  std::string out;
  for (char c : bytes) {
    // CR LF ends two lines here, the second empty, which line() drops.
    if (c == '\r' || c == '\n') {
      out += line(partial_, now_ms);
      partial_.clear();
    } else if (partial_.size() < 4096) {
      // Bytes past 4096 are dropped until the next CR or LF, so input without line ends cannot
      // grow this without bound.
      partial_ += c;
    }
  }
  return out;
}

std::string ProgressFilter::finish(int64_t now_ms) {
  std::string out = line(partial_, now_ms);
  partial_.clear();
  if (!pending_progress_.empty()) out += pending_progress_;
  pending_progress_.clear();
  return out;
}

std::string ProgressFilter::throttled(const std::string& progress, bool last, int64_t now_ms) {
  // With reports at 0, 400 and 1000 ms, the first and third are shown and the second is replaced.
  if (last || !shown_progress_ || now_ms - last_progress_ms_ >= kProgressEveryMs) {
    shown_progress_ = true;
    last_progress_ms_ = now_ms;
    pending_progress_.clear();
    return progress;
  }
  pending_progress_ = progress;
  return {};
}

std::string ProgressFilter::line(const std::string& raw, int64_t now_ms) {
  size_t start = raw.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  std::string text = raw.substr(start);
  while (!text.empty() && text.back() == ' ') text.pop_back();

  long long done = 0;
  long long total = 0;
  long long rate = 0;
  int minutes = 0;
  int seconds = 0;
  // The last report of a file has no ETA.
  const int fields =
      std::max(std::sscanf(text.c_str(), "Bytes received: %lld/ %lld BPS:%lld ETA %d:%d", &done,
                           &total, &rate, &minutes, &seconds),
               std::sscanf(text.c_str(), "Bytes Sent: %lld/ %lld BPS:%lld ETA %d:%d", &done, &total,
                           &rate, &minutes, &seconds));
  // Five fields are a report with ETA, three one without. The format that does not match stops
  // before its first number, so it leaves the values of the other alone.
  if (fields == 5 || (fields == 3 && done >= total)) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer,
                  ": %lld of %lld bytes, %lld cps, %02d:%02d left, %d errors\r\n", done, total,
                  rate, minutes, seconds, errors_);
    return throttled(printable(file_) + buffer, done >= total, now_ms);
  }
  // XMODEM receives count blocks (128 or 1024 bytes, the sender's choice).
  long long blocks = 0;
  if (std::sscanf(text.c_str(), "Blocks received: %lld", &blocks) == 1) {
    const std::string progress = printable(file_) + ": " + std::to_string(blocks) + " blocks, " +
                                 std::to_string(errors_) + " errors\r\n";
    // No total is known here, so no report counts as the last; the final count comes out with the
    // next message or finish().
    return throttled(progress, false, now_ms);
  }
  // XMODEM and YMODEM sends count blocks and kilobytes.
  long long kilobytes = 0;
  // The bracketed set is matched but not stored, so two fields mean blocks and kilobytes.
  if (std::sscanf(text.c_str(), "%*[XYmodem] sectors/kbytes sent: %lld/ %lldk", &blocks,
                  &kilobytes) == 2) {
    const std::string progress = printable(file_) + ": " + std::to_string(blocks) + " blocks (" +
                                 std::to_string(kilobytes) + " KB) sent, " +
                                 std::to_string(errors_) + " errors\r\n";
    return throttled(progress, false, now_ms);
  }
  std::string out;
  // A held-back progress line goes out before the message that follows it.
  out.swap(pending_progress_);
  const std::string ready = "rz: ready to receive ";
  if (text.rfind(ready, 0) == 0) {
    // Kept raw for file(); printable() is applied only for showing it.
    file_ = text.substr(ready.size());
    return out + "Receiving " + printable(file_) + "\r\n";
  }
  for (const char* lead : {"Receiving: ", "Sending: "}) {
    if (text.rfind(lead, 0) == 0) {
      file_ = text.substr(std::strlen(lead));
      return out + (lead[0] == 'R' ? "Receiving " : "Sending ") + printable(file_) + "\r\n";
    }
  }
  // Leaving off the first letter covers both Error and error; a line that matches several words
  // still counts once.
  if (contains(text, "rror") || contains(text, "Retry") || contains(text, "etry ") ||
      contains(text, "Bad CRC") || contains(text, "TIMEOUT") || contains(text, "Garbled") ||
      contains(text, "Timeout")) {
    ++errors_;
    last_error_ = text;
  }
  last_message_ = text;
  return out + printable(text) + "\r\n";
}

}  // namespace korvex::dsz
