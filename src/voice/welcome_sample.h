// The welcome sample of the volume test (WELCOME.ZNQ): packed one-bit voice
// bytes recorded at the divisor 149, the whole file being the sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/ui_context.h"

namespace korvex::voice {

constexpr const char* kWelcomeFileName = "WELCOME.ZNQ";
// More than this is not read: 17 minutes at 8008 samples a second.
constexpr size_t kMaxWelcomeBytes = size_t(1) << 20;

// The file at the DOS path, read whole, byte for byte, without its trailing
// bytes of value 32; empty when no file is there. A failed read is reported
// to the error trap and gives what was read.
std::vector<uint8_t> load_welcome_sample(ui::UiContext& ui, const std::string& path);

}  // namespace korvex::voice
