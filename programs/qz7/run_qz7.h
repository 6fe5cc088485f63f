// qz7 once its parts are open: the call on the real clock, with its status
// lines on standard error (companion::say).
#pragma once

#include <cstdint>

#include "call_line.h"
#include "companion_keys.h"
#include "s_key_file.h"
#include "voice_io.h"

namespace korvex::qz7 {

// The line speed assumed when KORVEX_LINE_BPS says none: the slowest mode.
constexpr uint32_t kUnknownLineBps = 2400;

// Runs the call; the exit status of qz7 (CallExit).
int run_qz7(const SKeyParameters& parameters, VoiceIo& voice, companion::KeySource& keys,
            CallLine& line, uint32_t line_bps);

}  // namespace korvex::qz7
