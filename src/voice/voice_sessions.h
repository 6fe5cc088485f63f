// Voice sessions: two copies connected through their modems switch the open
// line to half-duplex voice and back without hanging up, negotiating in-band
// with ESC [ n V; also the local record-and-play test (Alt-R) and the
// set-up's volume test.
//
// On the line (every command sent unpaced):
//   Alt-V, no session   ESC "[0V " ESC "[1;" r "V"   request and own rate offer
//   on ESC [ 0 V        ESC "[1;" r "V"               the answer: own rate offer
//   on ESC [ 1 ; r V    -                             rate = the lower of both, session on
//   Alt-T               ESC "[2V", then voice bytes   the peer listens
//   Alt-V in a session  ESC "[3V"                     session off on both sides
// r is the rate / 100 (voice_rates.h). The voice stream has no framing: one
// byte per eight samples, straight to the UART as each is made, until the
// talker's key. The listener plays the ring (where the line's reader thread
// keeps putting the bytes) from the oldest byte, after its own signal tone.
//
// Alt-V and Alt-T need the carrier. A modem without a call is in command
// state and echoes what it gets: the request would come straight back as
// the peer's answer ("Rate Established" with nobody there), ESC [ 2 V as the
// peer's listen command. Without the carrier the keys say so and do nothing.
// (A serial cable must bring DCD for voice, as a modem does.)
//
// A turn can also end without a key. The talker's turn ends when the carrier
// drops; the listener's when the carrier drops or when nothing has arrived
// for kQuietPeerMs (the talker's card did not open, or its user walked
// away). The carrier is watched only when it was up as the turn began (the
// peer may tell this side to listen over a cable without DCD). A dropped
// carrier ends the session on this side with "Carrier Lost. Voice Mode
// Ended." on row 1. The talker stops before its next byte (the modem, back
// in command state, would echo it), shows the message for the time
// "Transmission ended." would stay and then drops what the line brought
// meanwhile: the modem's NO CARRIER and any echo (a listening peer sends
// nothing). A quiet peer ends the listener's turn as a key would ("Press
// alt + t to talk.").
// Either way there is no key to take: only a key already waiting is read.
//
// A peer's rate offer below 3000 is refused (see take_offer) with
// "Rate offer of N refused: 3000 - 20000 is acceptable." on row 1; the
// session stays as it was.
//
// ESC [ 4 V is the peer's secure-voice request: the called side of the
// secure hand-off (secure_voice.h) runs on the secure context attached,
// unless our own secure request is waiting on the line.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/sampling_driver.h"
#include "terminal/terminal_hooks.h"
#include "voice/secure_context.h"
#include "voice/voice_context.h"

namespace korvex::voice {

// How long a listener waits for a byte before its turn ends by itself.
constexpr int64_t kQuietPeerMs = 10'000;
// How long "Transmission ended." stays before the talker is back.
constexpr int32_t kTalkEndMs = 3000;

class VoiceSessions : public terminal::VoiceCommands {
 public:
  explicit VoiceSessions(const VoiceContext& context) : c_(context) {}

  // What the secure request of the peer works on; until one is attached an
  // ESC [ 4 V is ignored.
  void attach_secure(SecureContext& secure) { secure_ = &secure; }

  // Alt-V: nothing while the port is closed. Without a session: the request
  // with this side's rate; in one: ESC [ 3 V and the session ends here.
  void voice_request_or_end();
  // Alt-T: nothing outside a session. The peer is told to listen, then this
  // side talks (when it has a card) until a key.
  // Both keys need the carrier (see above): without it they show
  // "No carrier: voice needs a connected call." and do nothing else.
  void voice_talk_turn();
  // One talking turn on the card: the tone, then voice to the line until a
  // key (or the carrier drops); "Transmission ended." for 3 s afterwards,
  // also when the card did not open. Nothing at all for base 0. Says what
  // ended the turn (a key also when there was no turn).
  drivers::TurnEnd talk(uint16_t base, uint16_t divisor);

  // ESC [ n V from the peer; row and column are the escape interpreter's.
  void voice_answer_request(int p1, int p2, int row, int column) override;  // n = 0
  void voice_accept_rate(int p1, int p2, int row, int column) override;     // n = 1
  void voice_listen(int p1, int p2, int row, int column) override;          // n = 2
  void voice_ended_by_peer(int p1, int p2, int row, int column) override;   // n = 3
  // The called side of a secure call (secure_voice.h).
  void secure_receive(int p1, int p2, int row, int column) override;  // n = 4

  // Alt-R: records from the card until a key, then plays the recording back.
  // Nothing without a card that opens.
  void record_test();
  // The set-up's volume test with the welcome sample at `sample_path` (a DOS
  // path; a missing file is an empty sample): plays it at the step the user
  // gives until a non-zero step is accepted; PlayVolume = step x 256.
  void volume_test(const std::string& sample_path);

 private:
  int rate() const { return c_.ActiveSampleRate; }
  // True, after saying so on row 1, when the line has no carrier.
  bool refused_without_carrier();
  drivers::TurnWatch turn_watch(int64_t quiet_ms);

  VoiceContext c_;
  SecureContext* secure_ = nullptr;
};

}  // namespace korvex::voice
