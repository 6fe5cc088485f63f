// Turns the bytes a terminal sends for keys and mouse actions into PC key
// words and mouse events.
//
// The decoder knows the xterm, VT220, rxvt and Linux console key sequences
// (CSI and SS3, with xterm's modifier parameters), SGR and X10 mouse reports
// and UTF-8 text, which it maps to code page 437. It is fed bytes with the
// time they arrived and never waits itself: an ESC that may start a sequence
// is held until the next byte or until tick() finds that kEscapeDelayMs have
// passed, when it becomes the Esc key. Bytes it cannot make sense of are
// dropped; a held sequence never grows beyond kMaxSequence bytes.
//
// A bracketed paste (ESC [ 200 ~ ... ESC [ 201 ~, which the terminal sends
// around pasted text once ESC [ ? 2004 h asked for it) is text, whatever
// bytes it holds: its characters become the keys that type them, a line end
// (CR, LF or CR LF) the Enter key, a tab the Tab key; other control bytes
// (an ESC among them) are dropped, so nothing pasted acts as a command key.
// No pasted byte makes more than kPasteMarker keys. A paste whose end marker
// never comes ends once nothing has come for kPasteQuietMs (a pasted burst
// arrives at once), so later keys are keys again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korvex::host {

struct InputEvent {
  enum class Kind : uint8_t { Key, Mouse };
  Kind kind = Kind::Key;
  uint16_t key = 0;  // Key: BIOS key word, scan code << 8 | character
  int column = 0;    // Mouse: pointer cell, 0-based
  int row = 0;
  uint16_t buttons = 0;  // Mouse: buttons held, 1 left, 2 right, 4 middle

  static InputEvent key_word(uint16_t key) { return {Kind::Key, key, 0, 0, 0}; }
  static InputEvent mouse(int column, int row, uint16_t buttons) {
    return {Kind::Mouse, 0, column, row, buttons};
  }
  bool operator==(const InputEvent&) const = default;
};

class InputDecoder {
 public:
  // How long a lone ESC waits for the rest of a sequence.
  static constexpr int64_t kEscapeDelayMs = 40;
  static constexpr size_t kMaxSequence = 64;
  // The length of the paste's end marker, ESC [ 2 0 1 ~.
  static constexpr size_t kPasteMarker = 6;
  static constexpr int64_t kPasteQuietMs = 5000;

  void feed(uint8_t byte, int64_t now_ms);
  void feed(std::string_view bytes, int64_t now_ms);
  // Ends a held sequence whose next byte is overdue.
  void tick(int64_t now_ms);
  // When tick() will end the held sequence; none while nothing is held.
  std::optional<int64_t> deadline_ms() const;

  // The events decoded since the last call, oldest first.
  std::vector<InputEvent> take_events();

 private:
  enum class Step { More, Done, Restart };

  void start(uint8_t byte);
  Step step_escape(uint8_t byte);
  Step step_paste_escape(uint8_t byte);
  Step step_utf8(uint8_t byte);
  void paste_byte(uint8_t byte);
  void finish_csi();
  void finish_ss3();
  void mouse_report(int code, int x, int y, bool release, bool sgr);
  void key(uint16_t word);

  std::array<uint8_t, kMaxSequence> held_{};
  size_t held_size_ = 0;
  int64_t last_byte_ms_ = 0;
  // After an overlong CSI sequence: its remaining bytes are swallowed up to
  // and including its final byte.
  bool discarding_ = false;
  // Inside a bracketed paste; the last byte pasted was a CR (so that a LF
  // after it makes no second Enter).
  bool pasting_ = false;
  bool pasted_cr_ = false;
  uint16_t buttons_ = 0;
  std::vector<InputEvent> events_;
};

}  // namespace korvex::host
