// The pure part of the DOS layer: splitting DOS paths, joining them to a
// current directory, matching names against wildcard patterns and packing
// host times into the DOS time and date words. Nothing here touches the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::host {

// A DOS path as written, before it is joined to a current directory.
struct DosPathParts {
  char drive = 0;          // upper-case letter; 0 when the path names no drive
  bool from_root = false;  // begins with a backslash (or slash)
  bool ends_in_separator = false;
  std::vector<std::string> names;  // the components as written, empty ones dropped
};

// Splits a DOS path ("C:\X\Y", "D:FILE", "\X", "X\Y", '/' like '\'). Blanks
// around the whole path are ignored. False for a name DOS would refuse: a
// control character, a drive that is not a letter, a colon anywhere but after
// the drive letter, or a component longer than a host name may be.
bool split_dos_path(std::string_view text, DosPathParts& parts);

// Applies `names` to `base` (the directories below a drive root): "." stays,
// ".." goes up one level but never above the root.
std::vector<std::string> join_dos_names(std::vector<std::string> base,
                                        const std::vector<std::string>& names);

bool has_wildcards(std::string_view name);
// ASCII letters compared without case, every other byte exactly.
bool same_name(std::string_view a, std::string_view b);
// The order of search results: without case first, then byte by byte.
bool listing_before(const std::string& a, const std::string& b);

// DOS wildcard matching without case: '*' matches any run of characters, '?'
// any one character, or none where the name part ends (so FILE?.TXT matches
// FILE.TXT and ????????.??? every short name), and a '.' followed only by
// wildcards also matches the end of a name without a dot (so *.* matches
// README as well as FILE.TXT).
bool matches_pattern(std::string_view pattern, std::string_view name);

// DOS time and date words: time = hour << 11 | minute << 5 | second / 2,
// date = (year - 1980) << 9 | month << 5 | day. Stamps outside 1980..2107
// are clamped to the first or last moment DOS can hold.
struct DosStamp {
  uint16_t time = 0;
  uint16_t date = 0;
};
DosStamp dos_stamp(int year, int month, int day, int hour, int minute, int second);

}  // namespace korvex::host
