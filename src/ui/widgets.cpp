/*
 * Draws straight onto the text screen and runs the blocking loops that turn keys and clicks into
 * answers. The routines share the ScreenState in UiContext: its cursor and attribute steer the
 * drawing, and those that borrow the status row change both briefly and put them back. write_at
 * and draw_field write cells directly, while show_centered sets CursorPos and prints through
 * terminal_print. edit_field and ask_key get their keys from poll_key and idle in the toolbox when
 * none has come. Fields, pauses and confirmations flush the input first, so that an earlier
 * keystroke cannot answer them.
 */
#include "ui/widgets.h"

#include <algorithm>
#include <cctype>

#include "ui/key_bar.h"
#include "ui/key_input.h"
#include "ui/mouse_input.h"
#include "ui/terminal_output.h"

namespace korvex::ui {

namespace {
constexpr int kStatusRow = 25;
constexpr uint16_t kNormalCursor = 0x0507;
constexpr uint16_t kFieldCursor = 0x0607;
constexpr uint16_t kNoCursor = 0x1000;
constexpr uint8_t kFieldAttr = 0x70;
constexpr uint8_t kConfirmAttr = 0x4F;
constexpr uint8_t kPauseAttr = 15;
constexpr int32_t kPointerSettleMs = 500;

int last_row(const UiContext& ui) {
  // One row past the working area is allowed, so 24 terminal rows make row 25, the key bar,
  // writable.
  return std::clamp(ui.screen.TerminalRows + 1, 1, kStatusRow);
}

void blank_row(UiContext& ui, int row) {
  ui.tb.screen_write_at(std::string(80, ' '), ui.screen.VideoSegment, row, 1, 80,
                        ui.screen.TextAttr);
}

// The next key; empty when the exits abandon the wait first.
std::string wait_for_key(UiContext& ui, const FieldExits& exits) {
  // The keyboard is polled before the exit is asked, so a key already waiting wins over
  // abandoning. poll_key also returns empty after serving a key event, and then the exit is asked
  // as well.
  for (;;) {
    std::string key = poll_key(ui);
    if (!key.empty()) return key;
    if (exits.abandon && exits.abandon()) return {};
    ui.tb.idle_until_ms(exits.wake_at_ms);
  }
}

// Overwrites the text before it is emptied: it may be a pass phrase.
void wipe(std::string& text) {
  std::fill(text.begin(), text.end(), '\0');
  text.clear();
}

// Whether the key is one of the keys listed: NUL and the character after it
// form one extended key, every other character is a key of its own.
bool key_listed(const std::string& valid_keys, const std::string& key) {
  for (size_t i = 0; i < valid_keys.size(); ++i) {
    // With "Y", NUL, "Q" listed, the steps are one character and then two, so a plain "Q" is
    // compared with the whole pair and does not match.
    const size_t length = valid_keys[i] == '\0' && i + 1 < valid_keys.size() ? 2 : 1;
    if (valid_keys.compare(i, length, key) == 0) return true;
    i += length - 1;
  }
  return false;
}

void draw_field(UiContext& ui, const std::string& text, int row, int column, int width,
                bool masked) {
  const uint32_t segment = ui.screen.VideoSegment;
  // The full width is blanked first; otherwise a character removed by Backspace would stay
  // visible.
  ui.tb.screen_write_at(std::string(width, ' '), segment, row, column, width, kFieldAttr);
  if (text.empty()) return;
  const std::string shown = masked ? std::string(text.size(), '*') : text;
  ui.tb.screen_write_at(shown, segment, row, column, int(shown.size()), kFieldAttr);
}
}  // namespace

void write_at(UiContext& ui, int row, int column, int foreground, int background,
              const std::string& text) {
  if (text.empty()) return;
  ScreenState& s = ui.screen;
  // Foreground 15 on background 4 gives 4 * 16 + 15 = 0x4F. Black on black cannot be asked for,
  // since that pair selects TextAttr.
  const uint8_t attr = foreground <= 0 && background <= 0
                           ? s.TextAttr
                           : uint8_t((background * 16 + foreground) & 0xFF);
  // Tested before the clamping below, which would turn 0, 0 into the top left cell.
  if (row == 0 && column == 0) {
    // The cursor word counts from 0 and the toolbox write from 1, hence the + 1 on both parts.
    const int cursor_row = drivers::cursor_word_row(s.CursorPos) + 1;
    const int cursor_column = std::min(drivers::cursor_word_column(s.CursorPos) + 1, 80);
    s.CursorPos = ui.tb.screen_write_at(text, s.VideoSegment, cursor_row, cursor_column,
                                        int(text.size()), attr);
    return;
  }
  row = std::clamp(row, 1, last_row(ui));
  column = std::clamp(column, 1, 80);
  ui.tb.screen_write_at(text, s.VideoSegment, row, column, int(text.size()), attr);
}

int show_centered(UiContext& ui, const std::string& text, int row) {
  row = std::clamp(row, 1, last_row(ui));
  blank_row(ui, row);
  // A text of 20 characters starts at column 30; one of 80 or more starts at column 1.
  const int column = std::max(1, (80 - int(text.size())) / 2);
  ui.screen.CursorPos = ui.tb.cursor_word(row, column, 25);
  terminal_print(ui, text);
  return row;
}

void clear_work_area(UiContext& ui) {
  ScreenState& s = ui.screen;
  // The pointer is drawn into the cell under it, so it comes off before the cells change and
  // returns once it has been moved.
  hide_pointer(ui);
  s.ScrollTop = 0;
  // Counted from 0: 24 terminal rows give 23, which leaves the key bar alone.
  const int bottom = std::clamp(s.TerminalRows, 1, 25) - 1;
  ui.tb.screen_put_char(0, bottom, s.TextAttr, '\f', s.VideoSegment, s.CursorPos,
                        s.CompatibleVideo);
  s.CursorPos = drivers::make_cursor(0, 0);
  move_pointer_to(ui, kStatusRow, 5);
  show_pointer(ui);
}

void draw_frame(UiContext& ui, int top, int left, int bottom, int right, int foreground,
                int background) {
  // Corners at columns 10 and 20 leave 9 cells between them. The lower bound of 0 keeps a box with
  // no inside from asking for a negative length.
  const std::string line(std::max(0, right - left - 1), char(205));
  write_at(ui, top, left, foreground, background, char(201) + line + char(187));
  write_at(ui, bottom, left, foreground, background, char(200) + line + char(188));
  for (int row = top + 1; row < bottom; ++row) {
    write_at(ui, row, left, foreground, background, std::string(1, char(186)));
    write_at(ui, row, right, foreground, background, std::string(1, char(186)));
  }
}

FieldEnd edit_field(UiContext& ui, std::string& text, const std::string& allowed, int row,
                    int width, bool required, bool masked, const FieldExits& exits) {
  drivers::Toolbox& tb = ui.tb;
  width = std::clamp(width, 1, 80);
  row = std::clamp(row, 1, kStatusRow);
  const int column = std::max(1, (80 - width) / 2);

  flush_input(ui);
  draw_field(ui, "", row, column, width, masked);
  std::string key;
  for (;;) {
    // Cuts a text handed in too long. Typed text never gets here over width, because the overflow
    // test at the end of the loop leaves first.
    if (int(text.size()) > width) text.resize(width);
    tb.cursor_shape(kNoCursor);
    draw_field(ui, text, row, column, width, masked);
    tb.cursor_set(tb.cursor_word(row, column + int(text.size()), 25));
    tb.cursor_shape(kFieldCursor);

    // Every key typed while the field is open counts, however quickly it
    // came (three Backspaces in a row, a paste); only what was typed before
    // the field opened has been let go, and what is left when it closes is.
    key = wait_for_key(ui, exits);
    if (key.empty()) break;  // abandoned
    // Comes after the test for an abandoned wait, so only real keystrokes reach the seed pool.
    feed_seed(ui.seeds, tb);

    // Extended keys are two characters long and so can never enter the text, even if their scan
    // code equals an allowed character.
    if (key.size() == 1 && allowed.find(key[0]) != std::string::npos) text += key;
    if (is_key(key, kBackspace) && !text.empty()) text.pop_back();
    // Has to precede the check for a required answer, which would otherwise refuse Esc on an empty
    // text.
    if (is_key(key, kEsc) && exits.esc_cancels) break;
    const bool ends = is_key(key, kEnter) || is_key(key, kEsc);
    if (ends && required && text.empty()) {
      ui.machine().video.ring_bell();
      continue;
    }
    // With width 3, typing D after "ABC" makes four characters and ends the input; the resize
    // after the loop brings back "ABC".
    if (ends || int(text.size()) > width) break;
  }
  FieldEnd end = FieldEnd::Entered;
  // `key` still holds what ended the loop. Esc on a required text without esc_cancels matches
  // neither branch, so the text is kept and reported as Entered.
  if (key.empty()) {
    end = FieldEnd::Abandoned;
    wipe(text);
  } else if (is_key(key, kEsc) && (!required || exits.esc_cancels)) {
    end = FieldEnd::Cancelled;
    wipe(text);
  }
  if (int(text.size()) > width) text.resize(width);
  tb.cursor_shape(kNormalCursor);
  flush_input(ui);
  return end;
}

FieldEnd prompt_for_text(UiContext& ui, std::vector<std::string>& lines, int width,
                         const std::string& allowed, bool required, std::string& text, bool masked,
                         const FieldExits& exits) {
  clear_work_area(ui);
  flush_input(ui);
  int shown = 0;
  for (size_t n = 1; n < lines.size() && !lines[n].empty(); ++n, ++shown) {
    const int column = std::max(1, 40 - int(lines[n].size()) / 2);
    write_at(ui, 1 + int(n), column, 0, 0, lines[n]);
  }
  // Trailing blanks of the preset answer go, so that typing continues right after its last visible
  // character; a text of blanks only becomes empty.
  const size_t last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
  // Two prompt lines occupy rows 2 and 3, so the field opens on row 5 with row 4 left blank.
  const FieldEnd end = edit_field(ui, text, allowed, shown + 3, width, required, masked, exits);
  for (std::string& line : lines) line.clear();
  return end;
}

std::string ask_key(UiContext& ui, const std::string& prompt, int row,
                    const std::string& valid_keys) {
  if (row < 24) clear_work_area(ui);
  row = std::clamp(row, 1, std::clamp(ui.screen.TerminalRows, 1, kStatusRow));
  blank_row(ui, row);
  const int column = std::max(1, 41 - int(prompt.size()) / 2);
  write_at(ui, row, column, 0, 0, prompt);

  if (ui.has_mouse()) {
    delay_ms(ui, kPointerSettleMs);
    if (row >= 24) {
      move_pointer_to(ui, row, 3);
    } else {
      // Just below the character before the first "/": under the Y of (Y/N).
      const size_t slash = prompt.find('/');
      // For "Save (Y/N)?" the column is 36 and the slash has index 7, giving 42, the column of the
      // Y.
      const int target = slash == std::string::npos ? column : column + int(slash) - 1;
      move_pointer_to(ui, row + 1, std::clamp(target, 1, 80));
    }
    show_pointer(ui);
  }

  for (;;) {
    std::string key = poll_key(ui);
    if (key.size() == 1) key[0] = char(std::toupper(uint8_t(key[0])));
    // The mouse is asked only when no key came, so typed keys go first.
    if (key.empty()) mouse_to_key(ui, key);
    // The translation precedes the lookup, so a caller accepts Enter by listing the extended PgDn
    // key; a listed character 13 would never match.
    if (is_key(key, kEnter)) key = extended_key(kScanPgDn);
    if (is_key(key, 24)) key = extended_key(kScanUp);
    if (is_key(key, 25)) key = extended_key(kScanDown);
    if (!key.empty() && key_listed(valid_keys, key)) return key;
    if (key.empty()) ui.tb.idle();
  }
}

void confirm_on_status_line(UiContext& ui, std::string& message) {
  ScreenState& s = ui.screen;
  const uint8_t saved_attr = s.TextAttr;
  s.TextAttr = kConfirmAttr;
  if (ui.has_mouse()) hide_pointer(ui);
  flush_input(ui);
  const drivers::CursorWord saved_cursor = s.CursorPos;
  show_centered(ui, message + " Touch a key" + (ui.has_mouse() ? "/click" : "") + " to confirm.",
                kStatusRow);
  // Printing the prompt moved both CursorPos and the BIOS cursor. They and the attribute are put
  // back before the wait, and show_pointer later takes its colour from that attribute.
  s.CursorPos = saved_cursor;
  ui.tb.cursor_set(saved_cursor);
  s.TextAttr = saved_attr;

  // The "*" left in `message` is the caller's only sign of a refusal; a click counts as Enter and
  // so confirms.
  if (is_key(wait_key_or_click(ui), kEsc)) message.assign(1, '*');
  show_pointer(ui);
  draw_key_bar(ui);
}

void show_message_and_wait(UiContext& ui, const std::string& text) {
  clear_work_area(ui);
  show_centered(ui, text, 12);
  pause_for_key(ui);
}

void pause_for_key(UiContext& ui) {
  ScreenState& s = ui.screen;
  flush_input(ui);
  const drivers::CursorWord saved_cursor = s.CursorPos;
  const uint8_t saved_attr = s.TextAttr;
  s.TextAttr = kPauseAttr;
  show_centered(ui,
                std::string("Program paused. Press any key") + (ui.has_mouse() ? " or click" : "") +
                    " to continue.",
                kStatusRow);
  s.TextAttr = saved_attr;
  // The answer is ignored: Esc continues like any other key.
  wait_key_or_click(ui);
  draw_key_bar(ui);
  s.CursorPos = saved_cursor;
  ui.tb.cursor_set(saved_cursor);
}

void show_notice(UiContext& ui, const std::string& text) {
  ScreenState& s = ui.screen;
  const drivers::CursorWord saved_cursor = s.CursorPos;
  // Kept apart from CursorPos because the two can differ: edit_field, for one, places the BIOS
  // cursor without touching CursorPos.
  const drivers::CursorWord bios = ui.tb.cursor_get();
  const uint8_t saved_attr = s.TextAttr;
  hide_pointer(ui);
  s.TextAttr = s.ReverseAttr;
  show_centered(ui, text, kStatusRow);
  s.TextAttr = saved_attr;
  s.CursorPos = saved_cursor;
  ui.tb.cursor_set(bios);
  show_pointer(ui);

  machine::Machine& m = ui.machine();
  const int64_t until = m.clock.monotonic_ms() + kNoticeMs;
  for (;;) {
    // Only looks whether a key waits and does not take it. As nothing is flushed here, a key typed
    // earlier ends the notice at once.
    if (m.clock.monotonic_ms() >= until || m.keyboard.key_waiting()) break;
    // The zeros matter: without a mouse read_mouse leaves them alone, and only a key or the time
    // limit ends the loop.
    int row = 0, column = 0, buttons = 0;
    read_mouse(ui, row, column, buttons);
    if (buttons != 0) break;
    ui.tb.idle_until_ms(until);
  }
  draw_key_bar(ui);
}

}  // namespace korvex::ui
