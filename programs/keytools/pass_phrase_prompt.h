// Asking the user for a pass phrase on the keys the terminal passes on (or
// the controlling terminal), masked, the answer kept where it can be wiped.
#pragma once

#include <string>

#include "companion_keys.h"

namespace korvex::keytools {

constexpr size_t kMaxPassPhrase = 128;

// Shows `prompt` on standard error and reads a phrase up to Enter into
// `phrase` (its earlier text wiped). False when the user pressed Esc or the
// keys ended.
bool ask_pass_phrase(companion::KeySource& keys, const std::string& prompt, std::string& phrase);

}  // namespace korvex::keytools
