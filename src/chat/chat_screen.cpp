/*
 * Paints chat's fixed parts and keeps the typed line in step with what is shown. All drawing goes
 * through put_text, while the typing functions also move the cell in ChatState. The pending text
 * is kept apart from that cell, so the line sent does not depend on what is still visible.
 */
#include "chat/chat_screen.h"

#include <algorithm>

namespace korvex::chat {

namespace {

constexpr int kHelpColumn = 76;
constexpr int kStartColumn = 1;
constexpr int kLabelColumn = 30;
constexpr int kTimeColumn = 59;
constexpr char kDown = 25;
constexpr char kUp = 24;

}  // namespace

void put_text(ChatContext& c, int row, int column, const std::string& text, uint8_t attr) {
  drivers::Toolbox& tb = c.t.ui.tb;
  const drivers::CursorWord bios = tb.cursor_get();
  tb.screen_write_at(text, c.t.ui.screen.VideoSegment, row, column, int(text.size()), attr);
  tb.cursor_set(bios);
}

void draw_divider(ChatContext& c) {
  const std::string text = std::string("-----") + kDown + " YOU " + kDown +
                           "-----Alt + w to leave chat----Alt + b to play back-----" + kUp +
                           " THEM " + kUp + "-----";
  put_text(c, kDividerRow, 1, text, c.t.ui.screen.ReverseAttr);
}

void draw_help_box(ChatContext& c) {
  put_text(c, kYouTop, kHelpColumn, " alt ", kStatusAttr);
  put_text(c, kYouTop + 1, kHelpColumn, "+ h =", kStatusAttr);
  put_text(c, kYouTop + 2, kHelpColumn, "HELP ", kStatusAttr);
}

void draw_status_row(ChatContext& c, ChatState& st) {
  st.shown_time = c.t.ui.tb.clock_text();
  put_text(c, kStatusRow, 1, std::string(80, ' '), kStatusAttr);
  put_text(c, kStatusRow, kStartColumn, "START: " + st.start_time, kStatusAttr);
  // The label is 14 characters long, so the time begins at column 59 + 14 = 73, which is
  // kClockColumn. The chat loop rewrites the clock there, so the two must change together.
  put_text(c, kStatusRow, kTimeColumn, "CURRENT TIME: " + st.shown_time, kStatusAttr);
  put_text(c, kStatusRow, kLabelColumn, st.capture_label, kStatusAttr);
}

void type_character(ChatContext& c, ChatState& st, char ch) {
  st.pending += ch;
  put_text(c, st.you_row, st.you_column, std::string(1, ch), c.t.ui.screen.NormalAttr);
  // Column 75 is the last one used: the step to 76 wraps to column 1, so typing does not run into
  // the help box.
  if (++st.you_column > kYouColumns) {
    // The last row takes further text over its own start.
    st.you_column = 1;
    st.you_row = std::min(st.you_row + 1, kYouBottom);
  }
}

void backspace(ChatContext& c, ChatState& st) {
  if (!st.pending.empty()) st.pending.pop_back();
  // At the first cell of the first row the position stays put and that cell is just blanked.
  if (st.you_column > 1) {
    --st.you_column;
  } else if (st.you_row > kYouTop) {
    --st.you_row;
    st.you_column = kYouColumns;
  }
  put_text(c, st.you_row, st.you_column, " ", c.t.ui.screen.NormalAttr);
}

void blank_you_area(ChatContext& c, ChatState& st) {
  for (int row = kYouTop; row <= kYouBottom; ++row)
    put_text(c, row, 1, std::string(kYouColumns, ' '), c.t.ui.screen.NormalAttr);
  st.you_row = kYouTop;
  st.you_column = 1;
}

}  // namespace korvex::chat
