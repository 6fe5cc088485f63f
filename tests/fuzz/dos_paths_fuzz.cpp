// DOS paths: splitting, joining, wildcard matching, the listing order and
// the time stamps (the pure part), and how the DOS layer resolves paths on a
// small host tree made once per process, with two drives (C: the tree, D:
// a directory inside it). The input is up to three texts separated by NUL
// bytes: a path, a pattern and a name; its first bytes also give the search
// mask and two time stamps. Beyond not crashing:
// - a split path written back (with either separator) splits the same way;
// - joining names in two steps equals joining them at once;
// - a name without wildcards matches itself, "*" and "*.*" match every
//   name, and widening a pattern (a character made '*', a letter made '?')
//   never loses a match; letters match without case;
// - the listing order is a strict total order;
// - a stamp within 1980-2107 holds its fields, and stamps keep their order;
// - a resolved host path never leaves the tree, a directory changed to is
//   named by current_dir in a form change_dir takes back, and a search finds
//   only names its pattern matches and its mask admits, in listing order,
//   without reporting errors.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "fuzz/fuzz_support.h"
#include "host/dos_paths.h"
#include "host/posix_dos.h"
#include "machine/dos.h"

namespace {

using namespace korvex;
using namespace korvex::host;

bool same_parts(const DosPathParts& a, const DosPathParts& b) {
  return a.drive == b.drive && a.from_root == b.from_root &&
         a.ends_in_separator == b.ends_in_separator && a.names == b.names;
}

std::string written_back(const DosPathParts& p, char separator) {
  std::string text;
  if (p.drive != 0) text += std::string(1, p.drive) + ":";
  if (p.from_root) text += separator;
  for (size_t i = 0; i < p.names.size(); ++i) {
    if (i > 0) text += separator;
    text += p.names[i];
  }
  if (p.ends_in_separator && !p.names.empty()) text += separator;
  return text;
}

void check_split(const std::string& path) {
  DosPathParts parts;
  if (!split_dos_path(path, parts)) return;
  FUZZ_CHECK(parts.drive == 0 || (parts.drive >= 'A' && parts.drive <= 'Z'));
  for (const std::string& name : parts.names) {
    FUZZ_CHECK(!name.empty() && name.size() <= 255);
    FUZZ_CHECK(name.find_first_of("\\/:") == std::string::npos);
  }
  // A path that ends in a separator and names nothing is the root.
  if (parts.ends_in_separator && parts.names.empty()) FUZZ_CHECK(parts.from_root);
  for (char separator : {'\\', '/'}) {
    DosPathParts again;
    FUZZ_CHECK(split_dos_path(written_back(parts, separator), again));
    FUZZ_CHECK(same_parts(again, parts));
  }
}

std::vector<std::string> names_of(const std::string& text) {
  DosPathParts parts;
  split_dos_path(text, parts);
  return parts.names;
}

void check_join(const std::string& a, const std::string& b) {
  const std::vector<std::string> base = join_dos_names({}, names_of(a));
  const std::vector<std::string> more = names_of(b);
  for (const std::string& name : base) FUZZ_CHECK(name != "." && name != "..");
  std::vector<std::string> both = names_of(a);
  both.insert(both.end(), more.begin(), more.end());
  FUZZ_CHECK(join_dos_names(base, more) == join_dos_names({}, both));
}

char other_case(char c) {
  if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
  return c;
}

void check_match(const std::string& pattern, const std::string& name, size_t pick) {
  const bool plain_name = !name.empty() && name.size() <= 1024 && !has_wildcards(name);
  if (plain_name) {
    FUZZ_CHECK(matches_pattern(name, name));
    FUZZ_CHECK(matches_pattern("*", name));
    FUZZ_CHECK(matches_pattern("*.*", name));
  }
  const bool matched = matches_pattern(pattern, name);
  std::string swapped = pattern;
  for (char& c : swapped) c = other_case(c);
  FUZZ_CHECK(matches_pattern(swapped, name) == matched);
  if (!has_wildcards(pattern) && !pattern.empty() && same_name(pattern, name)) {
    FUZZ_CHECK(matched);
  }
  if (!matched || pattern.empty()) return;
  const size_t k = pick % pattern.size();
  std::string star = pattern;
  star[k] = '*';
  FUZZ_CHECK(matches_pattern(star, name));
  if (pattern[k] != '.' && pattern[k] != '*') {
    std::string any = pattern;
    any[k] = '?';
    FUZZ_CHECK(matches_pattern(any, name));
  }
}

void check_order(const std::string& a, const std::string& b, const std::string& c) {
  FUZZ_CHECK(!listing_before(a, a));
  if (a != b) FUZZ_CHECK(listing_before(a, b) != listing_before(b, a));
  if (listing_before(a, b) && listing_before(b, c)) FUZZ_CHECK(listing_before(a, c));
  FUZZ_CHECK(same_name(a, b) == same_name(b, a));
  FUZZ_CHECK(same_name(a, a));
}

struct Moment {
  int year, month, day, hour, minute, second;
};

Moment moment_from(const uint8_t* bytes) {
  return {1970 + bytes[0] % 160, 1 + bytes[1] % 12, 1 + bytes[2] % 31,
          bytes[3] % 24,         bytes[4] % 60,     bytes[5] % 60};
}

void check_stamps(const Moment& a, const Moment& b) {
  const DosStamp sa = dos_stamp(a.year, a.month, a.day, a.hour, a.minute, a.second);
  const DosStamp sb = dos_stamp(b.year, b.month, b.day, b.hour, b.minute, b.second);
  if (a.year >= 1980 && a.year <= 2107) {
    FUZZ_CHECK((sa.date >> 9) + 1980 == a.year && (sa.date >> 5 & 15) == a.month &&
               (sa.date & 31) == a.day);
    FUZZ_CHECK((sa.time >> 11) == a.hour && (sa.time >> 5 & 63) == a.minute &&
               (sa.time & 31) * 2 == a.second / 2 * 2);
  }
  auto key = [](const Moment& m) {
    const int year = std::clamp(m.year, 1979, 2108);
    return std::vector<int>{year, m.month, m.day, m.hour, m.minute, m.second / 2};
  };
  auto stamp_key = [](const DosStamp& s) { return uint32_t(s.date) << 16 | s.time; };
  if (key(a) < key(b)) FUZZ_CHECK(stamp_key(sa) <= stamp_key(sb));
}

// The tree the DOS layer resolves paths in.
struct Tree {
  fakes::TempDir dir;
  PosixDos dos{DriveMap{{'C', dir.path()}, {'D', dir.path() + "/sub"}}, dir.path()};
  fakes::RecordingErrors errors;

