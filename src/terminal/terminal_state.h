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
class HistoryBuffer {
 public:
  HistoryBuffer() { reset(); }
  // Forty spaces: nothing received worth matching.
  void reset() { chars_.fill(' '); }
  // Makes the history the last 40 characters of itself followed by the text.
  void append(std::string_view text);
  void append(char ch);
  bool ends_with(std::string_view text) const;
  std::string text() const { return std::string(chars_.data(), chars_.size()); }

 private:
  std::array<char, kHistoryLength> chars_;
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

  // The parameters of the sequence being interpreted and their count; the
  // sequence itself is gathered by the receive routine.
  std::array<int16_t, kEscapeParamCount> EscapeParams{};
  int EscapeParamCount = 0;
};

}  // namespace korvex::terminal
