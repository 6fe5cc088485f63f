// Reading a document line by line with the position of every line.
#include "utilities/document_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_machine.h"

namespace korvex::utilities {
namespace {

// A document as raw bytes with the lines expected from it. The two vectors run in parallel, one
// start for each line.
struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  std::vector<int64_t> starts;  // position of each line
};

TEST(DocumentLines, SplitsAtEveryLineEndAndKnowsWhereEachLineStarts) {
  const std::string long_line(300, 'a');
  // Positions are byte offsets counted from 1: "ab" with CR LF takes bytes 1 to 4, so "cd" starts
  // at 5. In the cut line, 255 bytes start at 1 and the other 45 at 256, CR LF takes 301 and 302,
  // and z starts at 303. A line of exactly 255 gives no empty line after it.
  const LinesCase cases[] = {
      {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}, {1, 5}},
      {"a last line without an end", "ab\r\ncd", {"ab", "cd"}, {1, 5}},
      {"LF alone and CR alone", "ab\ncd\ref\r\n", {"ab", "cd", "ef"}, {1, 4, 7}},
      {"empty lines count", "\r\n\r\nx\r\n", {"", "", "x"}, {1, 3, 5}},
      {"Ctrl-Z ends the text",
       "ab\r\n\x1a"
       "cd\r\n",
       {"ab"},
       {1}},
      {"a long line is cut into lines of 255",
       long_line + "\r\nz\r\n",
       {std::string(255, 'a'), std::string(45, 'a'), "z"},
       {1, 256, 303}},
      {"a line of exactly 255 ends at its CR LF",
       std::string(255, 'b') + "\r\nz",
       {std::string(255, 'b'), "z"},
       {1, 258}},
      {"nothing", "", {}, {}},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeMachine fm;
    fm.dir.write_file("D.TXT", c.bytes);
    const machine::FileHandle f = fm.dos.open("C:\\D.TXT", machine::FileMode::Binary);
    ASSERT_NE(f, 0);
    DocumentLines lines(fm.dos, f);
    std::vector<std::string> got;
    std::vector<int64_t> starts;
    std::string line;
    for (;;) {
      // The position has to be read before next(), which moves it past the line.
      const int64_t at = lines.position();
      if (!lines.next(line)) break;
      got.push_back(line);
      starts.push_back(at);
    }
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(starts, c.starts);
    EXPECT_TRUE(lines.at_end());
    // Going back to a recorded start reads that line again.
    if (!c.starts.empty()) {
      // Seeking also works after the end was reached, even where Ctrl-Z ended the text. The guard
      // keeps back() off an empty vector.
      lines.seek(c.starts.back());
      ASSERT_TRUE(lines.next(line));
      EXPECT_EQ(line, c.lines.back());
    }
    fm.dos.close(f);
  }
}

TEST(DocumentLines, ReadsAcrossTheBufferBoundary) {
  fakes::FakeMachine fm;
  std::string text;
  // About 20 KB in lines of differing length, so a buffer edge can fall inside a line. A byte lost
  // or doubled there would change the numbered text.
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\r\n";
  fm.dir.write_file("D.TXT", text);
  const machine::FileHandle f = fm.dos.open("C:\\D.TXT", machine::FileMode::Binary);
  DocumentLines lines(fm.dos, f);
  std::string line;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(lines.next(line));
    ASSERT_EQ(line, "line " + std::to_string(i));
  }
  EXPECT_FALSE(lines.next(line));
  fm.dos.close(f);
}

}  // namespace
}  // namespace korvex::utilities
