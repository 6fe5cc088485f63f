/*
 * Runs one secure call in two loops: handshake() agrees on the key and makes the sealer and
 * opener, then converse() trades sealed packets while the turn to talk passes from side to side. A
 * pass waits briefly for the line or the sound card, takes the frames the reader offers and,
 * unless the call is already ending, looks at the keys. Both loops share reader_, so a packet that
 * arrives early, during the handshake, is still there for the conversation. A lost line is
 * remembered in line_ended_, which stops later writes and ends the loop.
 */
#include "secure_call.h"

#include <algorithm>
#include <optional>

#include "codec_mode.h"
#include "cpace_handshake.h"
#include "read_aloud_words.h"
#include "sealed_packets.h"
#include "voice_codec.h"

namespace korvex::qz7 {
namespace {

// How long a write may wait for room on a full line before the line counts
// as lost, and how long the last words may take to play at the end.
constexpr int kWriteLimitMs = 5000;
constexpr int kDrainLimitMs = 3000;
// The longest wait of one turn of the loop: keys are seen within it.
constexpr int kStepMs = 20;

constexpr char kYouTalk[] = "You talk: any key hands over, Esc ends.";
constexpr char kListening[] = "Listening: Esc ends.";
// Whatever made the handshake fail could be a third party on the line as
// much as the other side: the end says so and accuses no one.
constexpr char kNotSecuredText[] =
    "The call could not be secured: a different key or a damaged line.";

}  // namespace

// What one call holds. sealer and opener stay null until a hello from the peer is taken, and mode
// and codec stay empty until converse() begins, so send_packet() needs the first step done and the
// voice steps need the second.
struct SecureCall::Session {
  explicit Session(const CallSettings& settings)
      : handshake(settings.key_stream, settings.originator, settings.line_bps) {}

