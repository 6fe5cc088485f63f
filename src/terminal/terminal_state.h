// What the receive routine and the escape interpreter keep between calls.
// Plain data: the session owns one and hands it to the terminal routines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "drivers/receive_ring.h"

namespace korvex::terminal {

constexpr size_t kHistoryLength = 40;
constexpr size_t kEscapeParamCount = 20;

// The last 40 characters received, oldest first. Waits for modem answers,
// the dialler and scripts match its tail.
//
// Every character is kept twice, 40 places apart, in a ring of 80: the last
// 40 are then always one stretch, starting where the next one goes, and
// taking a character is two stores whatever the history holds.
class HistoryBuffer {
 public:
  HistoryBuffer() { reset(); }
  // Forty spaces: nothing received worth matching.
  void reset() {
    chars_.fill(' ');
    next_ = 0;
  }
  // Makes the history the last 40 characters of itself followed by the text.
  void append(std::string_view text);
  void append(char ch) {
    chars_[next_] = ch;
    chars_[next_ + kHistoryLength] = ch;
    next_ = next_ + 1 == kHistoryLength ? 0 : next_ + 1;
  }
  bool ends_with(std::string_view text) const {
    return text.size() <= kHistoryLength && last().ends_with(text);
  }
  std::string text() const { return std::string(last()); }

 private:
  std::string_view last() const { return {chars_.data() + next_, kHistoryLength}; }

  std::array<char, 2 * kHistoryLength> chars_;
  size_t next_ = 0;  // where the next character goes; the oldest is here too
};

// Cursor saved by ESC [ s and ESC 7, 1-based; 0 until something is saved.
struct RowColumn {
  int row = 0;
  int column = 0;
};

// The attribute and scroll region saved by ESC 7; 0 until then, and ESC 8
// restores the bottom row and the attribute only when they are above 0.
struct AttrAndRegion {
  int attr = 0;
  int top = 0;
  int rows = 0;
};

// The text of a sequence being gathered. Sequences are short; a long one
// (the far side may send digits for as long as the time rule lets it) moves
// to the heap.
class SequenceText {
 public:
  static constexpr size_t kShort = 64;

  std::string_view view() const {
    return size_ <= kShort ? std::string_view(short_.data(), size_) : std::string_view(long_);
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    size_ = 0;
    long_.clear();
  }
  // Adds a character while the text is short; false (nothing added) once it
  // is not.
  bool add_short(char ch) {
    if (size_ >= kShort) return false;
    short_[size_++] = ch;
    return true;
  }
  void add(char ch) {
    if (add_short(ch)) return;
    if (size_ == kShort) long_.assign(short_.data(), kShort);
    long_.push_back(ch);
    ++size_;
  }

 private:
  std::array<char, kShort> short_;
  size_t size_ = 0;
  std::string long_;
};

// An escape sequence that has begun but not ended: the receive parser keeps
// it between feeds (receive_parser.h).
struct Gathering {
  enum class Mode : uint8_t {
    None,         // no sequence: received bytes are text
    Sequence,     // the buffer holds ESC and what followed it
    Designation,  // after ESC ( or ESC ): the next byte is dropped
  };
  Mode mode = Mode::None;
  SequenceText buffer;
  // Monotonic tenths: the sequence is given up once the clock is past it.
  int64_t deadline_tenths = 0;
};

// What keeps one incoming ZMODEM start from starting more than one
// download (download_start.h).
struct DownloadStartGuard {
  // Just past the bytes that were waiting in the ring when the last
  // automatic download ended.
  drivers::ReceiveMark WaitingAtEnd;
  // After an automatic download that failed: until this time (monotonic
  // tenths of a second) a start is shown as text only.
  bool HoldOff = false;
  int64_t HoldOffUntil = 0;
};

struct TerminalState {
  HistoryBuffer ReceiveHistory;
  // Only 0 and 1 occur. Becomes 1 after the sequences that set it and after
  // a character-set designation; showing an ordinary character clears it.
  int16_t EscapeState = 0;
  RowColumn SavedCursor;
  AttrAndRegion SavedTerminalState;
  // 255, or 127 while the high bit of received bytes is stripped.
  uint8_t HighBitMask = 255;
  DownloadStartGuard DownloadStart;

  // The sequence being gathered, between one feed and the next.
  Gathering gathering;

  // The parameters of the sequence being interpreted and their count; the
  // sequence itself is gathered by the receive routine.
  std::array<int16_t, kEscapeParamCount> EscapeParams{};
  int EscapeParamCount = 0;
};

}  // namespace korvex::terminal
