// qz7's line input after the handshake: an honest peer's sealed packets on a
// line that a hostile far side also writes to. The input is a script of
// pieces put on the line one after another: the honest peer's packets
// (whole, cut short, altered, or an earlier one replayed), hostile bytes,
// and the points where the line's reads end. The packets are sealed under a
// key made from the whole input, so no input can hold one of them.
//
// The line is read as the call reads it (a frame of another kind is taken
// when its check holds, a sealed one when it opens): once whole, once in
// the reads the script cuts (as small as a byte); then come enough plain
// bytes to finish any frame begun. Both ways:
// - only the honest peer's packets come out, in order, each once, with
//   their type and payload;
// - without packets cut short: every packet sent whole is out as soon as
//   the script has put it on the line, whatever false header came before
//   it, and every replay is refused as one;
// - after every read the reader holds less than a frame's length of bytes
//   it has not yet passed over or taken, and at the end none.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "line_frames.h"
#include "sealed_packets.h"

namespace {

using namespace korvex::qz7;
using Bytes = std::vector<uint8_t>;

struct Packet {
  uint64_t counter = 0;
  PacketType type{};
  Bytes payload;
  bool operator==(const Packet&) const = default;
};

// What one way of reading saw.
struct Reading {
  std::vector<Packet> opened;
  uint64_t replayed = 0;
};

class Line {
 public:
  explicit Line(const uint8_t key[kSealKeyBytes]) : opener_(key) {}

  void read(const uint8_t* data, size_t n, Reading& r) {
    reader_.feed(data, n);
    fed_ += n;
    for (std::span<const uint8_t> f = reader_.next(); !f.empty(); f = reader_.next()) {
      const size_t length = f.size();
      if (frame_kind(f) != FrameKind::sealed) {
        if (frame_check_holds(f)) {
          reader_.accept();
          taken_ += length;
        } else {
          reader_.reject();
        }
        continue;
      }
      Packet p;
      for (int i = 0; i < 8; ++i) p.counter |= uint64_t(f[4 + size_t(i)]) << (8 * i);
      const PacketOpener::Result result = opener_.open(f, p.type, p.payload);
      if (result == PacketOpener::Result::forged) {
        reader_.reject();
        continue;
      }
      reader_.accept();
      taken_ += length;
      if (result == PacketOpener::Result::replayed) {
        ++r.replayed;
        continue;
      }
      r.opened.push_back(std::move(p));
    }
    FUZZ_CHECK(pending() < kMaxFrameBytes);
  }

  // Bytes neither passed over nor taken.
  uint64_t pending() const { return fed_ - reader_.skipped() - taken_; }

 private:
  FrameReader reader_;
  PacketOpener opener_;
  uint64_t fed_ = 0;
  uint64_t taken_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (sodium_init() < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t key[kSealKeyBytes];
  crypto_generichash(key, sizeof key, data, size, nullptr, 0);
  PacketSealer sealer(key);

  korvex::fuzz::FuzzInput in(data, size);
  Bytes stream;
  std::vector<size_t> cuts;
  std::vector<Packet> sealed;  // every packet the peer sealed, by counter from 1
  std::vector<Packet> honest;  // those sent whole
  std::vector<Bytes> whole;    // their frames, for replays
  bool cut_short = false;
  size_t replays = 0;
  while (in.left() > 0) {
    const uint8_t op = in.byte();
    switch (op % 6) {
      case 0: {  // hostile bytes
        const std::string bytes = in.take(size_t(in.byte()));
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        break;
      }
      case 1:    // an honest packet, whole
      case 2:    // cut short
      case 3: {  // with a byte changed
        const PacketType type = PacketType(1 + op / 6 % 5);
        const std::string text = in.take(size_t(in.byte()) % (kMaxPayloadBytes + 1));
        const Bytes payload(text.begin(), text.end());
        Bytes frame = sealer.seal(type, payload);
        sealed.push_back({sealer.counter(), type, payload});
        if (op % 6 == 1) {
          honest.push_back(sealed.back());
          whole.push_back(frame);
        } else if (op % 6 == 2) {
          frame.resize(size_t(in.byte()) % frame.size());
          cut_short = true;
        } else {
          frame[size_t(in.byte()) % frame.size()] ^= uint8_t(1 | in.byte());
        }
        stream.insert(stream.end(), frame.begin(), frame.end());
        break;
      }
      case 4:  // an earlier packet again
        if (!whole.empty()) {
          const Bytes& again = whole[size_t(in.byte()) % whole.size()];
          stream.insert(stream.end(), again.begin(), again.end());
          ++replays;
        }
        break;
      case 5:  // a read ends here
        cuts.push_back(stream.size());
        break;
    }
  }
  cuts.push_back(stream.size());

  // Read whole and in the pieces the input cuts; then plain bytes that
  // finish any frame a hostile header began.
  const Bytes filler(kMaxFrameBytes, 0);
  Reading at_once;
  Line one(key);
  one.read(stream.data(), stream.size(), at_once);
  Reading in_pieces;
  Line pieces(key);
  size_t at = 0;
  for (const size_t cut : cuts) {
    pieces.read(stream.data() + at, cut - at, in_pieces);
    at = cut;
  }

  for (const Reading* r : {&at_once, &in_pieces}) {
    // Every packet sent whole is out as soon as it is whole, whatever false
    // header came before it.
    if (!cut_short) FUZZ_CHECK(r->opened == honest);
  }
  one.read(filler.data(), filler.size(), at_once);
  pieces.read(filler.data(), filler.size(), in_pieces);

  for (const Reading* r : {&at_once, &in_pieces}) {
    // Only what the peer sealed, in its order, each once.
    uint64_t last = 0;
    for (const Packet& p : r->opened) {
      FUZZ_CHECK(p.counter > last && p.counter <= sealed.size());
      FUZZ_CHECK(p == sealed[p.counter - 1]);
      last = p.counter;
    }
    // All of it sent whole, and every replay refused. (The bytes after a
    // packet cut short may happen to be its missing end: it then opens, and
    // the packet whose first bytes ended it may be lost, as on a real line.)
    if (!cut_short) {
      FUZZ_CHECK(r->opened == honest);
      FUZZ_CHECK(r->replayed == replays);
    }
  }
  for (const Line* l : {&one, &pieces}) FUZZ_CHECK(l->pending() == 0);
  return 0;
}
