// One entry of the phone directory as telenum.dat holds it, and the line the
// directory screen edits it as.
//
// telenum.dat is 200 records of 72 bytes, record n holding entry n, no
// header: Name (30 bytes), PhoneNumber (20), Password (12), LastOn (10, the
// date of the last selection or connection as MM-DD-YYYY). Text fields are
// padded with spaces and have no terminator; any byte may stand in them.
#pragma once

#include <string>
#include <string_view>

namespace korvex::dialer {

inline constexpr int kDirectoryEntries = 200;
inline constexpr int kRecordBytes = 72;
inline constexpr int kDirectoryBytes = kDirectoryEntries * kRecordBytes;  // 14,400

inline constexpr int kNameWidth = 30;
inline constexpr int kNumberWidth = 20;
inline constexpr int kPasswordWidth = 12;
inline constexpr int kDateWidth = 10;
// The date of an entry never selected.
inline constexpr const char* kBlankDate = "01-01-1990";

// The editable text of an entry: Name in columns 1-30, "|" in 31,
// PhoneNumber in 32-51, "|" in 52, Password in 53-64.
inline constexpr int kLineWidth = 64;
inline constexpr int kFirstSeparator = 31;
inline constexpr int kSecondSeparator = 52;
inline constexpr int kPasswordColumn = 53;

struct DirectoryRecord {
  // Each field always holds exactly its width.
  std::string Name = std::string(kNameWidth, ' ');
  std::string PhoneNumber = std::string(kNumberWidth, ' ');
  std::string Password = std::string(kPasswordWidth, ' ');
  std::string LastOn = kBlankDate;

  // LastOn set to the date, cut or padded to its width.
  void set_last_on(std::string_view date);

  // The 72-byte file form.
  std::string serialise() const;
  // Any bytes: the first 72 are taken; a shorter text is completed with the
  // blank record's bytes from where it ends, so whatever it holds is kept.
  static DirectoryRecord parse(std::string_view bytes);

  // The 64-character line the screen edits.
  std::string edit_line() const;
  // Name, PhoneNumber and Password taken from an edit line (the separators
  // are not part of them); LastOn as given.
  static DirectoryRecord from_edit_line(std::string_view line, std::string_view last_on);

  // What the dialler uses: the number without the spaces around it, the
  // name and the password without trailing spaces.
  std::string dial_number() const;
  std::string trimmed_name() const;
  std::string trimmed_password() const;

  bool operator==(const DirectoryRecord&) const = default;
};

// True when the 1-based column of an edit line holds a separator.
constexpr bool is_separator_column(int column) {
  return column == kFirstSeparator || column == kSecondSeparator;
}

}  // namespace korvex::dialer
