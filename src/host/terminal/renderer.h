// Draws the PC text page into the user's terminal through ncursesw.
//
// The renderer works on the current curses screen (whoever owns the
// terminal made it). It keeps a copy of what the terminal shows and sends
// only the cells that differ, at most one frame every kFrameMs. The page is
// drawn from the top-left corner; a terminal smaller than 80 x 25 gets a
// message in place of the page.
//
// The mouse pointer is the cell under it in reverse video, its character
// kept (the host terminal draws a pointer of its own; ours shows which cell
// a click hits). It is shown while the mouse driver shows it and the user's
// mouse has moved since the program last placed it, so a pointer parked on
// the key bar hides nothing until the mouse is used.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "machine/mouse.h"
#include "machine/video.h"

namespace korvex::host {

// What the terminal can show of the 16 PC colours.
enum class ColourDepth {
  Mono,     // no colour: reverse video for backgrounds, bold for bright
  Eight,    // 8 colours: bright foregrounds are bold, backgrounds stay dark
  Sixteen,  // all 16 foreground and background colours
};

class Renderer {
 public:
  static constexpr int64_t kFrameMs = 16;

  // Sets up the colour pairs of the current curses screen. utf8: whether
  // the terminal takes UTF-8 (otherwise glyphs become ASCII stand-ins).
  explicit Renderer(bool utf8);

  ColourDepth depth() const { return depth_; }

  // Draws what changed if at least kFrameMs passed since the last frame;
  // true when a frame went out.
  bool draw(const machine::Video& video, const machine::MouseDriver& mouse, int64_t now_ms);
  // When draw() will send what has changed since the last frame; none when
  // the terminal shows the page as it is.
  std::optional<int64_t> next_frame_ms(const machine::Video& video,
                                       const machine::MouseDriver& mouse) const;
  // Draws what changed now.
  bool present(const machine::Video& video, const machine::MouseDriver& mouse, int64_t now_ms);
  // What the terminal shows is no longer known (after a resize or a program
  // that used the terminal): the next frame clears and redraws everything.
  void invalidate() { valid_ = false; }

 private:
  struct CursorState {
    int row = -1;
    int column = -1;
    int visibility = -1;  // as for curs_set: 0 hidden, 1 normal, 2 very visible
    bool operator==(const CursorState&) const = default;
  };

  // Everything besides the cells that decides what the terminal shows.
  struct Inputs {
    uint16_t cursor = 0;
    uint16_t cursor_shape = 0;
    bool blink = false;
    uint8_t mode = 0;
    bool pointer = false;
    int pointer_row = 0;
    int pointer_column = 0;
    bool operator==(const Inputs&) const = default;
  };

  bool render(const machine::Video& video, const machine::MouseDriver& mouse, int64_t now_ms);
  static Inputs inputs_of(const machine::Video& video, const machine::MouseDriver& mouse);
  bool render_too_small(int rows, int columns);
  // A cell of the page (character | attribute << 8), in reverse video with
  // kInverted.
  void put_cell(int row, int column, uint32_t cell);
  static constexpr uint32_t kInverted = 1u << 16;
  static CursorState cursor_of(const machine::Video& video);

  bool utf8_;
  ColourDepth depth_ = ColourDepth::Mono;
  int pair_stride_ = 8;  // colours per pair row: 8 or 16
  bool mono_mode_ = false;
  bool blink_ = true;
  bool valid_ = false;
  bool small_shown_ = false;
  int rows_ = 0;
  int columns_ = 0;
  int64_t last_frame_ms_ = 0;
  bool drawn_once_ = false;
  uint32_t bells_ = 0;
  bool bells_known_ = false;
  CursorState cursor_;
  std::array<uint32_t, machine::kScreenColumns * machine::kScreenRows> shown_{};
  // The page and inputs of the last frame: when neither changed (the usual
  // case at an idle poll), one comparison settles that there is no work.
  std::array<uint8_t, machine::kPageBytes> last_page_{};
  Inputs last_inputs_;
};

}  // namespace korvex::host
