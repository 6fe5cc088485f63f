/*
 * Turns DOS path text into a drive letter, flags and components, applies components to a directory
 * list, compares and orders names, matches wildcards and packs dates. Each function works on its
 * arguments alone, with no shared state. split_dos_path keeps "." and ".." as plain names, and
 * join_dos_names later gives them their meaning. One ASCII-only case fold serves comparison,
 * ordering and matching.
 */
#include "host/dos_paths.h"

#include <algorithm>

namespace korvex::host {

namespace {

constexpr size_t kMaxNameLength = 255;      // the longest name a host directory entry may have
constexpr size_t kMaxPatternLength = 1024;  // longer patterns cannot match any such name

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
bool is_separator(char c) {
  return c == '\\' || c == '/';
}
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_wildcard(char c) {
  return c == '*' || c == '?';
}

}  // namespace

bool split_dos_path(std::string_view text, DosPathParts& parts) {
  // Cleared first so that a reused object carries nothing over. After a false return it may still
  // hold a drive or the first few names.
  parts = DosPathParts{};
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  // The cast matters where char is signed: without it, bytes from 0x80 up would be negative and be
  // refused as control characters.
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  if (text.size() >= 2 && text[1] == ':') {
    char d = text[0];
    if (d >= 'a' && d <= 'z') d = char(d - 'a' + 'A');
    if (d < 'A' || d > 'Z') return false;
    parts.drive = d;
    text.remove_prefix(2);
  }
  // The drive's own colon is gone by now, so "C:A:B" fails here on the rest, "A:B".
  if (text.find(':') != std::string_view::npos) return false;
  parts.from_root = !text.empty() && is_separator(text.front());
  parts.ends_in_separator = !text.empty() && is_separator(text.back());
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && !is_separator(text[end])) ++end;
    if (end > start) {
      if (end - start > kMaxNameLength) return false;
      parts.names.emplace_back(text.substr(start, end - start));
    }
    start = end + 1;
  }
  return true;
}

std::vector<std::string> join_dos_names(std::vector<std::string> base,
                                        const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name == ".") continue;
    if (name == "..") {
      // At the root ".." is dropped without an error: base {A} with names {.., .., B} gives {B}.
      if (!base.empty()) base.pop_back();
      continue;
    }
    base.push_back(name);
  }
  return base;
}

bool has_wildcards(std::string_view name) {
  return std::any_of(name.begin(), name.end(), is_wildcard);
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool listing_before(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char x = lower(a[i]), y = lower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Reached only by names that differ at most in case. The raw bytes settle it, "A" before "a", so
  // only identical names tie.
  return a < b;
}

bool matches_pattern(std::string_view pattern, std::string_view name) {
  // "." and ".." name those entries only, not "anything with a trailing dot".
  if (pattern == "." || pattern == "..") return name == pattern;
  // Runs of '*' behave as one; collapsing them keeps the table small.
  std::string p;
  for (char c : pattern) {
    if (c == '*' && !p.empty() && p.back() == '*') continue;
    p += c;
  }
  // An empty pattern matches nothing, not even an empty name. The size limits keep the table below
  // at 1025 x 1025 cells or fewer.
  if (p.empty() || p.size() > kMaxPatternLength || name.size() > kMaxPatternLength) return false;

  const size_t np = p.size(), nn = name.size();
  // only_wildcards_from[i]: p[i..] holds nothing but '*' and '?'.
  std::vector<char> only_wildcards_from(np + 1, 1);
  for (size_t i = np; i-- > 0;)
    only_wildcards_from[i] = is_wildcard(p[i]) && only_wildcards_from[i + 1];

  // match[i][j]: p[i..] matches name[j..]; filled from the ends backwards.
  std::vector<char> match((np + 1) * (nn + 1), 0);
  auto at = [&](size_t i, size_t j) -> char& { return match[i * (nn + 1) + j]; };
  at(np, nn) = 1;
  // A cell reads only row i + 1 or the cell to its right, so both loops must run downwards.
  for (size_t i = np; i-- > 0;) {
    for (size_t j = nn + 1; j-- > 0;) {
      const bool name_left = j < nn;
      bool m = false;
      switch (p[i]) {
        case '*':
          // Either the '*' stands for nothing more, or it takes name[j] and stays in force for the
          // rest.
          m = at(i + 1, j) || (name_left && at(i, j + 1));
          break;
        case '?': {
          m = name_left && at(i + 1, j + 1);
          // A '?' past the end of a name part matches nothing, as the blank
          // padding of a short DOS name would.
          const bool part_ends = !name_left || name[j] == '.';
          const bool next_allows =
              i + 1 == np || p[i + 1] == '?' || p[i + 1] == '.' || p[i + 1] == '*';
          // For FILE?.TXT on FILE.TXT the '?' first tries to take the dot, which leaves ".TXT"
          // against "TXT" and fails. Here it takes nothing, and ".TXT" meets ".TXT".
          if (!m && part_ends && next_allows) m = at(i + 1, j);
          break;
        }
        case '.':
          m = (name_left && name[j] == '.' && at(i + 1, j + 1)) ||
              (!name_left && only_wildcards_from[i + 1]);
          break;
        default:
          m = name_left && lower(p[i]) == lower(name[j]) && at(i + 1, j + 1);
          break;
      }
      at(i, j) = m;
    }
  }
  return at(0, 0);
}

DosStamp dos_stamp(int year, int month, int day, int hour, int minute, int second) {
  // The date word is 33: year 0, month 1, day 1, so 1 January 1980 at midnight.
  if (year < 1980) return DosStamp{0, uint16_t(1 << 5 | 1)};
  if (year > 2107) {
    return DosStamp{uint16_t(23 << 11 | 59 << 5 | 29), uint16_t(127 << 9 | 12 << 5 | 31)};
  }
  DosStamp s;
  // Seconds are held in steps of two, so 59 is stored as 29 and reads back as 58. Only the year is
  // range-checked; the other fields must fit their bits or they spill into their neighbours. 5
  // March 2024 packs as 44 << 9 | 3 << 5 | 5 = 22629.
  s.time = uint16_t(hour << 11 | minute << 5 | second / 2);
  s.date = uint16_t((year - 1980) << 9 | month << 5 | day);
  return s;
}

}  // namespace korvex::host
