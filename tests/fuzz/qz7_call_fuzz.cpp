// One whole secure call of qz7 (SecureCall: the handshake, then the call)
// against an honest peer written here from qz7's parts (its own CPace
// handshake, sealer and opener), on a line that a hostile far side also
// writes to and that ends when the input says. The call runs on a virtual
// clock: a read that finds nothing moves it on by its wait, and the card
// captures in real time; its time limits are a tenth of qz7's own. The
// handshake's key agreement (four scalar multiplications) and Codec2 make
// every input cost a millisecond or so.
//
// The input: a byte of options (which side qz7 is, the two line speeds,
// whether the peer holds another key stream, how much speech qz7 captures),
// a byte for how the line cuts its reads (and that many read sizes), then
// events, each a delay and one of: hostile bytes, a hostile handshake frame
// (checked, with any body), an honest voice packet of the frames the input
// gives, an honest turn, keep-alive, end or end-ack, an earlier honest
// packet again, a key on qz7's side, the line ending. Once the peer has its
// key it ends the call after the last event. Beyond not crashing:
// - the call ends, within the time its limits allow after the last event
//   (and the time to read what came);
// - everything qz7 writes is whole frames, its handshake frames check and
//   its sealed packets open at the peer, in order;
// - what qz7 plays is what Codec2 makes of the honest peer's voice packets
//   from the first on, in order, none twice and nothing else (so nothing
//   without the peer's key);
// - with a peer of another key stream, nothing is played; with a peer of
//   the same one and a line that only the two of them use (no replays),
//   that does not end, and a peer that is never quiet for long, the call
//   comes up, plays every voice packet and ends on the peer's end as kEnded
//   (another key stream: kNotSecured).
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "call_line.h"
#include "codec_mode.h"
#include "companion_keys.h"
#include "cpace_handshake.h"
#include "fuzz/fuzz_support.h"
#include "line_frames.h"
#include "sealed_packets.h"
#include "secure_call.h"
#include "voice_codec.h"
#include "voice_io.h"

// Codec2's decoder draws the phases of unvoiced sounds from one generator
// for the whole process; here it starts again for each decoder run, so that
// the call's decoder and the one that checks it play the same.
namespace {
unsigned long codec_random = 1;
}
extern "C" int codec2_rand(void) {
  codec_random = codec_random * 1103515245 + 12345;
  return int((codec_random / 65536) % 32768);
}

namespace {

using namespace korvex::qz7;
namespace companion = korvex::companion;
using Bytes = std::vector<uint8_t>;
using Samples = std::vector<int16_t>;

constexpr uint32_t kSpeeds[] = {1200, 2400, 4800, 9600, 14400, 33600};
constexpr int64_t kLastEventGapMs = 100;
// The call's limits a tenth of qz7's own, so that a call that waits them
// out takes a tenth of the steps (each step of the call is 20 ms at most).
constexpr CallTimes kTimes{100, 3000, 200, 1500, 200, 600, 200};

// The honest peer: the other side of the handshake and, once it has its
// key, a sender of packets and a reader of what qz7 sends.
class Peer {
 public:
  Peer(const std::array<uint8_t, kKeyStreamBytes>& stream, bool originator, uint32_t bps)
      : hs_(stream, originator, bps), originator_(originator) {}

  bool has_key() const { return sealer_ != nullptr; }
  std::vector<uint8_t> hello() const { return hs_.hello_frame(); }
  CodecMode mode() const { return codec_mode_for_line(hs_.agreed_line_bps()); }

