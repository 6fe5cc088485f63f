// What the receive benches feed: plain text, ANSI art dense with colour
// changes and cursor moves, and a real BBS welcome screen, each about 8 KiB.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace korvex::bench {

// Inputs stay well below the ring's 16384 bytes.
constexpr size_t kInputBytes = 8192;

inline std::string plain_text() {
  std::string text;
  while (text.size() < kInputBytes) {
    text += "The quick brown fox jumps over the lazy dog. 0123456789 +-*/ ";
    text += "Pack my box with five dozen liquor jugs!\r\n";
  }
  return text.substr(0, kInputBytes);
}

// Every few characters a colour change; every line a cursor position, a
// relative move and a line erase: far denser than typical BBS art.
inline std::string dense_ansi() {
  std::string text;
  char sequence[32];
  for (int n = 0; text.size() < kInputBytes; ++n) {
    std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", n % 24 + 1, n * 7 % 60 + 1);
    text += sequence;
    for (int k = 0; k < 6; ++k) {
      std::snprintf(sequence, sizeof sequence, "\x1b[%d;%d;%dm", k % 2, 30 + (n + k) % 8,
                    40 + (n * 3 + k) % 8);
      text += sequence;
      text += "\xdb\xdb\xb2\xb1\xb0";
    }
    text += "\x1b[2C\x1b[1A\xdc\xdf\x1b[K\x1b[0m\r\n";
  }
  return text;
}

inline std::string welcome_art() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / ".." / "tests" / "data" /
                    "ansi" / "bbs_welcome.ans";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream one;
  one << in.rdbuf();
  std::string text;
  while (!one.str().empty() && text.size() + one.str().size() <= kInputBytes) text += one.str();
  return text;
}

// The inputs by number, as the benches' first range: 0 plain text, 1 dense
// ANSI, 2 the welcome screen; and their names for the labels.
inline std::string receive_input(int which) {
  switch (which) {
    case 0:
      return plain_text();
    case 1:
      return dense_ansi();
    default:
      return welcome_art();
  }
}

inline const char* receive_input_name(int which) {
  static const char* const kNames[] = {"plain text", "dense ANSI", "welcome art"};
  return kNames[which];
}

}  // namespace korvex::bench
