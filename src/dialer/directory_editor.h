// What the directory screen edits, without the screen: the 200 entry lines,
// their marks, the page shown and the place of the edit cursor, and what
// every key of the screen does to them. The screen (directory_screen.h)
// draws this state and feeds it keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialer/directory_file.h"

namespace korvex::dialer {

inline constexpr int kPageLines = 20;
inline constexpr int kLastPageOffset = kDirectoryEntries - kPageLines;  // 180
inline constexpr int kMarkWidth = 11;
inline constexpr const char* kDialMark = "DIAL THIS  ";
inline constexpr const char* kSecureMark = "SECURE MODE";

class DirectoryEditor {
 public:
  // `stored` is the directory as read from the file (200 entries); its
  // dates are what a toggled mark gives back.
  explicit DirectoryEditor(const Directory& stored);

  // EntryLines(n): the 64-character text of entry n (1-200).
  const std::string& line(int entry) const { return lines_[size_t(entry - 1)]; }
  // EntryMarks(n): the LastOn date and a space, or one of the two marks.
  const std::string& mark(int entry) const { return marks_[size_t(entry - 1)]; }

  int current_entry() const { return current_; }
  // The entry number just above the first line shown (0-180).
  int page_offset() const { return offset_; }
  // The highlighted line, 1-20, and the edit column, 1-64.
  int highlighted_line() const { return line_; }
  int edit_column() const { return column_; }

  // The page of entries offset + 1 ... offset + 20 starts: the first line is
  // highlighted and the edit column is 1.
  void start_page();

  // The keys of the table. Each changes the current entry, the line or the
  // column, and may leave the page; settle() then puts everything in range.
  void down() { step(+1); }
  void up() { step(-1); }
  void page_down() { current_ = offset_ + kPageLines + 1; }
  void page_up() { current_ = offset_ - (kPageLines - 1); }
  void right() { ++column_; }
  void left() { --column_; }
  void backspace();
  // An ordinary character over-typed at the edit column; the column moves on.
  void type(char ch);
  // A click or Alt-Enter: the "DIAL THIS  " mark on, or the stored date back.
  void toggle_mark();
  void mark_for_dialling() { marks_[size_t(current_ - 1)] = kDialMark; }
  void mark_for_secure_connect() { marks_[size_t(current_ - 1)] = kSecureMark; }

  // Bounds the edit column (past 64 it continues at column 1 of the next
  // entry, on the next line) and the line; when the current entry is no
  // longer on the page, the page moves so that it is the page's first entry
  // (within 1-200) and a new page starts. True when it did.
  bool settle();
  // The page moves as settle() would move it for a page that must start
  // again (the Esc of the table).
  void repage();

  // The directory to write back when the screen is left: every entry's
  // fields from its line; a marked entry gets `today` as its date, any
  // other the date its mark shows.
  Directory records(const std::string& today) const;
  // The entries to dial in directory order: the marked ones, except that a
  // "SECURE MODE" entry starts the list again with itself.
  std::vector<int16_t> dial_list() const;

 private:
  void step(int direction);

  std::vector<std::string> lines_;
  std::vector<std::string> marks_;
  std::vector<std::string> stored_dates_;
  int current_ = 1;
  int offset_ = 0;
  int line_ = 1;
  int column_ = 1;
};

// The text an entry line shows: the password positions show "*" for each
// character that is not a space, and a space otherwise.
std::string masked_line(const std::string& line);

}  // namespace korvex::dialer
