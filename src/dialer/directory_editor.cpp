/*
 * Keeps the directory's entries as editable text with a parallel list of marks, and moves an edit
 * position over them a page at a time. The key actions may leave the position out of range, so
 * settle() has to run after each one before the current entry is used as an index again. At the
 * end records() and dial_list() turn the lines and marks into file records and entry numbers.
 */
#include "dialer/directory_editor.h"

#include <algorithm>

namespace korvex::dialer {

namespace {

bool is_marked(const std::string& mark) {
  return mark == kDialMark || mark == kSecureMark;
}

}  // namespace

DirectoryEditor::DirectoryEditor(const Directory& stored) {
  for (size_t n = 0; n < size_t(kDirectoryEntries); ++n) {
    // Through the file form, so that every field has its width.
    const DirectoryRecord record = DirectoryRecord::parse(
        n < stored.size() ? stored[n].serialise() : DirectoryRecord().serialise());
    lines_.push_back(record.edit_line());
    stored_dates_.push_back(record.LastOn);
    marks_.push_back(record.LastOn + " ");
  }
}

void DirectoryEditor::start_page() {
  line_ = 1;
  column_ = 1;
  current_ = offset_ + 1;
}

void DirectoryEditor::step(int direction) {
  current_ += direction;
  line_ += direction;
}

void DirectoryEditor::backspace() {
  column_ = std::max(1, column_ - 1);
  if (!is_separator_column(column_)) lines_[size_t(current_ - 1)][size_t(column_ - 1)] = ' ';
}

void DirectoryEditor::type(char ch) {
  // A separator can be neither typed nor overwritten, which keeps the fields at fixed places; the
  // column moves on all the same.
  if (ch != '|' && !is_separator_column(column_)) {
    lines_[size_t(current_ - 1)][size_t(column_ - 1)] = ch;
  }
  ++column_;
}

void DirectoryEditor::toggle_mark() {
  std::string& mark = marks_[size_t(current_ - 1)];
  mark = mark == kDialMark ? stored_dates_[size_t(current_ - 1)] + " " : kDialMark;
}

bool DirectoryEditor::settle() {
  if (column_ > kLineWidth) {
    column_ = 1;
    ++current_;
    ++line_;
  }
  column_ = std::max(column_, 1);
  line_ = std::clamp(line_, 1, kPageLines);
  if (current_ >= offset_ + 1 && current_ <= offset_ + kPageLines) return false;
  repage();
  return true;
}

void DirectoryEditor::repage() {
  // Page down from offset 180 asks for entry 201 and ends at offset 180, entry 181; page up from
  // offset 0 asks for entry -19 and ends at entry 1.
  offset_ = std::clamp(current_ - 1, 0, kLastPageOffset);
  start_page();
}

Directory DirectoryEditor::records(const std::string& today) const {
  Directory directory;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string date = is_marked(marks_[i]) ? today : marks_[i].substr(0, kDateWidth);
    directory.push_back(DirectoryRecord::from_edit_line(lines_[i], date));
  }
  return directory;
}

std::vector<int16_t> DirectoryEditor::dial_list() const {
  std::vector<int16_t> list;
  for (size_t i = 0; i < marks_.size(); ++i) {
    // With "DIAL THIS" on 3 and 9 and "SECURE MODE" on 7, the list is 7, 9.
    if (marks_[i] == kSecureMark) list.clear();
    if (is_marked(marks_[i])) list.push_back(int16_t(i + 1));
  }
  return list;
}

std::string masked_line(const std::string& line) {
  std::string shown = line;
  for (size_t i = size_t(kPasswordColumn - 1); i < shown.size(); ++i) {
    if (shown[i] != ' ') shown[i] = '*';
  }
  return shown;
}

}  // namespace korvex::dialer
