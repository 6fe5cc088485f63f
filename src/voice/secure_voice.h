// The secure-voice hand-off. The caller chooses how the session key is
// agreed (choose_secure_key): the peer's public key from KEYLIST.PUB, or a
// pass phrase both users type. After the call connects (or with Alt-S) the
// caller's secure_request negotiates a rate as voice does, sends ESC "[4V"
// and the key block ("P" for a pass phrase, else the session key as KSEAL
// wrapped it), waits for the peer's "GO" and hands the line to QZ7; the
// called side's secure_receive (on ESC [ 4 V) takes the block (KUNSEAL
// unwraps it, or its user types the phrase), sends "GO" and runs QZ7. Both
// sides then wipe and delete S.KEY (and S2.Key), show kSecureEndMessage and
// go on in half-duplex typing mode with the modems still connected.
//
// What this implementation adds to the exchange:
// - The session key comes from the machine's random source; the seed pool
//   is stirred by random_key_bytes all the same (and saved at the exit).
// - KSEAL's result is sent only when it is a wrapped block (its first byte
//   the key size, that many bytes after it). Anything else - a tool that
//   failed, or could not be run, and left the plain key or nothing - is
//   never sent: the user is told, the peer's voice session is ended with
//   ESC "[3V", and the request ends as when no rate offer came.
// - The wait for "GO" starts from an empty receive history, so that the "GO"
//   of an earlier secure call on the same line does not end it.
// - KUNSEAL leaving fewer than K bytes: the key is made of fresh random
//   bytes instead (QZ7 then finds on both sides that the keys differ), and
//   the user is told.
// - A peer's ESC "[4V" that arrives while our own request waits for the
//   rate offer or for "GO" is not taken: running the called side inside the
//   request would wipe our S.KEY under the wait and run QZ7 twice.
// - The called side waits for the mode byte and for the block at most
//   kBlockWaitMs, and gives up when the carrier drops (when it was up at
//   the start); it then finishes as after a call. It also ends its voice
//   session at the end (the caller's ESC "[3V" may be lost with the ring).
// - The called side's pass-phrase prompt is left with Esc (the request is
//   refused), and ends by itself when the carrier drops or after a minute
//   (the caller has stopped waiting for "GO" by then); nothing is run, and
//   row 1 says why in place of the end message.
#pragma once

#include <cstdint>

#include "voice/secure_context.h"

namespace korvex::voice {

// Exactly as shown on both sides after a secure call (a grave accent opens
// the quote, an apostrophe closes it).
inline constexpr const char* kSecureEndMessage =
    "Secure voice ended. Modems still connected. `Half-Duplex' Typing Mode.";
// What row 1 says instead when the called side's pass-phrase question ended
// without a phrase: Esc, no phrase in time, the carrier gone.
inline constexpr const char* kSecureRefusedMessage =
    "Secure request refused. Modems still connected. `Half-Duplex' Typing Mode.";
inline constexpr const char* kNoPhraseInTimeMessage =
    "No pass phrase was typed in time: the secure request ended.";
inline constexpr const char* kRequestCarrierLostMessage = "Carrier lost: the secure request ended.";

// How long the caller waits for the peer's rate offer and for its "GO".
constexpr int64_t kRateOfferWaitMs = 10'000;
constexpr int64_t kGoWaitMs = 40'000;
// How long the called side waits for the mode byte, and for the block.
constexpr int64_t kBlockWaitMs = 30'000;

// Sets SecureChoice, KeySize and SecurePhrase from the user's answers.
void choose_secure_key(SecureContext& c);
// The calling side; nothing when SecureChoice is 0.
void secure_request(SecureContext& c);
// The called side, on ESC [ 4 V; row and column are the escape
// interpreter's cursor.
void secure_receive(SecureContext& c, int row, int column);

}  // namespace korvex::voice
