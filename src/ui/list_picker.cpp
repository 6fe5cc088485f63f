/*
 * Shows a list as lettered lines in a framed box and returns the number of the entry chosen by
 * arrows, letter, Enter or mouse. A `Picker` lives for one call: its loop reads keys and mouse,
 * moves the highlight within the page, and redraws everything when the page turns. Entries and
 * lines count from 1, and an entry's number is the page offset plus its line. When more entries
 * remain than fit, the last line is MORE, which turns the page instead of being chosen.
 */
#include "ui/list_picker.h"

#include <algorithm>
#include <cctype>

#include "ui/key_input.h"
#include "ui/mouse_input.h"
#include "ui/widgets.h"

namespace korvex::ui {

namespace {
constexpr int kMaxItems = 2000;
constexpr int kMaxTitles = 20;
constexpr int kMaxPageLines = 19;
constexpr uint16_t kNormalCursor = 0x0507;
constexpr uint16_t kChosenCursor = 0x0707;
constexpr uint16_t kNoCursor = 0x1000;
constexpr uint8_t kLineAttr = 7;
constexpr int32_t kStepMs = 100;
constexpr int32_t kSettleMs = 500;
constexpr char kHotKeys[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Counts from element 1 up to the first empty one, the end or the limit: {"", "A", "B", ""} gives
// 2.
int count_entries(const std::vector<std::string>& list, int limit) {
  int count = 0;
  while (count < limit && size_t(count + 1) < list.size() && !list[count + 1].empty()) ++count;
  return count;
}

// Keeps references to the caller's titles and items, so both must outlive it.
class Picker {
 public:
  Picker(UiContext& ui, std::vector<std::string>& titles, const std::vector<std::string>& items)
      : ui_(ui), titles_(titles), items_(items) {
    count_ = count_entries(items, kMaxItems);
    titles_shown_ = count_entries(titles, kMaxTitles);
    hint_ = ui.has_mouse() ? "CURSOR AND ENTER OR CLICK TO SELECT" : "CURSOR AND ENTER TO SELECT";
    hint_width_ = ui.has_mouse() ? 38 : 26;
    // The frame's bottom row stays within the working area.
    capacity_ = std::clamp(ui.screen.TerminalRows - 3 - titles_shown_, 2, kMaxPageLines);
  }

  int count() const { return count_; }
  int run(int first);

 private:
  // A page with MORE gives one line away: a capacity of 19 shows 18 entries.
  int items_per_page() const { return capacity_ - 1; }
  // A remainder that just fits needs no MORE: with capacity 19, 19 entries fill one page, while 20
  // give 18 and then 2.
  bool has_more() const { return count_ - offset_ > capacity_; }
  int line_row(int line) const { return titles_shown_ + 2 + line; }
  int pointer_column() const { return std::max({column_ - 2, box_ - 1, 1}); }

  void lay_out_page();
  void draw_page();
  void draw_line(int line, bool highlighted);
  void move_to(int line, bool pointer_follows = true);
  void turn_page(int offset, int line);
  int finish();

  UiContext& ui_;
  std::vector<std::string>& titles_;
  const std::vector<std::string>& items_;
  int count_ = 0;
  int titles_shown_ = 0;
  std::string hint_;
  int hint_width_ = 0;
  int capacity_ = kMaxPageLines;

  int offset_ = 0;                  // items before the page
  int current_ = 1;                 // highlighted line of the page
  std::vector<std::string> lines_;  // the page's lines, 1-based
  int widest_ = 0;                  // longest line
  int column_ = 1;                  // column of the lines
  int box_ = 3;                     // the box's inner left margin
};

void Picker::lay_out_page() {
  const int lines = has_more() ? capacity_ : count_ - offset_;
  // Element 0 is a filler that keeps the line numbers 1-based.
  lines_.assign(1, std::string());
  for (int n = 1; n <= lines; ++n) {
    const bool more_line = has_more() && n == lines;
    const std::string text = more_line ? std::string("MORE") : items_[offset_ + n];
    // Letters belong to lines, not entries, so each page starts again at A; a page has at most 19
    // lines, within the 26 letters.
    lines_.push_back(std::string(1, kHotKeys[n - 1]) + ". " + text);
  }
  widest_ = 0;
  for (const std::string& line : lines_) widest_ = std::max(widest_, int(line.size()));
}

void Picker::draw_page() {
  ScreenState& s = ui_.screen;
  hide_pointer(ui_);
  clear_work_area(ui_);
  ui_.tb.cursor_shape(kNoCursor);

  int width = hint_width_;
  for (int t = 1; t <= titles_shown_; ++t) {
    show_centered(ui_, titles_[t], t + 1);
    width = std::max(width, int(titles_[t].size()));
  }
  const int k = titles_shown_;
  show_centered(ui_, hint_, k + 2);

  s.TextAttr = kLineAttr;
  lay_out_page();
  const int lines = int(lines_.size()) - 1;
  width = std::max(width, widest_);
  // Centres the longest line, and all lines start in its column: a width of 20 gives column 30.
  column_ = std::max(1, (80 - widest_) / 2);
  // One column more than the bare minimum keeps the frame's left edge on
  // the screen for the widest boxes.
  box_ = std::max(4, (80 - width) / 2);
  for (int n = 1; n <= lines; ++n) write_at(ui_, line_row(n), column_, kLineAttr, 0, lines_[n]);

  // The letter, dot and blank take three characters, so a page whose entries have at most two gets
  // no frame.
  if (widest_ > 5) {
    const int bottom = k + lines + 3;
    // For a width of 38 `box_` is 21: the frame spans columns 18 to 60 and its shadow, one column
    // further right, 19 to 61.
    draw_frame(ui_, 1, box_ - 3, bottom, 81 - box_, 10, 3);
    ui_.tb.screen_fill_attr(0x31, 80 - box_, k + 2, box_ - 2, 2, s.VideoSegment);
    // Shadow in light blue on black, below and to the right of the frame.
    write_at(ui_, bottom + 1, box_ - 2, 9, 0, std::string(85 - 2 * box_, char(223)));
    write_at(ui_, 1, 82 - box_, 9, 0, std::string(1, char(220)));
    for (int row = 2; row <= bottom; ++row) {
      write_at(ui_, row, 82 - box_, 9, 0, std::string(1, char(219)));
    }
  }
  // This needs the new page's line count, so it comes after the layout; a line carried over from
  // another page may lie past the end of this one.
  current_ = std::clamp(current_, 1, lines);
  move_pointer_to(ui_, line_row(current_), pointer_column());
  hide_pointer(ui_);  // shown again as the picker's own arrow
  draw_line(current_, true);
}

void Picker::draw_line(int line, bool highlighted) {
  std::string text = lines_[line];
  // Padding to the longest line gives the highlight the same width on every line.
  text.resize(widest_, ' ');
  write_at(ui_, line_row(line), column_, highlighted ? 0 : kLineAttr, highlighted ? 7 : 0, text);
  if (!highlighted) return;
  ui_.screen.TextAttr = kLineAttr;
  // Inside the picker the pointer is the right arrow, whatever the port does.
  const int16_t port_open = ui_.PortOpen;
  ui_.PortOpen = -1;
  show_pointer(ui_);
  ui_.PortOpen = port_open;
}

// `pointer_follows` is false while the highlight walks towards the mouse pointer, which would
// otherwise be pulled away from its place.
void Picker::move_to(int line, bool pointer_follows) {
  if (line == current_) return;
  draw_line(current_, false);
  current_ = line;
  draw_line(current_, true);
  if (pointer_follows) move_pointer_to(ui_, line_row(current_), pointer_column());
}

void Picker::turn_page(int offset, int line) {
  // The offset stays between 0 and the last entry, so a page always has at least one line.
  offset_ = std::clamp(offset, 0, std::max(0, count_ - 1));
  current_ = line;
  draw_page();
}

int Picker::finish() {
  // The titles are the caller's own strings; they come back empty after a choice, but not after
  // Esc.
  for (std::string& title : titles_) title.clear();
  show_pointer(ui_);
  clear_work_area(ui_);
  // The pause and the flush keep the key or click that chose from reaching the caller's next read.
  delay_ms(ui_, kSettleMs);
  flush_input(ui_);
  ui_.tb.cursor_shape(kChosenCursor);
  return offset_ + current_;
}

int Picker::run(int first) {
  // Start on the page that holds the first selection.
  while (first - offset_ > items_per_page() && has_more()) offset_ += items_per_page();
  current_ = first - offset_;
  draw_page();

  for (;;) {
    // Counted anew in each round, since turning the page can change it.
    const int lines = int(lines_.size()) - 1;
    std::string key = poll_key(ui_);
    if (!key.empty()) feed_seed(ui_.seeds, ui_.tb);

    if (is_key(key, kEsc)) {
      ui_.screen.TextAttr = kLineAttr;
      show_pointer(ui_);
      delay_ms(ui_, kStepMs);
      flush_input(ui_);
      ui_.tb.cursor_shape(kNormalCursor);
      // Esc gives the number of the last entry, whatever is highlighted, so a caller's list should
      // end with the entry that Esc is to mean.
      return count_;
    }

    bool choose = is_key(key, kEnter);
    if (ui_.has_mouse()) {
      // The pointer is placed by an absolute device: a click chooses the
      // line under it, and while it rests on a line the highlight walks
      // there one line per step. Off the lines the pointer is ignored.
      int row = 0, column = 0, buttons = 0;
      read_mouse(ui_, row, column, buttons);
      const int pointer_line = row - titles_shown_ - 2;
      const bool on_line = pointer_line >= 1 && pointer_line <= lines;
      if (buttons != 0) {
        if (on_line) move_to(pointer_line);
        // A button pressed off the lines also chooses, taking the line already highlighted.
        choose = true;
      } else if (key.empty() && on_line && pointer_line != current_) {
        delay_ms(ui_, kStepMs);
        move_to(current_ + (pointer_line < current_ ? -1 : 1), false);
        continue;
      }
    }

    if (key == extended_key(kScanDown)) {
      move_to(current_ == lines ? 1 : current_ + 1);
    } else if (key == extended_key(kScanUp)) {
      if (current_ == 1 && offset_ > 0) {
        turn_page(offset_ - items_per_page(), items_per_page());
        continue;
      }
      move_to(current_ == 1 ? lines : current_ - 1);
    } else if (key == extended_key(kScanPgDn) && has_more()) {
      turn_page(offset_ + items_per_page(), 1);
      continue;
    } else if (key == extended_key(kScanPgUp) && offset_ > 0) {
      turn_page(offset_ - items_per_page(), 1);
      continue;
    } else if (key.size() == 1) {
      const char letter = char(std::toupper(uint8_t(key[0])));
      // Only the letters of lines on show count: with 5 lines, A to E. The letter of the MORE line
      // works as well and turns the page.
      const std::string letters(kHotKeys, size_t(lines));
      const size_t index = letters.find(letter);
      if (index != std::string::npos) {
        move_to(int(index) + 1);
        choose = true;
      }
    }

    if (choose) {
      // MORE is never returned as a choice; choosing it moves on by one page of entries.
      if (has_more() && current_ == lines) {
        turn_page(offset_ + items_per_page(), 1);
        flush_input(ui_);  // a click that turned the page must not choose on the next
        continue;
      }
      return finish();
    }
    if (key.empty()) ui_.tb.idle();
  }
}
}  // namespace

int pick_from_list(UiContext& ui, std::vector<std::string>& titles,
                   const std::vector<std::string>& items, int& selection) {
  // Input left over from before must not choose in the new list.
  flush_input(ui);
  Picker picker(ui, titles, items);
  // An empty list returns 0 before anything is drawn.
  if (picker.count() == 0) {
    selection = 0;
    return 0;
  }
  // Brings the start within the list: 12 with 8 entries starts at 8, and 0 at 1.
  selection = std::clamp(selection, 1, picker.count());
  selection = picker.run(selection);
  return selection;
}

}  // namespace korvex::ui
