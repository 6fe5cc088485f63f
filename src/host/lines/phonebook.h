// The virtual modem's phonebook: what a dialled number stands for.
//
// A text file, one entry a line: the number, white space, and what to dial
// instead, written as after ATDT (`host[:port]`, optionally "/telnet" or
// "/raw"). Blank lines and lines starting with '#' are ignored. Numbers are
// compared by their digits (and * #) only, so "555-1234" matches 5551234.
//
//   # BBS list
//   5551234   bbs.example.org:23
//   5550000   127.0.0.1:2323/raw
#pragma once

#include <map>
#include <optional>
#include <string>

namespace korvex::host {

class Phonebook {
 public:
  // Entries from the file's text; malformed lines are skipped.
  static Phonebook parse(const std::string& text);
  // Reads the file; a missing or unreadable file gives an empty phonebook.
  static Phonebook load(const std::string& path);

  // What the number stands for, if listed.
  std::optional<std::string> lookup(const std::string& number) const;

 private:
  std::map<std::string, std::string> entries_;
};

// The digits (and * #) of a phone number.
std::string phone_digits(const std::string& number);

}  // namespace korvex::host
