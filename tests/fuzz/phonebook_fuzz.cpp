// The phonebook file. Beyond not crashing, the parsed book holds exactly
// the entries of the lines that are entries: the first field a number with
// at least one digit (or * or #) and not a comment, a second field, the last
// line of a number winning; so every such number finds its target, written
// any way with the same digits, and any other number finds nothing.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/lines/phonebook.h"

namespace {

using korvex::host::phone_digits;
using korvex::host::Phonebook;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// The same digits with dial punctuation between them.
std::string dressed(const std::string& digits) {
  std::string out = "(";
  for (char c : digits) {
    out += c;
    out += '-';
  }
  return out + ")";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Phonebook book = Phonebook::parse(text);

  std::map<std::string, std::string> expected;
  std::vector<std::string> first_fields;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string> f = fields(text.substr(start, end - start));
    start = end + 1;
    if (f.empty()) continue;
    first_fields.push_back(f[0]);
    if (f.size() < 2 || f[0][0] == '#') continue;
    const std::string digits = phone_digits(f[0]);
    if (!digits.empty()) expected[digits] = f[1];
  }

  for (const auto& [digits, target] : expected) {
    FUZZ_CHECK(phone_digits(digits) == digits);
    FUZZ_CHECK(book.lookup(digits) == target);
    FUZZ_CHECK(book.lookup(dressed(digits)) == target);
  }
  for (const std::string& number : first_fields) {
    const std::string digits = phone_digits(number);
    const std::optional<std::string> found = book.lookup(number);
    FUZZ_CHECK(found == book.lookup(digits));
    if (expected.count(digits) == 0) FUZZ_CHECK(!found);
  }
  return 0;
}
