// KEYLIST.PUB as a file: as the terminal lists it (read_key_list) and as
// kseal takes a record of it by its position (read_key_list_record). The
// input's first byte says what stands at the file's name, the second how
// many records the file gets (a few, or one repeated past the 255 that can
// be chosen); then come the records (key_records.h), the last one possibly
// cut short. (What the terminal and kseal make of one record is the
// key_record target's.) Beyond not crashing:
// - the terminal lists exactly the records whose limb count reaches only
//   words of the record, in order, at most 255, each as key_entry_text has
//   it, one seed fed per record; it says "NO KEY FILE" for a file without a
//   whole record (or no file), or names the first record left out;
// - kseal finds a record exactly at positions 1 to size / 708 of the file
//   by that name, byte for byte; one it accepts is listed by the terminal
//   at that position with the same key size and identifier.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/file_fixture.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/key_records.h"
#include "key_files.h"
#include "key_list_record.h"
#include "ui/screen_state.h"
#include "ui/seed_pool.h"
#include "ui/ui_context.h"
#include "voice/key_list.h"
#include "voice/key_record.h"

namespace {

using namespace korvex;
using fuzz::FileKind;
using voice::kKeyRecordBytes;

constexpr int kMessageRow = 12;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (sodium_init() < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FileFixture fixture(voice::kKeyListFile);
  fuzz::FuzzInput in(data, size);
  const uint8_t choice = in.byte();
  const FileKind kind = fuzz::file_kind(choice);
  const uint8_t shape = in.byte();

  // The records as the input makes them; the file is their bytes, the last
  // one possibly cut short.
  std::vector<std::string> records;
  std::vector<std::string> tool_names;  // the name of a key tools' record, else empty
  const size_t wanted = 1 + shape % 4;
  while (records.size() < wanted && in.left() > 0) {
    std::string name;
    records.push_back(fuzz::record_from(in, name));
    tool_names.push_back(name);
  }
  // Past the keys that can be chosen: the first record again and again.
  if ((shape & 0xF0) == 0xF0 && !records.empty() && records[0].size() == kKeyRecordBytes) {
    if (records.back().size() < kKeyRecordBytes) {
      records.pop_back();
      tool_names.pop_back();
    }
    const size_t copies = voice::kMostKeys - 2 + shape / 4 % 8;
    records.resize(copies, records[0]);
    tool_names.resize(copies, tool_names[0]);
  }
  std::string file;
  for (const std::string& r : records) file += r;
  const size_t count = file.size() / kKeyRecordBytes;
  const bool is_file = kind == FileKind::file || kind == FileKind::lower_case_file;

  fixture.restart_machine();
  fixture.prepare(kind, file);
  drivers::Toolbox tb(fixture.fm.machine);
  ui::ScreenState screen;
  int16_t port_open = 0;
  ui::SeedRecord seeds;
  ui::UiContext ui(tb, screen, port_open, seeds);
  std::string shown;
  fixture.fm.host.then(100, [&](machine::Machine&) { shown = fixture.fm.row_text(kMessageRow); });
  fixture.fm.host.key("x", 1);

  const std::vector<voice::KeyEntry> keys = voice::read_key_list(ui);

  // The terminal's list.
  const size_t listed_records = is_file ? count : 0;
  size_t expected = 0;
  int first_refused = 0;
  for (size_t n = 1; n <= listed_records; ++n) {
    const std::string& record = records[n - 1];
    const int limbs = fuzz::limb_count_of(record);
    const bool readable = limbs >= voice::kNameLimbs && size_t(limbs) <= voice::kKeyRecordWords;
    if (n > size_t(voice::kMostKeys) || !readable) {
      if (first_refused == 0) first_refused = int(n);
      continue;
    }
    FUZZ_CHECK(expected < keys.size());
    const voice::KeyEntry& entry = keys[expected++];
    FUZZ_CHECK(entry.position == int(n));
    const voice::KeyRecord key =
        voice::read_key_record({reinterpret_cast<const uint8_t*>(record.data()), record.size()});
    FUZZ_CHECK(entry.key_size == key.key_size && entry.text == voice::key_entry_text(key));
    if (!tool_names[n - 1].empty()) {
      FUZZ_CHECK(entry.text == fuzz::entry_text(tool_names[n - 1], record));
    }
  }
  FUZZ_CHECK(keys.size() == expected);
  if (listed_records == 0) {
    FUZZ_CHECK(shown.find("NO KEY FILE") != std::string::npos);
  } else if (first_refused != 0) {
    const std::string start = "Key " + std::to_string(first_refused) + " left out: ";
    FUZZ_CHECK(shown.find(start) != std::string::npos);
  } else {
    FUZZ_CHECK(shown.empty());
  }
  // One seed per record: the pool index moved on as many slots.
  FUZZ_CHECK(seeds.PoolIndex() == (listed_records == 0 ? 0 : int((listed_records - 1) % 63 + 1)));
  FUZZ_CHECK(fixture.fm.errors.errors.empty());

  // kseal, given the key's position in S.KEY's first byte.
  // Any position a byte can give, the first one and just past the last.
  const std::vector<size_t> positions = {in.byte(), 1, count + 1};
  for (const size_t position : positions) {
    if (position > 255) continue;
    keytools::KeyListRecord record{};
    std::string problem;
    const bool found = keytools::read_key_list_record(fixture.host_path(FileKind::file), position,
                                                      record, problem);
    const bool there = kind == FileKind::file && position >= 1 && position <= count;
    FUZZ_CHECK(found == there);
    FUZZ_CHECK(found == problem.empty());
    if (!found) continue;
    const std::string& bytes = records[position - 1];
    FUZZ_CHECK(std::string(record.begin(), record.end()) == bytes);
    const keytools::CheckedRecord checked = keytools::check_key_list_record(record);
    FUZZ_CHECK(checked.valid == checked.problem.empty());
    if (!tool_names[position - 1].empty()) FUZZ_CHECK(checked.valid);
    if (!checked.valid) continue;
    const voice::KeyEntry* entry = nullptr;
    for (const voice::KeyEntry& k : keys) {
      if (k.position == int(position)) entry = &k;
    }
    FUZZ_CHECK(entry != nullptr);
    FUZZ_CHECK(checked.key_size == entry->key_size);
    FUZZ_CHECK(checked.listed.identifier.size() == 6);
    FUZZ_CHECK(entry->text.compare(voice::kNameDigits + 2, 6, checked.listed.identifier) == 0);
  }
  return 0;
}
