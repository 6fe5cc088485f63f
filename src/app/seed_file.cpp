/*
 * Restores the seed pool from its file, or has the user type a phrase to fill it and then stores
 * it. Loading takes one fixed-size record, while saving replaces the whole file.
 */
#include "app/seed_file.h"

#include "machine/whole_file.h"
#include "ui/widgets.h"

namespace korvex::app {

bool load_seed_file(machine::Dos& dos, ui::SeedRecord& seeds, const std::string& path) {
  machine::FindData probe;
  if (dos.find_first(probe, path, 0) != 1 || probe.size == 0) return false;
  const machine::FileHandle file =
      dos.open(path, machine::FileMode::Random, ui::SeedRecord::kBytes);
  if (file == 0) return false;
  std::string bytes;
  const bool read = dos.get_record(file, 1, bytes);
  dos.close(file);
  // Parsed only after a good read, so a failed one leaves the caller's pool alone.
  if (read) seeds = ui::SeedRecord::parse(bytes);
  return read;
}

bool save_seed_file(machine::Dos& dos, const ui::SeedRecord& seeds, const std::string& path) {
  return machine::save_whole_file(dos, path, seeds.serialise());
}

void seed_typing_test(ui::UiContext& ui, const std::string& text_chars) {
  std::string phrase;
  do {
    ui::clear_work_area(ui);
    ui::show_centered(ui, "Please Type the Following Phrase, So The Interval Between Key Strokes",
                      1);
    std::string second = "Can Be Tested:";
    // Padded from 14 to 69 characters, the length of the line above, so that centring starts both
    // in the same column.
    second.resize(69, ' ');
    ui::show_centered(ui, second, 2);
    ui::show_centered(ui, "The Quick Brown Fox Jumped Over The Lazy Dog.", 3);
    ui::edit_field(ui, phrase, text_chars, 5, kPhraseWidth, true);
  } while (phrase.size() < size_t(kPhraseMinLength));
  ui::clear_work_area(ui);
  ui::show_centered(ui, "Thanks!", 12);
  ui::pause_for_key(ui);
}

void load_or_create_seeds(ui::UiContext& ui, const std::string& text_chars,
                          const std::string& path) {
  machine::Dos& dos = ui.machine().dos;
  // An unreadable file leads to the typing test just as a missing or empty one does.
  if (load_seed_file(dos, ui.seeds, path)) return;
  seed_typing_test(ui, text_chars);
  // Kept at once: a restart before the exit (the set-up, F3) reads it again
  // instead of asking for the phrase once more.
  save_seed_file(dos, ui.seeds, path);
}

}  // namespace korvex::app
