/*
 * Checks that whole, fresh voice packets come through a noisy line in order, and that damaged,
 * repeated or foreign ones do not. PacketSealer makes the frames, joined() and flipped() build
 * byte streams from them, and deliver() runs a stream through FrameReader and PacketOpener as a
 * receiver would. It answers each frame found with accept() or reject() before asking for the
 * next. The last test covers handshake frames, which carry a check instead of a seal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_frames.h"
#include "sealed_packets.h"

namespace korvex::qz7 {
namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t kKey[kSealKeyBytes] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                     12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                     23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

Bytes bytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes joined(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Delivered {
  std::vector<std::string> payloads;
  int dropped = 0;
};

// What a receiver takes from `stream`, fed `chunk` bytes at a time.
Delivered deliver(const Bytes& stream, size_t chunk, const uint8_t* key = kKey) {
  FrameReader reader;
  PacketOpener opener(key);
  Delivered out;
  for (size_t at = 0; at < stream.size(); at += chunk) {
    reader.feed(stream.data() + at, std::min(chunk, stream.size() - at));
    // One feed can complete several frames or none, so the reader is emptied before the next chunk
    // goes in.
    for (auto f = reader.next(); !f.empty(); f = reader.next()) {
      PacketType type{};
      Bytes payload;
      const PacketOpener::Result r = opener.open(f, type, payload);
      if (r == PacketOpener::Result::forged) {
        // A forged frame may be a false header that has swallowed the start of a real packet, so
        // its bytes must not count as used up: the search has to go on inside them.
        reader.reject();
        ++out.dropped;
        continue;
      }
      // A replayed packet is accepted by the reader too: its seal holds, so the reader may pass it
      // whole, though its payload is not delivered.
      reader.accept();
      if (r == PacketOpener::Result::replayed) {
        ++out.dropped;
        continue;
      }
      EXPECT_EQ(type, PacketType::voice);
      out.payloads.emplace_back(payload.begin(), payload.end());
    }
  }
  return out;
}

// Three voice packets and noise that looks like the start of frames: a
// marker with an unknown kind, one with a length out of range, a lone
// marker byte, text from the terminal.
struct Stream {
  Bytes p1, p2, p3;
  // The lone 0xA7 at the end can stand right before a packet's own marker, so the reader sees A7
  // A7 5C and must take the second A7 as the start.
  Bytes noise_before = bytes("GO\r\nCONNECT 9600\r\n\xA7\x5C\x7F\x30\xA7");
  Bytes noise_between = {0xA7, 0x5C, 0x10, 0x03, 0x00, 0xA7, 0x5C, 0x02, 0x99, 0x5C, 0xA7};
  Stream() {
    PacketSealer sealer(kKey);
    p1 = sealer.seal(PacketType::voice, bytes("first frames"));
    p2 = sealer.seal(PacketType::voice, bytes("second"));
    p3 = sealer.seal(PacketType::voice, bytes("third and last"));
  }
};

TEST(qz7SealedPackets, FindsEveryPacketAmongNoiseInAnyChunking) {
  const Stream s;
  const Bytes stream = joined({s.noise_before, s.p1, s.noise_between, s.p2, s.noise_between,
                               s.noise_before, s.p3, s.noise_between});
  for (const size_t chunk : {size_t(1), size_t(7), stream.size()}) {
    const Delivered got = deliver(stream, chunk);
    EXPECT_EQ(got.payloads, (std::vector<std::string>{"first frames", "second", "third and last"}))
        << "chunk " << chunk;
    EXPECT_EQ(got.dropped, 0) << "chunk " << chunk;
  }
}

TEST(qz7SealedPackets, LayoutOnTheLine) {
  PacketSealer sealer(kKey);
  // The keep-alive uses up counter 1, so the voice packet must carry 2, written low byte first in
  // the eight bytes after the header.
  sealer.seal(PacketType::keep_alive, {});
  const Bytes frame = sealer.seal(PacketType::voice, bytes("abc"));
  ASSERT_EQ(frame.size(), kPacketOverheadBytes + 3);
  EXPECT_EQ(frame[0], 0xA7);
  EXPECT_EQ(frame[1], 0x5C);
  EXPECT_EQ(frame[2], 0x10);
  EXPECT_EQ(frame[3], 8 + 1 + 3 + 16);
  EXPECT_EQ(Bytes(frame.begin() + 4, frame.begin() + 12), (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));
  // Type and payload travel encrypted.
  EXPECT_EQ(std::string(frame.begin(), frame.end()).find("abc"), std::string::npos);
}

// A fault made to the stream of the three packets: what still gets through.
struct Fault {
  const char* name;
  Bytes (*make)(const Stream&);
  std::vector<std::string> payloads;
  int dropped;
};

Bytes flipped(Bytes b, size_t at) {
  b[at] ^= 0x01;
  return b;
}

const Fault kFaults[] = {
    {"ciphertext altered",
     [](const Stream& s) {
       // Byte 13 is the first of the encrypted payload: 4 header bytes, 8 of counter and 1 of type
       // come before it.
       return joined({s.p1, flipped(s.p2, 13), s.p3});
     },
     {"first frames", "third and last"},
     1},
    {"tag altered",
     [](const Stream& s) {
       return joined({s.p1, flipped(s.p2, s.p2.size() - 1), s.p3});
     },
     {"first frames", "third and last"},
     1},
    {"counter altered",
     [](const Stream& s) {
       // The low counter byte goes from 2 to 3, the number p3 carries. As p3 must still open, a
       // forged packet must not move the opener's counter on.
       return joined({s.p1, flipped(s.p2, 4), s.p3});
     },
     {"first frames", "third and last"},
     1},
    {"kind altered",
     [](const Stream& s) {
       return joined({s.p1, flipped(s.p2, 2), s.p3});
     },
     {"first frames", "third and last"},
     0},  // no longer a frame of any kind: passed over as noise
    {"length shortened",
     [](const Stream& s) {
       Bytes p2 = s.p2;
       // p2 now claims 30 bytes after its header instead of 31, so the tag is read one byte early
       // and fails; the left-over byte is noise.
       p2[3] -= 1;
       return joined({s.p1, p2, s.p3});
     },
     {"first frames", "third and last"},
     1},
    {"cut short before the next",
     [](const Stream& s) {
       // The header promises 31 bytes but only 16 follow, so the claimed frame runs 15 bytes into
       // p3, which gets through only if those are searched again.
       return joined({s.p1, Bytes(s.p2.begin(), s.p2.begin() + 20), s.p3});
     },
     {"first frames", "third and last"},
     1},
    {"header only before the next",
     [](const Stream& s) {
       return joined({s.p1, Bytes(s.p2.begin(), s.p2.begin() + 4), s.p3});
     },
     {"first frames", "third and last"},
     1},
    {"replayed",
     [](const Stream& s) {
       return joined({s.p1, s.p2, s.p2, s.p3});
     },
     {"first frames", "second", "third and last"},
     1},
    {"replayed long after",
     [](const Stream& s) {
       return joined({s.p1, s.p2, s.p3, s.p1});
     },
     {"first frames", "second", "third and last"},
     1},
    {"reordered",
     [](const Stream& s) {
       // Opening p3 moves the counter to 3, so p2 with its 2 then counts as a replay: late packets
       // are lost, not sorted back in.
       return joined({s.p1, s.p3, s.p2});
     },
     {"first frames", "third and last"},
     1},
    {"last one cut short",
     [](const Stream& s) {
       return joined({s.p1, s.p2, Bytes(s.p3.begin(), s.p3.end() - 1)});
     },
     {"first frames", "second"},
     0},  // still waiting for its end
};

TEST(qz7SealedPackets, FaultsAreDroppedAndCountedNeverDelivered) {
  const Stream s;
  for (const Fault& fault : kFaults) {
    const Bytes stream = fault.make(s);
    for (const size_t chunk : {size_t(1), stream.size()}) {
      const Delivered got = deliver(stream, chunk);
      EXPECT_EQ(got.payloads, fault.payloads) << fault.name << ", chunk " << chunk;
      EXPECT_EQ(got.dropped, fault.dropped) << fault.name << ", chunk " << chunk;
    }
  }
}

TEST(qz7SealedPackets, AnotherKeyOpensNothing) {
  const Stream s;
  uint8_t other[kSealKeyBytes];
  std::copy(kKey, kKey + kSealKeyBytes, other);
  other[31] ^= 0x80;
  const Delivered got = deliver(joined({s.p1, s.p2, s.p3}), 1, other);
  EXPECT_TRUE(got.payloads.empty());
  EXPECT_EQ(got.dropped, 3);
}

TEST(qz7SealedPackets, OpensTellsWithoutTaking) {
  const Stream s;
  PacketOpener opener(kKey);
  EXPECT_TRUE(opener.opens(s.p1));
  // The second call must answer the same: had opens() moved the counter, p1 would now be a replay.
  EXPECT_TRUE(opener.opens(s.p1));
  EXPECT_FALSE(opener.opens(flipped(s.p1, 20)));
  PacketType type{};
  Bytes payload;
  EXPECT_EQ(opener.open(s.p2, type, payload), PacketOpener::Result::opened);
  EXPECT_FALSE(opener.opens(s.p1));
}

// A false header (noise, or a packet cut short) that claims more bytes than
// follow it does not hold back the whole packets behind it until those
// bytes have come: on a quiet line that could be longer than the call
// waits for its peer.
TEST(qz7SealedPackets, AFalseHeaderHoldsBackNoPacketBehindIt) {
  const Stream s;
  // Claims 255 bytes, while only 35 + 11 + 43 = 89 follow in the stream, so a reader that waited
  // for the full length would deliver nothing.
  const Bytes false_header = {kMarker0, kMarker1, uint8_t(FrameKind::sealed), 0xFF};
  const Bytes cut = Bytes(s.p1.begin(), s.p1.end() - 3);
  for (const Bytes& before : {false_header, cut}) {
    const Bytes stream = joined({before, s.p2, s.noise_between, s.p3});
    for (const size_t chunk : {size_t(1), size_t(9), stream.size()}) {
      SCOPED_TRACE(chunk);
      const Delivered d = deliver(stream, chunk);
      EXPECT_EQ(d.payloads, (std::vector<std::string>{"second", "third and last"}));
    }
  }
}

TEST(qz7LineFrames, HandshakeFramesCarryACheck) {
  const Bytes body(38, 0x42);
  const Bytes frame = make_checked_frame(FrameKind::hello, body);
  ASSERT_EQ(frame.size(), kFrameHeaderBytes + kHelloBodyBytes);
  EXPECT_TRUE(frame_check_holds(frame));
  // The loop runs over the header as well, so marker, kind and length must be under the check too.
  for (size_t at = 0; at < frame.size(); ++at) {
    EXPECT_FALSE(frame_check_holds(flipped(frame, at))) << "byte " << at;
  }
  FrameReader reader;
  const Bytes stream = joined({bytes("noise"), frame});
  reader.feed(stream.data(), stream.size());
  const auto found = reader.next();
  EXPECT_EQ(Bytes(found.begin(), found.end()), frame);
  EXPECT_EQ(reader.skipped(), 5u);
}

}  // namespace
}  // namespace korvex::qz7
