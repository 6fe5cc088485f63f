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

// Reads record 1 of SEEDS.SEC, whatever it holds (a short file reads as if
// padded with zeros). False when there is no such file; the pool is then
// untouched.
bool load_seed_file(machine::Dos& dos, ui::SeedRecord& seeds);

// Writes the pool as record 1 of SEEDS.SEC, creating the file when missing.
bool save_seed_file(machine::Dos& dos, const ui::SeedRecord& seeds);

// Asks for the test phrase until at least 44 characters are typed (only the
// length counts), then thanks the user and pauses. Every key typed feeds the
// pool.
void seed_typing_test(ui::UiContext& ui, const std::string& text_chars);

// Loads the pool, or runs the typing test when there is no file.
void load_or_create_seeds(ui::UiContext& ui, const std::string& text_chars);

}  // namespace korvex::app
