/*
 * Moves one entry between its 72-byte file form, its 64-character edit line and its separate
 * fields. Every conversion first brings the text to fixed widths, so the fields are cut out by
 * position alone, with no search for a separator. The trimmed forms are made on request and leave
 * the stored fields padded.
 */
#include "dialer/directory_record.h"

#include <algorithm>

namespace korvex::dialer {

namespace {

std::string fit(std::string_view text, int width) {
  std::string field(text.substr(0, size_t(width)));
  field.resize(size_t(width), ' ');
  return field;
}

std::string without_trailing_spaces(const std::string& text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

}  // namespace

void DirectoryRecord::set_last_on(std::string_view date) {
  LastOn = fit(date, kDateWidth);
}

std::string DirectoryRecord::serialise() const {
  return fit(Name, kNameWidth) + fit(PhoneNumber, kNumberWidth) + fit(Password, kPasswordWidth) +
         fit(LastOn, kDateWidth);
}

DirectoryRecord DirectoryRecord::parse(std::string_view bytes) {
  std::string form = DirectoryRecord().serialise();
  // Laying the bytes over a blank record keeps the length at 72. With 28 bytes given, Name ends in
  // two spaces and LastOn is 01-01-1990.
  form.replace(0, std::min(bytes.size(), form.size()), bytes.substr(0, form.size()));
  DirectoryRecord r;
  r.Name = form.substr(0, kNameWidth);
  r.PhoneNumber = form.substr(kNameWidth, kNumberWidth);
  r.Password = form.substr(kNameWidth + kNumberWidth, kPasswordWidth);
  r.LastOn = form.substr(kNameWidth + kNumberWidth + kPasswordWidth, kDateWidth);
  return r;
}

std::string DirectoryRecord::edit_line() const {
  return fit(Name, kNameWidth) + "|" + fit(PhoneNumber, kNumberWidth) + "|" +
         fit(Password, kPasswordWidth);
}

DirectoryRecord DirectoryRecord::from_edit_line(std::string_view line, std::string_view last_on) {
  const std::string whole = fit(line, kLineWidth);
  DirectoryRecord r;
  r.Name = whole.substr(0, kNameWidth);
  // The separator's 1-based column is also the 0-based index of the character after it, so
  // PhoneNumber starts at index 31.
  r.PhoneNumber = whole.substr(kFirstSeparator, kNumberWidth);
  r.Password = whole.substr(kSecondSeparator, kPasswordWidth);
  r.set_last_on(last_on);
  return r;
}

std::string DirectoryRecord::dial_number() const {
  // A number of spaces alone gives an empty string; spaces inside a number are kept.
  const size_t first = PhoneNumber.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return without_trailing_spaces(PhoneNumber.substr(first));
}

std::string DirectoryRecord::trimmed_name() const {
  return without_trailing_spaces(Name);
}

std::string DirectoryRecord::trimmed_password() const {
  return without_trailing_spaces(Password);
}

}  // namespace korvex::dialer