  // What qz7 wrote; the peer's answers go to `out`.
  void hear(const uint8_t* data, size_t n, Bytes& out) {
    reader_.feed(data, n);
    for (std::span<const uint8_t> f = reader_.next(); !f.empty(); f = reader_.next()) {
      // qz7 writes frames only, each whole: every one must be taken.
      taken_ += f.size();
      if (frame_kind(f) == FrameKind::sealed) {
        FUZZ_CHECK(opener_ != nullptr);
        PacketType type{};
        Bytes payload;
        FUZZ_CHECK(opener_->open(f, type, payload) == PacketOpener::Result::opened);
        reader_.accept();
        if (type == PacketType::end) send(PacketType::end_ack, {}, out);
        continue;
      }
      FUZZ_CHECK(frame_check_holds(f));
      reader_.accept();
      const Bytes frame(f.begin(), f.end());
      if (frame_kind(f) == FrameKind::hello) {
        if (!has_key()) {
          std::string why;
          FUZZ_CHECK(hs_.take_peer_hello(frame, why) == CpaceHandshake::PeerHello::taken);
          sealer_ = std::make_unique<PacketSealer>(hs_.send_key());
          opener_ = std::make_unique<PacketOpener>(hs_.receive_key());
        }
        // An answering side answers every hello of the caller (its answer
        // may have been lost), a caller confirms once.
        if (!originator_) {
          const Bytes h = hello();
          out.insert(out.end(), h.begin(), h.end());
        }
        if (!originator_ || !confirmed_) {
          const Bytes c = hs_.confirm_frame();
          out.insert(out.end(), c.begin(), c.end());
          confirmed_ = true;
        }
      } else if (frame_kind(f) == FrameKind::confirm) {
        peer_confirmed_ = hs_.peer_confirms(frame);
      } else if (frame_kind(f) == FrameKind::different_key) {
        told_different_ = true;
      }
    }
  }
  void send(PacketType type, const Bytes& payload, Bytes& out) {
    const Bytes frame = sealer_->seal(type, payload);
    out.insert(out.end(), frame.begin(), frame.end());
    sent_.push_back(frame);
  }
  // Every byte qz7 wrote was part of a frame taken.
  bool all_taken() const { return reader_.skipped() == 0; }
  const std::vector<Bytes>& sent() const { return sent_; }
  bool peer_confirmed() const { return peer_confirmed_; }

 private:
  CpaceHandshake hs_;
  bool originator_;
  bool confirmed_ = false;
  bool peer_confirmed_ = false;
  bool told_different_ = false;
  FrameReader reader_;
  uint64_t taken_ = 0;
  std::unique_ptr<PacketSealer> sealer_;
  std::unique_ptr<PacketOpener> opener_;
  std::vector<Bytes> sent_;
};

// One thing the far side or qz7's user does, at a time of the call's clock.
struct Event {
  int64_t at_ms = 0;
  enum Kind { hostile, hostile_frame, voice, control, again, key, line_end } kind = hostile;
  Bytes bytes;  // hostile bytes, a frame's body, or voice frames
  PacketType type = PacketType::keep_alive;
  FrameKind frame_kind = FrameKind::hello;
  uint8_t pick = 0;
};

struct Rig : CallLine, VoiceIo {
  Rig(Peer& p, int keys_fd) : peer(p), keys_out(keys_fd) {}

  // The line. Whatever is in flight comes first, in the sizes the input
  // cuts; with nothing in flight, the events that are due happen, and time
  // moves on to the next one or by the wait.
  long read(uint8_t* data, size_t n, int timeout_ms) override {
    if (in_flight.empty()) {
      happen_until(now);
      if (in_flight.empty() && !ended) {
        const int64_t until = now + timeout_ms;
        if (next < events.size() && events[next].at_ms <= until) {
          now = std::max(now, events[next].at_ms);
        } else {
          now = until;
        }
        happen_until(now);
      }
    }
    if (in_flight.empty()) return ended ? -1 : 0;
    size_t give = std::min(n, in_flight.size());
    // Reads one after the other are cut where the input says; a read after
    // time has passed gets all that came meanwhile, as from a real line.
    if (!cuts.empty() && now == last_read_ms) {
      give = std::min(give, size_t(1 + cuts[cut++ % cuts.size()]));
    }
    last_read_ms = now;
    std::copy(in_flight.begin(), in_flight.begin() + long(give), data);
    in_flight.erase(in_flight.begin(), in_flight.begin() + long(give));
    bytes_in += give;
    return long(give);
  }
  bool write(const uint8_t* data, size_t n, int) override {
    if (ended) return false;
    Bytes answer;
    peer.hear(data, n, answer);
    in_flight.insert(in_flight.end(), answer.begin(), answer.end());
    return true;
  }

