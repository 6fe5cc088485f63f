// SEEDS.SEC: the seed pool between runs, and the typing test that fills a
// new pool when the file is missing.
#pragma once

#include <string>

#include "machine/dos.h"
#include "ui/seed_pool.h"
#include "ui/ui_context.h"

namespace korvex::app {

inline constexpr const char* kSeedFileName = "SEEDS.SEC";
// The phrase entry accepts 45 characters and wants at least 44.
constexpr int kPhraseWidth = 45;
constexpr int kPhraseMinLength = 44;

// Reads record 1 of the seed file at `path` (a DOS path; the program's own
// is SEEDS.SEC in the start directory), whatever it holds: a short file
// reads as if padded with zeros. False when there is no such file, or it is
// empty, which holds no pool at all; the pool is then untouched.
bool load_seed_file(machine::Dos& dos, ui::SeedRecord& seeds,
                    const std::string& path = kSeedFileName);

// Writes the pool as the whole of the seed file at `path`: a new file is
// written, flushed to the disk and renamed over the old one, so the old
// pool stays as it was when the save fails at any point.
bool save_seed_file(machine::Dos& dos, const ui::SeedRecord& seeds,
                    const std::string& path = kSeedFileName);

// Asks for the test phrase until at least 44 characters are typed (only the
// length counts), then thanks the user and pauses. Every key typed feeds the
// pool.
void seed_typing_test(ui::UiContext& ui, const std::string& text_chars);

// Loads the pool from the seed file at `path`, or runs the typing test when
// there is none and saves the typed pool there at once.
void load_or_create_seeds(ui::UiContext& ui, const std::string& text_chars,
                          const std::string& path);

}  // namespace korvex::app
