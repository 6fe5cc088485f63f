// The secure-voice choice the caller makes before a call (or with Alt-S):
// which public key of KEYLIST.PUB wraps the session key, or a pass phrase
// both users type. The session owns one; the next secure request uses it
// and clears it whatever the outcome.
#pragma once

#include <cstdint>
#include <string>

namespace korvex::voice {

// SecureChoice values besides a key's position (1 ... n) in KEYLIST.PUB.
constexpr int16_t kNoSecureChoice = 0;
constexpr int16_t kPassPhraseChoice = -1;
// The longest pass phrase: one character per session-key value.
constexpr int kMaxPhraseLength = 31;

struct SecureState {
  int16_t SecureChoice = kNoSecureChoice;
  int16_t KeySize = 0;       // bytes of the chosen public key: 64, 96 or 128
  std::string SecurePhrase;  // the caller's pass phrase; emptied once used
  // True while our own secure request runs: a request of the peer that
  // arrives in its waits is not taken (it would run the called side inside
  // ours, a second QZ7 over our S.KEY).
  bool Requesting = false;
};

}  // namespace korvex::voice