  Tree() {
    for (const char* d : {"Docs", "Docs/old", "docs2", "sub", "sub/Deep", "trail ", " lead",
                          "two  spaces", "caf\xc3\xa9", ".config"}) {
      ::mkdir((dir.path() + "/" + d).c_str(), 0755);
    }
    for (const char* f : {"README.TXT", "readme.txt", "Docs/Manual.Doc", "sub/Deep/FILE.BIN",
                          "Long Name.txt", ".hidden", "trail /x", "A.B.C", "noext"}) {
      std::ofstream(dir.path() + "/" + f) << f;
    }
    dos.set_error_trap(&errors);
  }
};

Tree& tree() {
  static Tree t;
  return t;
}

bool inside_tree(const std::string& host, const std::string& root) {
  return host == root || host.rfind(root + "/", 0) == 0;
}

bool is_directory(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void check_dos_layer(const std::string& path, const std::string& pattern, uint8_t mask) {
  Tree& t = tree();
  PosixDos& dos = t.dos;
  dos.change_dir("C:\\");
  dos.change_dir("D:\\");
  dos.set_current_drive('C');
  t.errors.errors.clear();

  const std::string host = dos.host_path(path);
  if (!host.empty()) {
    FUZZ_CHECK(inside_tree(host, t.dir.path()));
    FUZZ_CHECK(host.find("/./") == std::string::npos && host.find("/../") == std::string::npos);
  }
  DosPathParts parts;
  if (dos.change_dir(path)) {
    FUZZ_CHECK(split_dos_path(path, parts));
    const std::string current = dos.current_dir(parts.drive);
    FUZZ_CHECK(current.size() >= 3 && current[1] == ':' && current[2] == '\\');
    FUZZ_CHECK(is_directory(dos.host_path(current)));
    FUZZ_CHECK(dos.host_path(current) == host);
    FUZZ_CHECK(dos.change_dir(current));
    FUZZ_CHECK(dos.current_dir(parts.drive) == current);
  }

  t.errors.errors.clear();
  machine::FindData found;
  const int first = dos.find_first(found, pattern, mask);
  FUZZ_CHECK(first >= -1 && first <= 1);
  int result = first;
  DosPathParts pattern_parts;
  const bool named = split_dos_path(pattern, pattern_parts) && !pattern_parts.ends_in_separator &&
                     !pattern_parts.names.empty();
  std::vector<std::string> seen;
  for (int count = 0; result == 1; ++count, result = dos.find_next(found)) {
    FUZZ_CHECK(count < 100);
    FUZZ_CHECK(named);
    FUZZ_CHECK(matches_pattern(pattern_parts.names.back(), found.name));
    constexpr uint8_t kSpecial =
        machine::kAttrHidden | machine::kAttrSystem | machine::kAttrDirectory;
    FUZZ_CHECK((found.attributes & kSpecial & ~mask) == 0);
    if (found.name != "." && found.name != "..") {
      if (!seen.empty() && seen.back() != "." && seen.back() != "..") {
        FUZZ_CHECK(listing_before(seen.back(), found.name));
      }
    }
    seen.push_back(found.name);
  }
  FUZZ_CHECK(result == 0 || first == -1);
  FUZZ_CHECK(t.errors.errors.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex::fuzz::FuzzInput in(data, size);
  const uint8_t mask = in.byte();
  const std::string path = in.until('\0');
  const std::string pattern = in.until('\0');
  const std::string name = in.rest();

  for (const std::string* text : {&path, &pattern, &name}) check_split(*text);
  check_join(path, pattern);
  check_match(pattern, name, size);
  check_order(path, pattern, name);
  uint8_t stamp_bytes[12] = {};
  for (size_t i = 0; i < 12 && i < size; ++i) stamp_bytes[i] = data[i];
  check_stamps(moment_from(stamp_bytes), moment_from(stamp_bytes + 6));
  check_dos_layer(path, pattern, mask);
  return 0;
}
