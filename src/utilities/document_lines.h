// A text file read line by line through the DOS byte services, so that the
// 1-based byte position of every line is known and the reading can go back
// to one.
//
// A line ends at CR LF, and also at a lone CR or LF (files written on other
// systems); a Ctrl-Z ends the text, as it ends a DOS text file. A line longer
// than kMaxLineLength characters is taken as several lines, so that binary
// junk without line ends still reads as lines of a bounded length. A read
// that fails is reported by the DOS layer and ends the text there.
#pragma once

#include <cstdint>
#include <string>

#include "machine/dos.h"

namespace korvex::utilities {

inline constexpr size_t kMaxLineLength = 255;

class DocumentLines {
 public:
  // The file is open in binary mode and stays the caller's.
  DocumentLines(machine::Dos& dos, machine::FileHandle file) : dos_(dos), file_(file) {}

  // Where the next line starts.
  int64_t position() const { return position_; }
  void seek(int64_t position);
  // False at the end of the text; the line is then empty.
  bool next(std::string& line);
  // True when no line follows.
  bool at_end();

 private:
  // The byte at the position, reading on when the buffer has no more; -1 at
  // the end of the text.
  int byte_at(int64_t position);

  machine::Dos& dos_;
  machine::FileHandle file_;
  int64_t position_ = 1;
  std::string buffer_;
  int64_t buffer_start_ = 1;  // position of buffer_[0]
  bool broken_ = false;       // a read failed: the text ends
};

}  // namespace korvex::utilities
