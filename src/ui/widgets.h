// The modal widgets every dialog is built from: text placed or centred on a
// row, the working-area clear, the double-line frame, the one-line field
// editor, the full-screen question, the one-key question, the red
// confirmation line and the pause prompt.
//
// Rows and columns are 1-based. A colour pair is a foreground 0-15 and a
// background 0-7, the attribute being background * 16 + foreground.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/host_port.h"
#include "ui/ui_context.h"

namespace korvex::ui {

// Writes the text straight into video memory; row clamped to
// 1..TerminalRows + 1, column to 1..80. Both colours 0 (or less) mean
// `TextAttr`. Row 0 with column 0 writes at `CursorPos` and then moves
// `CursorPos` past the text; otherwise `CursorPos` stays. Empty text: nothing.
void write_at(UiContext& ui, int row, int column, int foreground, int background,
              const std::string& text);

// Blanks the row (clamped to 1..TerminalRows + 1) in `TextAttr` and prints the
// text centred on it; `CursorPos` ends after the text. Returns the row used.
int show_centered(UiContext& ui, const std::string& text, int row);

// Clears rows 1..TerminalRows in `TextAttr` (the scroll region starts at the
// top again), homes `CursorPos` and parks the mouse pointer on the key bar.
void clear_work_area(UiContext& ui);

// A double-line box with the corners given.
void draw_frame(UiContext& ui, int top, int left, int bottom, int right, int foreground,
                int background);

// More ways out of a field, for a question that must not hold the screen
// for good (one the far side put up). Without them a field ends only as
// edit_field says.
struct FieldExits {
  // Esc cancels (the text is wiped and emptied) even when an answer is
  // required.
  bool esc_cancels = false;
  // Asked whenever the editor wakes without a key (a change of the line's
  // status, say) and at `wake_at_ms` (monotonic) at the latest: true ends
  // the input at once, the text wiped and emptied.
  std::function<bool()> abandon;
  int64_t wake_at_ms = machine::HostPort::kNoDeadline;
};

// How a field ended: Enter (or the character that overflowed it), Esc that
// cancelled, or FieldExits::abandon.
enum class FieldEnd { Entered, Cancelled, Abandoned };

// One-line field editor, centred on the row, `width` cells in reverse video.
// Accepts the keys found in `allowed`, Backspace, Enter and Esc; the input
// also ends when one more character than fits is typed (that character is
// dropped). Esc empties the text unless `required`; with `required` an empty
// text refuses Enter and Esc with a beep, and Esc on a text keeps it as Enter
// does (unless `exits` says otherwise). `masked` shows "*" per character.
// Every key read feeds the seed pool. Keys typed before the field opened
// are discarded, and so are those left when it closes; every key that comes
// while it is open is taken, however quickly the keys come.
FieldEnd edit_field(UiContext& ui, std::string& text, const std::string& allowed, int row,
                    int width, bool required, bool masked = false, const FieldExits& exits = {});

// Full-screen question: clears the working area, shows the prompt lines
// (lines[1] onwards up to the first empty one) centred from row 2, then edits
// the text one blank row below them. The prompt lines are emptied afterwards.
FieldEnd prompt_for_text(UiContext& ui, std::vector<std::string>& lines, int width,
                         const std::string& allowed, bool required, std::string& text,
                         bool masked = false, const FieldExits& exits = {});

// Shows the prompt on the row (clearing the working area first for rows
// below 24) and returns the first key typed or clicked that is listed in
// `valid_keys`, where NUL and the character after it list one extended key
// (so "Q" is not taken for PgDn). Letters are upper-cased; Enter arrives as
// PgDn, characters 24 and 25 (the arrow glyphs a click can pick up) as Up
// and Down. With a mouse the pointer is parked under the first choice.
std::string ask_key(UiContext& ui, const std::string& prompt, int row,
                    const std::string& valid_keys);

// Red line on row 25 asking to confirm the message with any key (or click);
// the message becomes "*" when the answer was Esc. The key bar is redrawn.
void confirm_on_status_line(UiContext& ui, std::string& message);

// Clears the working area, shows the text on row 12 and pauses.
void show_message_and_wait(UiContext& ui, const std::string& text);

// "Program paused..." on row 25 until a key or a button; then the key bar is
// redrawn and the cursor put back.
void pause_for_key(UiContext& ui);

// How long a notice stays on the status row unless a key comes first.
inline constexpr int64_t kNoticeMs = 1500;

// A short message on the status row for a moment: until kNoticeMs have
// passed or a key or a button comes, which is left for the next reader.
// Then the key bar is redrawn and the cursor put back.
void show_notice(UiContext& ui, const std::string& text);

}  // namespace korvex::ui
