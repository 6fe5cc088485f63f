// One KEYLIST.PUB record as the terminal reads it (read_key_record,
// key_entry_text) and as kseal checks it (check_key_list_record), and the
// base conversion the name comes out of (radix_convert). The input: a
// record (key_records.h: as it comes, as the key tools write one for a name
// the input gives, or passing kseal's checks whatever its name limbs hold),
// then a number and two bases. Beyond not crashing:
// - the terminal reads a record exactly when it is whole and its limb count
//   reaches only words of it (21 to 177); then the name has at most 36
//   characters, each below 127, the identifier is W[2]'s and W[1]'s low
//   halves in upper-case hexadecimal, at least 3 digits each, the key size
//   is 64, 96 or 128 as the limb count says, and the entry is the name,
//   blanks to 36, the identifier right-aligned in 8, a blank and the size;
// - a record kseal accepts the terminal reads with the same key size, name
//   and identifier (6 characters), so the session key the terminal makes
//   for it is the length kseal wants; a record of the key tools is accepted
//   and lists its name; a refused one has its reason;
// - the name limbs rewritten in base 128 and back are themselves, and so is
//   any number rewritten in another base and back unless it needed more
//   digits than are kept.
#include <sodium.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/key_records.h"
#include "key_list_record.h"
#include "voice/key_record.h"

namespace {

using namespace korvex;

// Digits least significant first, without the leading zeros.
std::vector<uint32_t> trimmed(std::vector<uint32_t> digits) {
  while (!digits.empty() && digits.back() == 0) digits.pop_back();
  return digits;
}

std::span<const uint8_t> span_of(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

void check_radix(fuzz::FuzzInput& in) {
  const uint32_t from = 2 + (uint32_t(in.byte()) << 8 | in.byte()) % 4095;
  const uint32_t to = 2 + (uint32_t(in.byte()) << 8 | in.byte()) % 4095;
  std::vector<uint32_t> number;
  for (size_t n = in.byte() % 24; n > 0; --n) {
    number.push_back((uint32_t(in.byte()) << 8 | in.byte()) % from);
  }
  const std::vector<uint32_t> there = voice::radix_convert(number, from, to);
  for (uint32_t d : there) FUZZ_CHECK(d < to);
  FUZZ_CHECK(there.empty() || there.back() != 0);
  // Below from^n, it fits the 176 digits kept when from^n <= to^176.
  if (double(number.size()) * std::log2(double(from)) <= 176 * std::log2(double(to))) {
    FUZZ_CHECK(voice::radix_convert(there, to, from) == trimmed(number));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (sodium_init() < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  std::string tool_name;
  const std::string record = fuzz::record_from(in, tool_name);
  const int limbs = fuzz::limb_count_of(record);
  const bool whole = record.size() == voice::kKeyRecordBytes;

  const voice::KeyRecord key = voice::read_key_record(span_of(record));
  FUZZ_CHECK(key.valid ==
             (whole && limbs >= voice::kNameLimbs && size_t(limbs) <= voice::kKeyRecordWords));
  FUZZ_CHECK(key.valid == key.problem.empty());
  if (key.valid) {
    FUZZ_CHECK(key.limbs == limbs);
    FUZZ_CHECK(key.key_size == (limbs == 43 ? 64 : limbs == 86 ? 128 : 96));
    FUZZ_CHECK(key.name.size() <= voice::kNameDigits);
    for (char c : key.name) FUZZ_CHECK(uint8_t(c) < voice::kNameEnd);
    FUZZ_CHECK(key.identifier ==
               fuzz::hex_part(fuzz::word_at(record, 2)) + fuzz::hex_part(fuzz::word_at(record, 1)));
    const std::string entry = voice::key_entry_text(key);
    FUZZ_CHECK(entry == fuzz::entry_text(key.name, record));
    // What the terminal takes the key size from when the key is chosen.
    FUZZ_CHECK(std::stoi(entry.substr(entry.size() - 3)) == key.key_size);
    if (!tool_name.empty()) FUZZ_CHECK(key.name == tool_name);

    // The name limbs there and back, as the terminal reads them and the key
    // tools write them.
    std::vector<uint32_t> name_limbs;
    for (int i = limbs - voice::kNameLimbs; i < limbs; ++i) {
      name_limbs.push_back(fuzz::word_at(record, size_t(i)) & (voice::kLimbBase - 1));
    }
    const std::vector<uint32_t> digits =
        voice::radix_convert(name_limbs, voice::kLimbBase, voice::kNameBase);
    FUZZ_CHECK(digits.size() <= voice::kNameDigits);
    FUZZ_CHECK(voice::radix_convert(digits, voice::kNameBase, voice::kLimbBase) ==
               trimmed(name_limbs));
  }

  if (whole) {
    keytools::KeyListRecord bytes{};
    std::copy(record.begin(), record.end(), bytes.begin());
    const keytools::CheckedRecord checked = keytools::check_key_list_record(bytes);
    FUZZ_CHECK(checked.valid == checked.problem.empty());
    if (!tool_name.empty()) FUZZ_CHECK(checked.valid);
    if (checked.valid) {
      FUZZ_CHECK(key.valid);
      FUZZ_CHECK(checked.key_size == key.key_size);
      FUZZ_CHECK(checked.listed.name == key.name && checked.listed.identifier == key.identifier);
      FUZZ_CHECK(checked.listed.identifier.size() == 6);
      FUZZ_CHECK(voice::session_key_length(checked.key_size) ==
                 voice::session_key_length(key.key_size));
      for (size_t i = 0; i < checked.public_key.size(); ++i) {
        FUZZ_CHECK(checked.public_key[i] == uint8_t(record[keytools::kPublicKeyWord * 4 + i]));
      }
    }
  }
  check_radix(in);
  return 0;
}