  void happen_until(int64_t t) {
    while (next < events.size() && events[next].at_ms <= t) happen(events[next++]);
  }
  void happen(const Event& e) {
    switch (e.kind) {
      case Event::hostile:
        in_flight.insert(in_flight.end(), e.bytes.begin(), e.bytes.end());
        break;
      case Event::hostile_frame: {
        const Bytes f = make_checked_frame(e.frame_kind, e.bytes);
        in_flight.insert(in_flight.end(), f.begin(), f.end());
        break;
      }
      case Event::voice: {
        if (!peer.has_key()) break;
        const size_t frame_bytes = size_t(peer.mode().bytes_per_frame);
        Bytes payload = e.bytes;
        payload.resize(std::max<size_t>(1, payload.size() / frame_bytes) * frame_bytes, 0);
        payload.resize(std::min(payload.size(), kMaxPayloadBytes / frame_bytes * frame_bytes));
        Bytes out;
        peer.send(PacketType::voice, payload, out);
        in_flight.insert(in_flight.end(), out.begin(), out.end());
        voice_sent.push_back(payload);
        break;
      }
      case Event::control: {
        if (!peer.has_key()) break;
        Bytes out;
        peer.send(e.type, {}, out);
        in_flight.insert(in_flight.end(), out.begin(), out.end());
        break;
      }
      case Event::again:
        if (!peer.sent().empty()) {
          const Bytes& f = peer.sent()[e.pick % peer.sent().size()];
          in_flight.insert(in_flight.end(), f.begin(), f.end());
        }
        break;
      case Event::key: {
        const char key = e.pick % 4 == 0 ? char(companion::kKeyEsc) : char('a' + e.pick % 26);
        [[maybe_unused]] const ssize_t put = ::write(keys_out, &key, 1);
        break;
      }
      case Event::line_end:
        ended = true;
        break;
    }
  }

  // The card: speech while capturing, as long as there is some, at 8000
  // samples a second; then nothing within the wait.
  void start_capture() override { capturing = true; }
  void stop_capture() override { capturing = false; }
  size_t capture(int16_t* samples, size_t n, int timeout_ms) override {
    if (!capturing || speech_left == 0) {
      now += timeout_ms;
      return 0;
    }
    const size_t give = std::min(n, speech_left);
    for (size_t i = 0; i < give; ++i) samples[i] = int16_t((i * 97) % 4000 - 2000);
    speech_left -= give;
    now += int64_t(give) / 8;
    return give;
  }
  void play(const int16_t* samples, size_t n) override {
    played.insert(played.end(), samples, samples + n);
  }
  void drain(int) override {}
  std::string describe() override { return "fuzz card"; }

