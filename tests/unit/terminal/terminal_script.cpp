/*
 * Runs a text script against a TerminalRig, one command per line. run_terminal_script splits the
 * script and hands each line to run_line, which takes the first word as the command and reads the
 * arguments from left to right through Line. Commands without a question mark change the rig, and
 * those with one check it. What the last push returned, how many sent bytes were already checked
 * and the start time are carried from line to line, so the order of commands matters: ?returned
 * sees only the latest push.
 */
#include "unit/terminal/terminal_script.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <stdexcept>

namespace korvex::terminal {

namespace {

struct Cursor {
  int row = 0;
  int column = 0;
};

// A reading position over one script line. Each read skips leading blanks and leaves pos_ behind
// what it took, so the calls must follow the order in which the arguments are written.
class Line {
 public:
  explicit Line(const std::string& text) : text_(text) {}

  // Gives an empty string at the end of the line. run_line takes that as a blank line, while
  // number and pair throw std::invalid_argument on it.
  std::string word() {
    skip_spaces();
    const size_t start = pos_;
    while (pos_ < text_.size() && !std::isspace(uint8_t(text_[pos_]))) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  // Base 0 lets the prefix decide: 0x1F is 31, and a leading zero means octal, so 010 is 8.
  int number() { return std::stoi(word(), nullptr, 0); }
  Cursor pair() {
    const std::string w = word();
    // Commas and dots both separate, also when repeated: in "1..24" comma is 1 and second is 3.
    // The pair is read as one word, so it cannot contain blanks.
    const size_t comma = w.find_first_of(",.");
    if (comma == std::string::npos) throw std::invalid_argument("expected R,C in " + w);
    const size_t second = w.find_first_not_of(",.", comma);
    return {std::stoi(w.substr(0, comma), nullptr, 0), std::stoi(w.substr(second), nullptr, 0)};
  }
  std::string quoted() {
    skip_spaces();
    if (pos_ >= text_.size() || text_[pos_] != '"') throw std::invalid_argument("expected string");
    ++pos_;
    std::string out;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char ch = text_[pos_++];
      if (ch == '\\' && pos_ < text_.size()) {
        const char e = text_[pos_++];
        switch (e) {
          case 'e':
            ch = 27;
            break;
          case 'r':
            ch = 13;
            break;
          case 'n':
            ch = 10;
            break;
          case 't':
            ch = 9;
            break;
          case 'x':
            // Takes two characters at most, unlike a C++ literal, so \x18B00 is the cancel
            // character followed by B00 and needs no split.
            ch = char(std::stoi(text_.substr(pos_, 2), nullptr, 16));
            pos_ += 2;
            break;
          default:
            ch = e;
            break;
        }
      }
      out += ch;
    }
    ++pos_;
    return out;
  }

