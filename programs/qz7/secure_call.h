// One secure call, from the handshake to the end, over a line, the user's
// keys and a sound card.
//
// The handshake (cpace_handshake.h): the "O" side sends its hello at once
// and again every second until the answer comes; the "A" side answers the
// first hello it gets (and a repeat of it, in case its answer was lost)
// with its own hello and its confirmation tag; O then sends its tag. A side
// takes the call up when the peer's tag checks (or when a packet sealed
// under the peer's key opens: that proves the same key as well). A tag that
// does not check: the side says "The call could not be secured: a
// different key or a damaged line." (a third party that changes a hello or
// a tag on the line, or forges the notice, gets the same end as a wrong
// key, so the text blames no one), tells the peer (a `different_key`
// frame), waits briefly for the peer's own notice, and ends with
// kNotSecured; a side told so first answers with its notice and ends the
// same way. No call up within 30 s: kNoAnswer when no hello was heard,
// else kNotSecured with the same text.
//
// The line up: both sides show "Secure line up (Codec2 MODE). Read aloud:"
// and the four words of the call key (read_aloud_words.h), the same on
// both sides of one call.
//
// The call: O talks first. The talker captures speech, encodes it with
// Codec2 in the mode the agreed line speed allows (codec_mode.h) and sends
// it in sealed voice packets; any key but Esc hands the turn over (a sealed
// turn packet). Esc ends the call: an end packet, the peer answers with
// end-ack and sends nothing more, and both end with kEnded. A side that
// has sent nothing for 2 s sends a keep-alive; nothing valid from the peer
// for 15 s, or the line ending, ends the call with kLineLost.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "call_line.h"
#include "companion_keys.h"
#include "line_frames.h"
#include "sealed_packets.h"
#include "voice_io.h"

namespace korvex::qz7 {

enum CallExit : int {
  kEnded = 0,       // Esc on either side
  kFailed = 1,      // anything else (bad S.KEY, no sound card, ...)
  kNotSecured = 2,  // the key confirmation failed: a different key or a damaged line
  kNoAnswer = 3,    // no hello heard within 30 s
  kLineLost = 4,    // the line ended or stayed quiet
};

struct CallSettings {
  std::array<uint8_t, 98> key_stream{};
  bool originator = false;
  uint32_t line_bps = 0;  // this side's proposal
};

struct CallCounts {
  uint64_t sent = 0;     // sealed packets sent
  uint64_t played = 0;   // voice packets played
  uint64_t dropped = 0;  // packets refused (altered, cut, replayed, out of order)
};

// Milliseconds of a monotonic clock.
using CallClock = std::function<int64_t()>;
// One status line for the user (without the line end).
using CallStatus = std::function<void(const std::string&)>;

// The time limits, in milliseconds of the call's clock.
struct CallTimes {
  int64_t hello_repeat = 1000;
  int64_t handshake_limit = 30000;
  int64_t keep_alive = 2000;
  int64_t quiet_limit = 15000;
  int64_t end_repeat = 2000;   // an end not acknowledged is sent again...
  int64_t end_limit = 6000;    // ...until this long after the first
  int64_t notice_wait = 2000;  // for the peer's notice that the key did not confirm
};

class SecureCall {
 public:
  SecureCall(const CallSettings& settings, CallLine& line, companion::KeySource& keys,
             VoiceIo& voice, CallClock clock, CallStatus status, CallTimes times = {});
  ~SecureCall();
  SecureCall(const SecureCall&) = delete;
  SecureCall& operator=(const SecureCall&) = delete;

  // Runs the call to its end: a CallExit.
  int run();
  CallCounts counts() const { return counts_; }

 private:
  struct Session;

  // True once the key is confirmed; else false with the exit.
  bool handshake(int& exit);
  // Ends a handshake whose key confirmation failed (`told`: the peer's
  // notice came first); the exit.
  int not_secured(bool told);
  int converse();
  // Reads what the line has (waiting up to timeout_ms): false once it ended.
  bool pull(int timeout_ms);
  // False once the line has ended (or stayed full); later sends do nothing.
  bool send(const std::vector<uint8_t>& frame);
  bool send_packet(PacketType type, std::span<const uint8_t> payload);
  bool flush_voice();
  void take_turn();
  // Stops capturing when this side was talking.
  void stop_talking();
  void hand_over();
  void summary();

  CallSettings settings_;
  CallLine& line_;
  companion::KeySource& keys_;
  VoiceIo& voice_;
  CallClock clock_;
  CallStatus status_;
  CallTimes times_;
  FrameReader reader_;
  std::unique_ptr<Session> session_;
  CallCounts counts_;
  bool line_ended_ = false;
};

}  // namespace korvex::qz7