  Peer& peer;
  int keys_out;
  int64_t now = 0;
  std::vector<Event> events;
  size_t next = 0;
  std::deque<uint8_t> in_flight;
  std::vector<uint8_t> cuts;
  size_t cut = 0;
  bool ended = false;
  uint64_t bytes_in = 0;  // bytes qz7 read
  int64_t last_read_ms = -1;
  bool capturing = false;
  size_t speech_left = 0;
  Samples played;
  std::vector<Bytes> voice_sent;  // the payloads of the honest voice packets
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (sodium_init() < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex::fuzz::FuzzInput in(data, size);
  const uint8_t options = in.byte();
  const bool originator = (options & 1) != 0;
  const bool other_key = (options & 2) != 0;
  CallSettings settings;
  for (size_t i = 0; i < settings.key_stream.size(); ++i) settings.key_stream[i] = uint8_t(i * 7);
  settings.originator = originator;
  settings.line_bps = kSpeeds[options / 4 % 6];
  const uint32_t peer_bps = kSpeeds[options / 24 % 6];
  std::array<uint8_t, kKeyStreamBytes> peer_stream = settings.key_stream;
  if (other_key) peer_stream[0] ^= 1;
  Peer peer(peer_stream, !originator, peer_bps);

  int keys[2];
  FUZZ_CHECK(::pipe(keys) == 0);
  companion::KeySource key_source(keys[0]);
  Rig rig(peer, keys[1]);
  // A calling peer says hello first.
  if (originator == false) {
    const Bytes hello = peer.hello();
    rig.in_flight.insert(rig.in_flight.end(), hello.begin(), hello.end());
  }
  rig.speech_left = size_t(in.byte() % 4) * 160;
  for (size_t n = in.byte() % 8; n > 0; --n) rig.cuts.push_back(in.byte() % 64);

  // Only the two sides on the line, which does not end, and nobody presses
  // Esc; the call then goes as the peer and the key streams say.
  bool benign = true;
  int64_t at = 0;
  while (in.left() > 0) {
    const uint8_t delay = in.byte();
    at += delay < 200 ? int64_t(delay) * 2 : int64_t(delay - 199) * 100;
    Event e;
    e.at_ms = at;
    const uint8_t what = in.byte();
    switch (what % 8) {
      case 0: {
        e.kind = Event::hostile;
        const std::string b = in.take(in.byte() % 64);
        e.bytes.assign(b.begin(), b.end());
        benign = false;
        break;
      }
      case 1: {
        e.kind = Event::hostile_frame;
        const FrameKind kinds[] = {FrameKind::hello, FrameKind::confirm, FrameKind::different_key};
        e.frame_kind = kinds[what / 8 % 3];
        const size_t body = e.frame_kind == FrameKind::hello     ? kHelloBodyBytes
                            : e.frame_kind == FrameKind::confirm ? kConfirmBodyBytes
                                                                 : kDifferentKeyBodyBytes;
        const std::string b = in.take(body - kFrameCheckBytes);
        e.bytes.assign(b.begin(), b.end());
        e.bytes.resize(body - kFrameCheckBytes, 0);
        benign = false;
        break;
      }
      case 2:
      case 3: {
        e.kind = Event::voice;
        const std::string b = in.take(in.byte() % 64);
        e.bytes.assign(b.begin(), b.end());
        break;
      }
      case 4: {
        e.kind = Event::control;
        const PacketType types[] = {PacketType::turn, PacketType::keep_alive, PacketType::end,
                                    PacketType::end_ack};
        e.type = types[what / 8 % 4];
        if (e.type == PacketType::end || e.type == PacketType::end_ack) benign = false;
        break;
      }
      case 5:
        e.kind = Event::again;
        e.pick = in.byte();
        benign = false;  // a replay is the far side's doing
        break;
      case 6:
        e.kind = Event::key;
        e.pick = in.byte();
        if (e.pick % 4 == 0) benign = false;  // Esc ends the call from this side
        break;
      case 7:
        e.kind = Event::line_end;
        benign = false;
        break;
    }
    rig.events.push_back(e);
  }
  // The peer ends the call.
  Event end;
  end.at_ms = at + kLastEventGapMs;
  end.kind = Event::control;
  end.type = PacketType::end;
  rig.events.push_back(end);
  // A call that is up ends before the peer's end only when the peer said
  // nothing new for a while (a packet again is not heard).
  int64_t last = 0;
  for (const Event& e : rig.events) {
    if (e.kind != Event::voice && e.kind != Event::control) continue;
    if (e.at_ms - last >= kTimes.quiet_limit * 2 / 3) benign = false;
    last = e.at_ms;
  }

  const bool benign_other_key = benign && other_key;
  benign = benign && !other_key;
  SecureCall call(
      settings, rig, key_source, rig, [&rig] { return rig.now; }, [](const std::string&) {},
      kTimes);
  codec_random = 1;
  const int exit = call.run();
  ::close(keys[1]);

  // Ended in time: the handshake limit, then the quiet limit or the end's,
  // and a step of the call for every byte that came (a talking side takes
  // one read in each step of the card, and a read may be cut to a byte).
  FUZZ_CHECK(rig.now <= end.at_ms + kTimes.handshake_limit + kTimes.quiet_limit + kTimes.end_limit +
                            20 * int64_t(rig.bytes_in));
  FUZZ_CHECK(peer.all_taken());

  // What was played: Codec2's decoding of the peer's voice packets, from
  // the first on.
  Samples expected;
  if (!rig.voice_sent.empty() && (benign || !rig.played.empty())) {
    const CodecMode mode = peer.mode();
    VoiceCodec codec(mode);
    codec_random = 1;
    Samples frame(size_t(mode.samples_per_frame));
    for (const Bytes& payload : rig.voice_sent) {
      for (size_t at_byte = 0; at_byte < payload.size(); at_byte += size_t(mode.bytes_per_frame)) {
        codec.decode(payload.data() + at_byte, frame.data());
        expected.insert(expected.end(), frame.begin(), frame.end());
      }
      if (!benign && expected.size() >= rig.played.size()) break;
    }
  }
  FUZZ_CHECK(rig.played.size() <= expected.size());
  FUZZ_CHECK(std::equal(rig.played.begin(), rig.played.end(), expected.begin()));
  if (other_key) FUZZ_CHECK(rig.played.empty() && call.counts().played == 0);
  if (benign) {
    FUZZ_CHECK(exit == kEnded);
    FUZZ_CHECK(call.counts().played == rig.voice_sent.size());
    FUZZ_CHECK(rig.played.size() == expected.size());
  }
  if (benign_other_key) FUZZ_CHECK(exit == kNotSecured);
  return 0;
}
