// Steps both sides of the secure-voice hand-off share.
#pragma once

#include <string>
#include <vector>

#include "ui/screen_save.h"
#include "voice/key_stream.h"
#include "voice/secure_context.h"
#include "voice/secure_key_file.h"

namespace korvex::voice {

// The session key of a pass phrase: its character codes (at most 31), zeros
// after its end; always 31 values.
std::vector<uint8_t> phrase_key(const std::string& phrase);
// Overwrites the values before the memory is let go.
void forget(std::vector<uint8_t>& key);
void forget(std::string& text);

// The key stream of the session key (which it wipes), written into S.KEY as
// the parameter file of QZ7 for the side given ('O' or 'A').
void write_qz7_parameters(SecureContext& c, std::vector<uint8_t>& key, char side,
                          KeyFileWipe& wipe);

// Runs the program, its messages from row 3 on when the cursor is on row 1
// (below a message there), with the keyboard emptied first: only keys typed
// while it runs are its. One that cannot be run has told the user why and
// gives false; the exchange then goes on as for a program that failed.
bool run_program(SecureContext& c, const std::string& command);

// The end of an exchange on either side: the screen back, the receive ring
// emptied, kSecureEndMessage on row 1, half-duplex on. The caller puts the
// cursor back.
void end_secure_call(SecureContext& c, ui::SavedScreen& screen);

}  // namespace korvex::voice
