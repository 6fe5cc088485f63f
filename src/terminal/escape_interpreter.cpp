/*
 * Carries out one escape sequence on the screen. The parameters are parsed into the terminal
 * state, the cursor is read into a local row and column, the final character selects the action,
 * and the position is written back at the end. Actions change the local position, send control
 * characters through the terminal output or write blanks directly. Replies and voice commands are
 * only recorded in the request. Cursor moves made locally take effect on the screen only through
 * finish(), which must therefore follow run().
 */
#include "terminal/escape_interpreter.h"

#include <algorithm>
#include <span>
#include <utility>

#include "terminal/text_attributes.h"
#include "ui/conversions.h"
#include "ui/widgets.h"

namespace korvex::terminal {

namespace {

constexpr int kColumns = 80;
constexpr uint8_t kUp = 30;
constexpr uint8_t kDown = 10;
constexpr uint8_t kReturn = 13;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kFormFeed = 12;
constexpr char kEsc = 27;

// Lower bound first, then the upper one, so that a region whose top lies
// below its bottom still keeps the row on the working area.
int limit(int value, int low, int high) {
  return std::min(std::max(value, low), high);
}

// One interpretation: the row and column the sequence works on (1-based),
// read from the BIOS cursor and written back at the end.
class Interpretation {
 public:
  Interpretation(TerminalContext& t, int16_t& escape_state, ReceiveRequest& request)
      : t_(t),
        ui_(t.ui),
        s_(t.ui.screen),
        tb_(t.ui.tb),
        escape_state_(escape_state),
        request_(request) {
    read_cursor();
  }

  // `two_chars`: the sequence is ESC and the final character only.
  void run(bool two_chars, uint8_t final_char);
  void finish() {
    s_.CursorPos = tb_.cursor_word(row_, column_, s_.TerminalRows);
    tb_.cursor_set(s_.CursorPos);
  }

 private:
  void read_cursor() {
    row_ = tb_.cursor_row(s_.TerminalRows);
    column_ = tb_.cursor_column();
  }
  // One character through the terminal output at the interpreter's cursor.
  void put(uint8_t ch) {
    // The output routine may move the cursor in ways not worked out here, so row_ and column_ are
    // read back after each character.
    s_.CursorPos =
        tb_.screen_put_char(s_.ScrollTop, s_.TerminalRows - 1, s_.TextAttr, ch, s_.VideoSegment,
                            tb_.cursor_word(row_, column_, 25), s_.CompatibleVideo);
    read_cursor();
  }
  void repeat(uint8_t ch, int times) {
    for (int i = 0; i < times; ++i) put(ch);
  }
  // The count may span several rows, as erase_display uses it; zero or less writes nothing. The
  // local cursor stays where it is.
  void blanks(int row, int column, int count) {
    if (count > 0) ui::write_at(ui_, row, column, 0, 0, std::string(size_t(count), ' '));
  }
  void answer(std::string text) {
    request_.kind = ReceiveRequest::Kind::Answer;
    request_.answer = std::move(text);
  }
  int param(int i) const { return t_.state.EscapeParams[size_t(i)]; }
  int count() const { return t_.state.EscapeParamCount; }

  void erase_display();
  void erase_line();
  void set_region();
  void voice_command();