  CpaceHandshake handshake;
  std::unique_ptr<PacketSealer> sealer;
  std::unique_ptr<PacketOpener> opener;
  std::optional<CodecMode> mode;
  std::unique_ptr<VoiceCodec> codec;
  bool talking = false;
  std::vector<int16_t> pcm;  // the frame being captured
  size_t pcm_have = 0;
  std::vector<uint8_t> frames;  // encoded frames of the packet being filled
  int frame_count = 0;
  int64_t last_sent = 0;
  // Once the conversation has begun, moved only by packets that open and are new, so noise or
  // repeats cannot put off the quiet limit.
  int64_t last_heard = 0;
};

SecureCall::SecureCall(const CallSettings& settings, CallLine& line, companion::KeySource& keys,
                       VoiceIo& voice, CallClock clock, CallStatus status, CallTimes times)
    : settings_(settings),
      line_(line),
      keys_(keys),
      voice_(voice),
      clock_(std::move(clock)),
      status_(std::move(status)),
      times_(times),
      session_(std::make_unique<Session>(settings_)) {}

SecureCall::~SecureCall() {
  sodium_memzero(settings_.key_stream.data(), settings_.key_stream.size());
}

int SecureCall::run() {
  int exit = kFailed;
  // handshake() sets exit whenever it returns false, and converse() needs the keys it leaves
  // behind. Either way the capture is then stopped and the summary shown.
  if (handshake(exit)) exit = converse();
  stop_talking();
  summary();
  return exit;
}

bool SecureCall::pull(int timeout_ms) {
  uint8_t buffer[1024];
  const long n = line_.read(buffer, sizeof buffer, timeout_ms);
  // A negative count means the line is gone; zero only means that nothing came in time, which is
  // no failure.
  if (n < 0) {
    line_ended_ = true;
    return false;
  }
  if (n > 0) reader_.feed(buffer, size_t(n));
  return true;
}

bool SecureCall::send(const std::vector<uint8_t>& frame) {
  if (line_ended_) return false;
  if (!line_.write(frame.data(), frame.size(), kWriteLimitMs)) line_ended_ = true;
  return !line_ended_;
}

bool SecureCall::send_packet(PacketType type, std::span<const uint8_t> payload) {
  // Packets of all types count, and so does one whose write then fails.
  ++counts_.sent;
  session_->last_sent = clock_();
  return send(session_->sealer->seal(type, payload));
}

bool SecureCall::handshake(int& exit) {
  Session& s = *session_;
  CpaceHandshake& hs = s.handshake;
  // Built once, so that each repeat has the same body: the other side knows a repeat by comparing
  // bodies.
  const std::vector<uint8_t> hello = hs.hello_frame();
  const int64_t start = clock_();
  status_("Agreeing on a key with the other side...");
  int64_t next_hello = start;
  bool hello_refused = false;
  for (;;) {
    const int64_t now = clock_();
    if (now - start >= times_.handshake_limit) {
      // Silence is no answer; a hello heard (taken or refused) that led
      // nowhere is a call that could not be secured.
      if (hs.has_peer() || hello_refused) {
        status_(kNotSecuredText);
        exit = kNotSecured;
      } else {
        status_("No answer from the other side: call ended.");
        exit = kNoAnswer;
      }
      return false;
    }
    // Only the originator speaks unasked; the other side answers a hello. The first one goes out
    // at once, since next_hello begins at the start time, and the repeats stop when the peer's
    // hello is taken.
    if (settings_.originator && !hs.has_peer() && now >= next_hello) {
      send(hello);
      next_hello = now + times_.hello_repeat;
    }
    if (!pull(kStepMs) || line_ended_) {
      status_("The line has ended: call ended.");
      exit = kLineLost;
      return false;
    }
    for (std::span<const uint8_t> f = reader_.next(); !f.empty(); f = reader_.next()) {
      const FrameKind kind = frame_kind(f);
      if (kind == FrameKind::sealed) {
        // The peer may have taken the call up on our tag and spoken first:
        // a packet sealed under its key confirms the key as well. It is
        // left for the call to take.
        if (s.opener && s.opener->opens(f)) return true;
        reader_.reject();
        continue;
      }
      if (!frame_check_holds(f)) {
        reader_.reject();
        continue;
      }
      // accept() only moves offsets, so f can still be read below.
      reader_.accept();
      if (kind == FrameKind::hello) {
        if (!hs.has_peer()) {
          std::string why;
          const CpaceHandshake::PeerHello taken = hs.take_peer_hello(f, why);
          if (taken == CpaceHandshake::PeerHello::bad) {
            status_("A hello from the line was refused: " + why + ".");
            hello_refused = true;
          }
          if (taken != CpaceHandshake::PeerHello::taken) continue;
          s.sealer = std::make_unique<PacketSealer>(hs.send_key());
          s.opener = std::make_unique<PacketOpener>(hs.receive_key());
          // The hello must go before the confirm: until the peer has our hello it has no key, and
          // it passes over a confirm.
          if (!settings_.originator) send(hello);
          send(hs.confirm_frame());
        } else if (!settings_.originator &&
                   std::equal(f.begin() + kFrameHeaderBytes, f.end() - kFrameCheckBytes,
                              hs.peer_hello_body().begin(), hs.peer_hello_body().end())) {
          // O has not heard our answer: say it again.
          send(hello);
          send(hs.confirm_frame());
        }
      } else if (kind == FrameKind::confirm && hs.has_peer()) {
        if (hs.peer_confirms(f)) return true;
        exit = not_secured(false);
        return false;
      } else if (kind == FrameKind::different_key && hs.has_peer()) {
        exit = not_secured(true);
        return false;
      }
    }
    const int key = keys_.read_key(0);
    // A closed key source counts as Esc, since no key could end the call any more.
    if (key == companion::kKeyEsc || key == companion::KeySource::kClosed) {
      status_("Call ended.");
      exit = kEnded;
      return false;
    }
  }
}

int SecureCall::not_secured(bool told) {
  // The wait for the peer's notice runs from the failure, before it is shown.
  const int64_t start = clock_();
  status_(kNotSecuredText);
  send(make_checked_frame(FrameKind::different_key, {}));
  // A peer that sent the notice knows already, so there is nothing to wait for.
  if (told) return kNotSecured;
  // The peer finds it out too and says so: wait for that, so that nothing
  // of this call is left on the line.
  while (clock_() - start < times_.notice_wait && pull(kStepMs)) {
    for (std::span<const uint8_t> f = reader_.next(); !f.empty(); f = reader_.next()) {
      if (frame_kind(f) == FrameKind::different_key && frame_check_holds(f)) {
        reader_.accept();
        return kNotSecured;
      }
      reader_.reject();
    }
  }
  return kNotSecured;
}

void SecureCall::take_turn() {
  Session& s = *session_;
  s.talking = true;
  s.pcm_have = 0;
  s.frames.clear();
  s.frame_count = 0;
  voice_.start_capture();
  status_(kYouTalk);
}

bool SecureCall::flush_voice() {
  Session& s = *session_;
  // A turn may be handed over just after a full packet went out, and the receiver drops an empty
  // voice packet.
  if (s.frame_count == 0) return true;
  const bool sent = send_packet(PacketType::voice, s.frames);
  s.frames.clear();
  s.frame_count = 0;
  return sent;
}

void SecureCall::stop_talking() {
  // run() calls this whichever way the call ends, so it must do nothing when the capture is
  // already stopped.
  if (session_->talking) voice_.stop_capture();
  session_->talking = false;
}

void SecureCall::hand_over() {
  // Frames already encoded go out as a short packet ahead of the turn packet, so that they arrive
  // before the other side begins to talk. Samples that do not fill a frame are dropped.
  flush_voice();
  session_->pcm_have = 0;
  stop_talking();
  send_packet(PacketType::turn, {});
  status_(kListening);
}

int SecureCall::converse() {
  Session& s = *session_;
  s.mode = codec_mode_for_line(s.handshake.agreed_line_bps());
  s.codec = std::make_unique<VoiceCodec>(*s.mode);
  s.pcm.assign(size_t(s.mode->samples_per_frame), 0);
  // The call's times run from the moment the line is up, before it is shown.
  s.last_sent = s.last_heard = clock_();
  if (line_bits_per_second(*s.mode) > double(s.handshake.agreed_line_bps())) {
    status_("The line is too slow for Codec2 " + std::string(s.mode->name) + ": speech will lag.");
  }
  status_(std::string("Secure line up (Codec2 ") + s.mode->name +
          "). Read aloud: " + read_aloud_words(s.handshake.isk()));
  if (settings_.originator) {
    take_turn();
  } else {
    status_(kListening);
  }
  bool ending = false;
  int64_t end_first = 0;
  int64_t end_next = 0;
  std::vector<int16_t> played(size_t(s.mode->samples_per_frame));
  std::vector<uint8_t> payload;
  for (;;) {
    const int64_t now = clock_();
    // After Esc the end packet is repeated until it is answered or end_limit passes; the quiet
    // limit no longer applies.
    if (ending) {
      if (now - end_first >= times_.end_limit) {
        status_("No answer to the end: call ended.");
        return kEnded;
      }
      if (now >= end_next) {
        send_packet(PacketType::end, {});
        end_next = now + times_.end_repeat;
      }
    } else if (now - s.last_heard >= times_.quiet_limit) {
      status_("The line is quiet: call ended.");
      return kLineLost;
    }
    int wait = kStepMs;
    if (s.talking) {
      const size_t want = s.pcm.size() - s.pcm_have;
      const size_t got = voice_.capture(s.pcm.data() + s.pcm_have, want, kStepMs);
      s.pcm_have += std::min(got, want);
      // When samples came, the capture has set the pace and the line is only polled. With none,
      // the line read does the waiting, so the loop does not spin.
      if (got > 0) wait = 0;
      if (s.pcm_have == s.pcm.size()) {
        // Frames lie back to back. With 6 bytes a frame and 4 frames a packet, say, they start at
        // 0, 6, 12 and 18, and the fourth sends 24 bytes. A full packet must stay within
        // kMaxPayloadBytes, 230.
        const size_t at = s.frames.size();
        s.frames.resize(at + size_t(s.mode->bytes_per_frame));
        s.codec->encode(s.pcm.data(), s.frames.data() + at);
        s.pcm_have = 0;
        if (++s.frame_count == s.mode->frames_per_packet) flush_voice();
      }
    }
    // Any packet sent moves last_sent, so this goes out only after a silence of ours. The clock is
    // read again because the capture may have waited.
    if (!ending && clock_() - s.last_sent >= times_.keep_alive) {
      send_packet(PacketType::keep_alive, {});
    }
    if (!pull(wait) || line_ended_) {
      status_("The line has ended: call ended.");
      return kLineLost;
    }
    for (std::span<const uint8_t> f = reader_.next(); !f.empty(); f = reader_.next()) {
      if (frame_kind(f) != FrameKind::sealed) {
        // The handshake's last repeats.
        if (frame_check_holds(f)) {
          reader_.accept();
        } else {
          reader_.reject();
        }
        continue;
      }
      PacketType type{};
      const PacketOpener::Result result = s.opener->open(f, type, payload);
      if (result == PacketOpener::Result::forged) {
        ++counts_.dropped;
        // What does not open may be a false frame with a real one inside, so the search goes on
        // within it. A replayed packet did open, so it is taken off whole.
        reader_.reject();
        continue;
      }
      reader_.accept();
      if (result == PacketOpener::Result::replayed) {
        ++counts_.dropped;
        continue;
      }
      s.last_heard = clock_();
      switch (type) {
        case PacketType::voice: {
          const size_t frame_bytes = size_t(s.mode->bytes_per_frame);
          // Any whole number of frames is played, since a turn may end in a short packet.
          if (payload.empty() || payload.size() % frame_bytes != 0) {
            ++counts_.dropped;
            break;
          }
          for (size_t at = 0; at < payload.size(); at += frame_bytes) {
            s.codec->decode(payload.data() + at, played.data());
            voice_.play(played.data(), played.size());
          }
          // Counts packets, not codec frames.
          ++counts_.played;
          break;
        }
        case PacketType::turn:
          // A turn that comes while this side talks or is ending changes nothing.
          if (!s.talking && !ending) take_turn();
          break;
        case PacketType::end:
          // This side leaves after a single end_ack. If that is lost, the other side repeats its
          // end until its own end_limit.
          stop_talking();
          send_packet(PacketType::end_ack, {});
          status_("The other side ended the call.");
          voice_.drain(kDrainLimitMs);
          return kEnded;
        case PacketType::end_ack:
          if (!ending) break;
          status_("Call ended.");
          voice_.drain(kDrainLimitMs);
          return kEnded;
        case PacketType::keep_alive:
          break;
      }
    }
    if (ending) continue;
    const int key = keys_.read_key(0);
    if (key == companion::kKeyEsc || key == companion::KeySource::kClosed) {
      // Encoded frames not yet sent are dropped here, unlike in hand_over(). end_next equals
      // end_first, so the next pass sends the first end packet at once.
      stop_talking();
      ending = true;
      end_first = clock_();
      end_next = end_first;
    } else if (key >= 0 && s.talking) {
      hand_over();
    }
  }
}

void SecureCall::summary() {
  status_("Packets sent " + std::to_string(counts_.sent) + ", played " +
          std::to_string(counts_.played) + ", dropped " + std::to_string(counts_.dropped) + ".");
}

}  // namespace korvex::qz7
