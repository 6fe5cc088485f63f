/*
 * Turns phonebook text into a map keyed by bare digits and finds dialled numbers in it. Both
 * parse() and lookup() pass numbers through phone_digits(), so punctuation makes no difference on
 * either side.
 */
#include "host/lines/phonebook.h"

#include <fstream>
#include <sstream>

namespace korvex::host {

std::string phone_digits(const std::string& number) {
  std::string digits;
  for (char c : number) {
    if ((c >= '0' && c <= '9') || c == '*' || c == '#') digits += c;
  }
  return digits;
}

Phonebook Phonebook::parse(const std::string& text) {
  Phonebook book;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string number, target;
    if (!(fields >> number) || number[0] == '#' || !(fields >> target)) continue;
    std::string digits = phone_digits(number);
    // A later line with the same digits replaces the earlier one. A number such as "abc" leaves no
    // digits and is dropped.
    if (!digits.empty()) book.entries_[digits] = target;
  }
  return book;
}

Phonebook Phonebook::load(const std::string& path) {
  std::ifstream file(path);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return parse(text.str());
}

std::optional<std::string> Phonebook::lookup(const std::string& number) const {
  auto it = entries_.find(phone_digits(number));
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

}  // namespace korvex::host