 private:
  void skip_spaces() {
    while (pos_ < text_.size() && std::isspace(uint8_t(text_[pos_]))) ++pos_;
  }
  std::string text_;
  size_t pos_ = 0;
};

// Makes control and high bytes readable in failure messages: ESC [ m becomes \e[m and byte 13
// becomes \x0D. The cast to uint8_t keeps bytes from 0x80 up from turning negative where char is
// signed.
std::string visible(const std::string& bytes) {
  std::string out;
  for (char ch : bytes) {
    const uint8_t b = uint8_t(ch);
    if (b == 27) {
      out += "\\e";
    } else if (b < 32 || b >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

void run_line(TerminalRig& rig, const std::string& text, std::string& returned, size_t& sent_seen,
              int64_t start_ms) {
  Line line(text);
  const std::string command = line.word();
  if (command.empty() || command[0] == '#') return;
  ui::ScreenState& s = rig.screen;
  // Each cell is two bytes, so cell i has its character at i * 2 and its attribute at i * 2 + 1.
  const uint8_t* page = rig.fm.machine.video.page();
  if (command == "at") {
    const Cursor c = line.pair();
    rig.at(c.row, c.column);
  } else if (command == "attr") {
    s.TextAttr = uint8_t(line.number());
  } else if (command == "region") {
    const Cursor c = line.pair();
    // ScrollTop counts from 0 but TerminalRows holds the bottom row counted from 1: region 5,20
    // stores 4 and 20. ?region applies the same shift.
    s.ScrollTop = c.row - 1;
    s.TerminalRows = c.column;
  } else if (command == "state") {
    rig.state.EscapeState = int16_t(line.number());
  } else if (command == "fill") {
    const std::string ch = line.quoted();
    for (int r = 1; r <= 24; ++r) rig.put_text(r, 1, std::string(80, ch[0]));
  } else if (command == "push") {
    returned = rig.push(line.quoted());
  } else if (command == "?cursor") {
    const Cursor c = line.pair();
    EXPECT_EQ(rig.row(), c.row) << "cursor row";
    EXPECT_EQ(rig.column(), c.column) << "cursor column";
    // The terminal's own CursorPos and the cursor of the video hardware are separate values, so
    // both are compared.
    const machine::Video& v = rig.fm.machine.video;
    EXPECT_EQ(v.cursor_row() + 1, c.row) << "BIOS cursor row";
    EXPECT_EQ(v.cursor_column() + 1, c.column) << "BIOS cursor column";
  } else if (command == "?attr") {
    EXPECT_EQ(int(s.TextAttr), line.number()) << "TextAttr";
  } else if (command == "?state") {
    EXPECT_EQ(rig.state.EscapeState, line.number()) << "EscapeState";
  } else if (command == "?region") {
    const Cursor c = line.pair();
    EXPECT_EQ(s.ScrollTop, c.row - 1) << "ScrollTop";
    EXPECT_EQ(s.TerminalRows, c.column) << "TerminalRows";
  } else if (command == "?sent") {
    const std::string all = rig.sent();
    EXPECT_EQ(visible(all.substr(sent_seen)), visible(line.quoted())) << "sent";
    sent_seen = all.size();
  } else if (command == "?returned") {
    EXPECT_EQ(visible(returned), visible(line.quoted())) << "returned";
  } else if (command == "?text") {
    const Cursor c = line.pair();
    const std::string want = line.quoted();
    // Cells are numbered across rows of 80, so 4,1 is cell 240. Reading stops at cell 2000, the
    // end of row 25; text expected beyond it leaves got shorter and fails the comparison.
    const int first = (c.row - 1) * 80 + c.column - 1;
    std::string got;
    for (size_t i = 0; i < want.size() && first + int(i) < 2000; ++i) {
      got += char(page[(first + i) * 2]);
    }
    EXPECT_EQ(visible(got), visible(want)) << "text at " << c.row << "," << c.column;
  } else if (command == "?blank" || command == "?attrs") {
    const Cursor c = line.pair();
    const int count = line.number();
    const int attr = line.number();
    const int first = (c.row - 1) * 80 + c.column - 1;
    int wrong = 0;
    int first_wrong = -1;
    for (int i = first; i < first + count && i < 2000; ++i) {
      const bool ok = page[i * 2 + 1] == attr && (command == "?attrs" || page[i * 2] == ' ');
      // wrong++ gives the count before the increment, so first_wrong keeps the first bad cell
      // only. Cell 245 is reported as 4,6.
      if (!ok && wrong++ == 0) first_wrong = i;
    }
    EXPECT_EQ(wrong, 0) << command << ": first wrong cell " << first_wrong / 80 + 1 << ","
                        << first_wrong % 80 + 1;
  } else if (command == "?history") {
    const std::string want = line.quoted();
    EXPECT_TRUE(rig.state.ReceiveHistory.ends_with(want))
        << visible(rig.state.ReceiveHistory.text()) << " does not end with " << visible(want);
  } else if (command == "?voice") {
    std::string joined;
    for (const std::string& call : rig.voice.calls) joined += (joined.empty() ? "" : "|") + call;
    EXPECT_EQ(joined, line.quoted()) << "voice calls";
  } else if (command == "?transfers") {
    EXPECT_EQ(rig.transfer.runs, line.number()) << "transfer runs";
  } else if (command == "?elapsed") {
    const std::string range = line.word();
    // For "2500..2699" dots is 4, so low is 2500 and high is read from index 6. Both bounds are
    // allowed values.
    const size_t dots = range.find("..");
    const int64_t low = std::stoll(range.substr(0, dots));
    const int64_t high = std::stoll(range.substr(dots + 2));
    const int64_t elapsed = rig.fm.clock.monotonic_ms() - start_ms;
    EXPECT_GE(elapsed, low) << "elapsed ms";
    EXPECT_LE(elapsed, high) << "elapsed ms";
  } else {
    ADD_FAILURE() << "unknown script command " << command;
  }
}

}  // namespace

void run_terminal_script(TerminalRig& rig, const std::string& script) {
  std::istringstream lines(script);
  std::string text;
  std::string returned;
  // Starts behind what the rig has already sent, so the first ?sent covers only bytes sent during
  // this script.
  size_t sent_seen = rig.sent().size();
  const int64_t start_ms = rig.fm.clock.monotonic_ms();
  int number = 0;
  while (std::getline(lines, text)) {
    ++number;
    SCOPED_TRACE("script line " + std::to_string(number) + ": " + text);
    try {
      run_line(rig, text, returned, sent_seen, start_ms);
    } catch (const std::invalid_argument& e) {
      ADD_FAILURE() << "bad script line: " << e.what();
    }
  }
}

}  // namespace korvex::terminal