  TerminalContext& t_;
  ui::UiContext& ui_;
  ui::ScreenState& s_;
  drivers::Toolbox& tb_;
  int16_t& escape_state_;
  ReceiveRequest& request_;
  int row_ = 1;
  int column_ = 1;
};

void Interpretation::erase_display() {
  // The attribute chosen here stays in force after the erase: either the normal one, or the
  // current one without its top (blink) bit.
  if (escape_state_ == 1) {
    s_.TextAttr = s_.NormalAttr;
  } else {
    s_.TextAttr &= 0x7F;
  }
  switch (param(0)) {
    case 2:
      s_.CursorPos = tb_.screen_put_char(s_.ScrollTop, s_.TerminalRows - 1, s_.TextAttr, kFormFeed,
                                         s_.VideoSegment, s_.CursorPos, s_.CompatibleVideo);
      row_ = s_.ScrollTop + 1;
      column_ = 1;
      break;
    case 1:
      blanks(s_.ScrollTop + 1, 1, (row_ - 1) * kColumns + column_);
      break;
    default:
      // The cursor's own cell is included: with 24 rows, row 23 and column 71 give 80 + 10 = 90
      // blanks.
      blanks(row_, column_, (s_.TerminalRows - row_) * kColumns + kColumns + 1 - column_);
      break;
  }
}

void Interpretation::erase_line() {
  switch (param(0)) {
    case 1:
      blanks(row_, 1, column_);
      break;
    case 2:
      blanks(row_, 1, kColumns);
      break;
    default:
      blanks(row_, column_, kColumns + 1 - column_);
      break;
  }
}

// ScrollTop counts the rows above the region and TerminalRows is its last row, so 5;20 gives 4 and
// 20 with the cursor on row 5. A missing or zero parameter keeps that edge. With 30;10 the top is
// pulled back to 9, leaving the single row 10.
void Interpretation::set_region() {
  escape_state_ = 1;
  if (param(0) > 0) s_.ScrollTop = param(0) - 1;
  if (param(1) > 0) s_.TerminalRows = std::min(param(1), 24);
  // A top below the bottom row would put the region on the key bar.
  s_.ScrollTop = std::min(s_.ScrollTop, s_.TerminalRows - 1);
  row_ = s_.ScrollTop + 1;
  column_ = 1;
}

void Interpretation::voice_command() {
  constexpr int kLastCommand = 4;
  const int p1 = param(0);
  // A missing first parameter reads as 0 and is a valid command; a value outside 0 to 4 leaves the
  // request untouched.
  if (p1 < 0 || p1 > kLastCommand) return;
  request_.kind = ReceiveRequest::Kind::Voice;
  request_.p1 = p1;
  request_.p2 = param(1);
  request_.row = row_;
  request_.column = column_;
}

void Interpretation::run(bool two_chars, uint8_t final_char) {
  // A missing or zero count means 1 for the commands that use n.
  const int n = std::max(param(0), 1);
  switch (final_char) {
    case 'A':
      // put() refreshes row_ after each step, which is how the loop notices the region's top row
      // and stops there.
      for (int i = 0; i < n && row_ - 1 != s_.ScrollTop; ++i) put(kUp);
      break;
    case 'B':
    case 'e':
      repeat(kDown, n);
      break;
    case 'C':
    case 'a':
      // Unlike with n, an explicit 0 moves nothing here; only a missing parameter means 1.
      column_ = std::min(column_ + (count() > 0 ? param(0) : 1), kColumns);
      break;
    case 'D':
      column_ = std::max(column_ - (count() > 0 ? param(0) : 1), 1);
      break;
    case 'E':
      repeat(kDown, n);
      put(kReturn);
      escape_state_ = 1;
      break;
    case 'F':
      repeat(kUp, n);
      put(kReturn);
      escape_state_ = 1;
      break;
    case 'H':
    case 'f':
      // Rows are absolute, not counted from the region's top: in a region of rows 5 to 20, row 2
      // becomes 5. Missing parameters read as 0 and are raised to the lower bounds, so a bare ESC
      // [ H goes to the region's top left.
      row_ = limit(param(0), s_.ScrollTop + 1, s_.TerminalRows);
      column_ = limit(param(1), 1, kColumns);
      break;
    case 'd':
      row_ = limit(param(0), s_.ScrollTop + 1, s_.TerminalRows);
      escape_state_ = 1;
      break;
    case 'G':
    case '`':
      column_ = limit(param(0), 1, kColumns);
      escape_state_ = 1;
      break;
    case 'J':
      erase_display();
      break;
    case 'K':
      erase_line();
      break;
    case 'm':
      // The span holds only the parsed parameters, so ESC [ m passes an empty list, not a single
      // 0.
      apply_attributes(tb_, s_,
                       std::span<const int16_t>(t_.state.EscapeParams.data(), size_t(count())),
                       escape_state_);
      break;
    case 'n':
      if (count() > 0 && param(0) == 6) {
        answer(std::string(1, kEsc) + "[" + ui::int_to_text(tb_, int16_t(row_)) + ";" +
               ui::int_to_text(tb_, int16_t(column_)) + "R");
      }
      break;
    case 's':
      t_.state.SavedCursor = {row_, column_};
      break;
    case '7':
      // Shares SavedCursor with 's', so an 's' between '7' and '8' changes the position that '8'
      // returns to.
      t_.state.SavedCursor = {row_, column_};
      t_.state.SavedTerminalState = {s_.TextAttr, s_.ScrollTop, s_.TerminalRows};
      break;
    case 'u':
      row_ = t_.state.SavedCursor.row;
      column_ = t_.state.SavedCursor.column;
      break;
    case '8': {
      const AttrAndRegion& saved = t_.state.SavedTerminalState;
      row_ = t_.state.SavedCursor.row;
      column_ = t_.state.SavedCursor.column;
      s_.ScrollTop = saved.top;
      // A saved row count or attribute that is not positive leaves the current one in force.
      if (saved.rows > 0) s_.TerminalRows = saved.rows;
      if (saved.attr > 0) s_.TextAttr = uint8_t(saved.attr);
      break;
    }
    case 'r':
      set_region();
      break;
    case ' ':
      answer("85\r");
      escape_state_ = 1;
      break;
    case 'c':
      answer(std::string(1, kEsc) + "[?1;2c");
      escape_state_ = 1;
      break;
    case 'M':
      escape_state_ = 1;
      // The bare ESC M steps up through the terminal output; the longer form moves the local row,
      // no higher than the region's top.
      if (two_chars) {
        put(kUp);
      } else {
        row_ = std::max(row_ - n, s_.ScrollTop + 1);
        blanks(row_, 1, n);
      }
      break;
    case 'P':
      escape_state_ = 1;
      repeat(kBackspace, n);
      break;
    case 'X':
      escape_state_ = 1;
      blanks(row_, column_, n);
      break;
    case '@':
      escape_state_ = 1;
      blanks(row_, column_, n);
      column_ = std::min(column_ + n, kColumns);
      break;
    case 'Z':
      if (two_chars) {
        answer(std::string(1, kEsc) + "/Z");
      } else {  // back tab
        // Tab stops are multiples of 8: column 20 goes back to 16 and 16 to 8, while columns 1 to
        // 8 have no stop before them and stay.
        int tab = column_ / 8 * 8;
        if (tab == column_) tab -= 8;
        if (tab > 0) column_ = tab;
      }
      break;
    case 'V':
      voice_command();
      break;
    default:  // h, l, >, <, = and the rest: nothing to do
      break;
  }
}

}  // namespace

void interpret_escape(TerminalContext& t, std::string_view sequence, uint8_t final_char,
                      int16_t& escape_state, ReceiveRequest& request) {
  if (sequence.empty()) return;
  TerminalState& st = t.state;
  // The parameters outlive a sequence in the terminal state, so they are cleared first; otherwise
  // a short sequence would act on the values of an earlier one.
  st.EscapeParams.fill(0);
  st.EscapeParamCount = 0;
  // Three characters, such as ESC [ H, leave no room for parameters. The count then stays 0, which
  // lets a command tell a missing parameter from a 0.
  if (sequence.size() > 3) {
    st.EscapeParamCount =
        t.ui.tb.parse_number_list(st.EscapeParams, sequence, int(sequence.size()));
  }
  Interpretation interpretation(t, escape_state, request);
  interpretation.run(sequence.size() == 2, final_char);
  interpretation.finish();
}

}  // namespace korvex::terminal
