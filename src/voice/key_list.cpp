/*
 * Builds the list of selectable keys by fetching fixed-size records by number, decoding each with
 * read_key_record and formatting it with key_entry_text. Refused records don't stop the loop;
 * their reasons are gathered and shown in one message after the file is closed.
 */
#include "voice/key_list.h"

#include <cstdint>
#include <span>

#include "ui/mouse_input.h"
#include "ui/widgets.h"
#include "voice/key_record.h"

namespace korvex::voice {

namespace {

constexpr int kListRow = 12;

}  // namespace

std::vector<KeyEntry> read_key_list(ui::UiContext& ui, const std::string& path) {
  ui::clear_work_area(ui);
  ui::show_centered(ui, "Getting Key List....", kListRow);
  machine::Dos& dos = ui.machine().dos;
  std::vector<KeyEntry> keys;
  // Opening for records would make a missing file; a missing one has no keys.
  const machine::FileHandle file = ui::probe_file(ui, path) == 1
                                       ? dos.open(path, machine::FileMode::Random, kKeyRecordBytes)
                                       : 0;
  // The division drops an incomplete last record: 1500 bytes give 2 records, 700 bytes give none.
  // A handle of 0 also counts as no records.
  const int64_t records = file == 0 ? 0 : dos.length(file) / int64_t(kKeyRecordBytes);
  if (records <= 0) {
    if (file != 0) dos.close(file);
    ui::show_message_and_wait(ui, "NO KEY FILE");
    return keys;
  }
  std::string refused;
  int refused_count = 0;
  // Keeps only the first reason but counts them all, so three refusals show the first reason
  // followed by "(3 keys in all)".
  auto refuse = [&](const std::string& why) {
    if (refused_count++ == 0) refused = why;
  };
  for (int64_t n = 1; n <= records; ++n) {
    ui::feed_seed(ui.seeds, ui.tb);
    // Goes on instead of breaking off, so that later records still feed the seed pool and enter
    // the count.
    if (n > kMostKeys) {
      refuse("Key " + std::to_string(n) + " left out: only 255 keys can be chosen.");
      continue;
    }
    std::string data;
    dos.get_record(file, int32_t(n), data);
    // The span has the length actually read, so that read_key_record can refuse a short record.
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    const KeyRecord key = read_key_record(bytes);
    if (!key.valid) {
      refuse("Key " + std::to_string(n) + " left out: " + key.problem + ".");
      continue;
    }
    keys.push_back({int(n), key.key_size, key_entry_text(key)});
  }
  dos.close(file);
  if (refused_count > 1) refused += " (" + std::to_string(refused_count) + " keys in all)";
  if (refused_count > 0) ui::show_message_and_wait(ui, refused);
  return keys;
}

}  // namespace korvex::voice
