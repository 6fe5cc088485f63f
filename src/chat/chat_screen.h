// The parts of the chat screen and the state chat keeps while it runs.
#pragma once

#include <cstdint>
#include <string>

#include "chat/chat_context.h"
#include "machine/dos.h"

namespace korvex::chat {

inline constexpr int kThemRows = 20;
inline constexpr int kDividerRow = 21;
inline constexpr int kYouTop = 22;
inline constexpr int kYouBottom = 24;
inline constexpr int kYouColumns = 75;
inline constexpr int kStatusRow = 25;
inline constexpr int kClockColumn = 73;
inline constexpr uint8_t kStatusAttr = 7;  // the status row and help box: light grey on black

inline constexpr const char* kCaptureOffLabel = "Alt + C to Capture";
inline constexpr const char* kCapturingLabel = "<Alt+C>apture: ";
inline constexpr const char* kCaptureEndedLabel = "<Alt+C>apture again to end";

struct ChatState {
  std::string pending;  // typed since the last send
  int you_row = kYouTop;
  int you_column = 1;
  machine::FileHandle capture = 0;
  std::string capture_label = kCaptureOffLabel;
  std::string start_time;
  std::string shown_time;
  bool leave = false;
};

// Text straight into video memory at the 1-based cell, whatever the working
// area is; the BIOS cursor is left where it was.
void put_text(ChatContext& c, int row, int column, const std::string& text, uint8_t attr);

// The divider in the reverse attribute, the help box.
void draw_divider(ChatContext& c);
void draw_help_box(ChatContext& c);
// Row 25 blanked and written again: start time, capture label, clock.
void draw_status_row(ChatContext& c, ChatState& st);

// The YOU area, in the normal attribute whatever colour the far side chose:
// typing, Backspace, and the blank area with the cursor at its start.
void type_character(ChatContext& c, ChatState& st, char ch);
void backspace(ChatContext& c, ChatState& st);
void blank_you_area(ChatContext& c, ChatState& st);

// Alt-B: the received text a page at a time.
void play_back(ChatContext& c, ChatState& st);

}  // namespace korvex::chat
