/*
 * Checks the codec that separates telnet commands from data and escapes outgoing bytes. decode()
 * appends plain data to one buffer and the answers owed to the peer to another, keeping its place
 * in a sequence and the state of each option between calls. That state also steers encode(): once
 * the peer has asked for binary, a CR is no longer padded. The tests therefore feed negotiation
 * into a codec first and then look at how it treats data.
 */
#include "host/lines/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::host {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace telnet;

// Taking ints lets characters, telnet constants and plain numbers stand in one list without
// narrowing errors.
Bytes bytes(std::initializer_list<int> list) {
  Bytes b;
  for (int v : list) b.push_back(uint8_t(v));
  return b;
}

struct DecodeCase {
  const char* name;
  Bytes in;
  Bytes data;
  Bytes reply;
};

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

// Fed whole and byte by byte: a sequence split anywhere decodes the same.
TEST_P(Decoding, WholeAndSplit) {
  const DecodeCase& c = GetParam();
  // Each pass needs a fresh codec: an option agreed in the first pass would get no answer in the
  // second, as the "repeated DO answered once" case shows.
  for (bool split : {false, true}) {
    TelnetCodec codec;
    Bytes data, reply;
    if (split) {
      for (uint8_t b : c.in) codec.decode(&b, 1, data, reply);
    } else {
      codec.decode(c.in.data(), c.in.size(), data, reply);
    }
    EXPECT_EQ(data, c.data) << c.name << (split ? " split" : "");
    EXPECT_EQ(reply, c.reply) << c.name << (split ? " split" : "");
  }
}

// BINARY and SGA are accepted in both directions, ECHO only when the peer offers to do it, and the
// other options tried are refused. A request that changes nothing gets no answer, which is what
// keeps two peers from answering each other forever. In the subnegotiation case the doubled IAC is
// part of the skipped content, so the 7 after it is dropped too and data resumes only after IAC
// SE, with 'y'.
INSTANTIATE_TEST_SUITE_P(
    Table, Decoding,
    ::testing::Values(
        DecodeCase{"plain", bytes({'h', 'i', 0, 1}), bytes({'h', 'i', 0, 1}), {}},
        DecodeCase{"escaped IAC", bytes({'a', kIac, kIac, 'b'}), bytes({'a', kIac, 'b'}), {}},
        DecodeCase{"CR NUL", bytes({'a', '\r', 0, 'b'}), bytes({'a', '\r', 'b'}), {}},
        DecodeCase{"CR LF", bytes({'\r', '\n'}), bytes({'\r', '\n'}), {}},
        DecodeCase{"NUL alone", bytes({0, 0}), bytes({0, 0}), {}},
        DecodeCase{"WILL BINARY", bytes({kIac, kWill, kBinary}), {}, bytes({kIac, kDo, kBinary})},
        DecodeCase{"DO BINARY", bytes({kIac, kDo, kBinary}), {}, bytes({kIac, kWill, kBinary})},
        DecodeCase{"WILL SGA", bytes({kIac, kWill, kSga}), {}, bytes({kIac, kDo, kSga})},
        DecodeCase{"DO SGA", bytes({kIac, kDo, kSga}), {}, bytes({kIac, kWill, kSga})},
        DecodeCase{"WILL ECHO", bytes({kIac, kWill, kEcho}), {}, bytes({kIac, kDo, kEcho})},
        DecodeCase{"DO ECHO", bytes({kIac, kDo, kEcho}), {}, bytes({kIac, kWont, kEcho})},
        DecodeCase{"DO NAWS", bytes({kIac, kDo, 31}), {}, bytes({kIac, kWont, 31})},
        DecodeCase{"WILL TTYPE", bytes({kIac, kWill, 24}), {}, bytes({kIac, kDont, 24})},
        DecodeCase{"repeated DO answered once",
                   bytes({kIac, kDo, kBinary, kIac, kDo, kBinary}),
                   {},
                   bytes({kIac, kWill, kBinary})},
        DecodeCase{"WONT while off", bytes({kIac, kWont, kBinary}), {}, {}},
        DecodeCase{"DONT while off", bytes({kIac, kDont, 31}), {}, {}},
        DecodeCase{"WILL then WONT",
                   bytes({kIac, kWill, kSga, kIac, kWont, kSga}),
                   {},
                   bytes({kIac, kDo, kSga, kIac, kDont, kSga})},
        DecodeCase{"subnegotiation skipped",
                   bytes({'x', kIac, kSb, 24, 1, kIac, kIac, 7, kIac, kSe, 'y'}),
                   bytes({'x', 'y'}),
                   {}},
        DecodeCase{
            "NOP GA AYT dropped", bytes({kIac, 241, kIac, kGa, kIac, 246, 'z'}), bytes({'z'}), {}},
        DecodeCase{"garbage after IAC dropped", bytes({kIac, 7, 'q'}), bytes({'q'}), {}},
        // After BINARY in, CR NUL is data.
        DecodeCase{"binary keeps NUL", bytes({kIac, kWill, kBinary, '\r', 0, kIac, kIac}),
                   bytes({'\r', 0, kIac}), bytes({kIac, kDo, kBinary})}));

TEST(TelnetCodec, OurOffersAreNotAnsweredAgain) {
  TelnetCodec codec;
  Bytes offers;
  codec.start(offers);
  EXPECT_EQ(offers,
            bytes({kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kSga, kIac, kDo, kSga}));
  EXPECT_FALSE(codec.binary_out());
  Bytes data, reply;
  // Accepts both BINARY offers and refuses our WILL SGA. Each of these answers an offer already
  // sent, so a reply here would start the negotiation over.
  Bytes answers = bytes({kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDont, kSga});
  codec.decode(answers.data(), answers.size(), data, reply);
  EXPECT_TRUE(reply.empty());
  EXPECT_TRUE(codec.binary_out());
  EXPECT_TRUE(codec.binary_in());
  EXPECT_FALSE(codec.local_enabled(kSga));
}

// Two codecs talking to each other settle on binary both ways without a loop.
TEST(TelnetCodec, TwoCopiesAgreeOnBinary) {
  TelnetCodec a, b;
  Bytes a_to_b, b_to_a, data;
  a.start(a_to_b);
  b.start(b_to_a);
  // The limit of ten rounds turns an endless exchange into a failed check below instead of a hang.
  for (int round = 0; round < 10 && !(a_to_b.empty() && b_to_a.empty()); ++round) {
    // Both sides decode what was sent in the previous round before anything new is passed on, so
    // their opening offers cross on the way.
    Bytes next_a_to_b, next_b_to_a;
    b.decode(a_to_b.data(), a_to_b.size(), data, next_b_to_a);
    a.decode(b_to_a.data(), b_to_a.size(), data, next_a_to_b);
    a_to_b = next_a_to_b;
    b_to_a = next_b_to_a;
  }
  EXPECT_TRUE(a_to_b.empty() && b_to_a.empty()) << "negotiation kept going";
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(a.binary_in() && a.binary_out() && b.binary_in() && b.binary_out());
}

TEST(TelnetCodec, EncodeEscapesIacAndPadsCrOutsideBinary) {
  TelnetCodec codec;
  Bytes in = bytes({'a', kIac, '\r', '\n', 0, '\r'});
  Bytes out;
  codec.encode(in.data(), in.size(), out);
  // Outside binary each CR gets a NUL after it, even before a line feed, and IAC is doubled, so
  // six bytes become nine. The NUL that was already in the data is left as it is.
  EXPECT_EQ(out, bytes({'a', kIac, kIac, '\r', 0, '\n', 0, '\r', 0}));

  Bytes data, reply;
  Bytes do_binary = bytes({kIac, kDo, kBinary});
  codec.decode(do_binary.data(), do_binary.size(), data, reply);
  out.clear();
  codec.encode(in.data(), in.size(), out);
  // With binary on only the IAC is doubled, so the same six bytes become seven.
  EXPECT_EQ(out, bytes({'a', kIac, kIac, '\r', '\n', 0, '\r'}));
}

// Every byte value survives encode then decode, binary or not.
TEST(TelnetCodec, RoundTripOfAllBytes) {
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(uint8_t(i));
  // A CR followed by a real NUL is the hard case: outside binary it travels as CR NUL NUL, and the
  // decoder must drop just one NUL.
  all.push_back('\r');
  all.push_back(0);
  for (bool binary : {false, true}) {
    TelnetCodec sender, receiver;
    Bytes data, reply;
    if (binary) {
      // Binary is set per direction: DO switches the sender's output and WILL the receiver's
      // input. Both are needed, for a receiver left out of binary would drop the NUL from the
      // final CR NUL.
      Bytes neg = bytes({kIac, kDo, kBinary});
      sender.decode(neg.data(), neg.size(), data, reply);
      Bytes will = bytes({kIac, kWill, kBinary});
      receiver.decode(will.data(), will.size(), data, reply);
    }
    Bytes wire;
    sender.encode(all.data(), all.size(), wire);
    data.clear();
    receiver.decode(wire.data(), wire.size(), data, reply);
    EXPECT_EQ(data, all) << (binary ? "binary" : "not binary");
  }
}

// A peer that stops mid-sequence leaves the codec waiting, not broken.
TEST(TelnetCodec, PeerStoppingMidSequence) {
  TelnetCodec codec;
  Bytes data, reply;
  Bytes part = bytes({'a', kIac, kWill});
  codec.decode(part.data(), part.size(), data, reply);
  // Data before the unfinished command is delivered at once, not held back until the command is
  // complete.
  EXPECT_EQ(data, bytes({'a'}));
  EXPECT_TRUE(reply.empty());
  Bytes rest = bytes({kBinary, 'b'});
  codec.decode(rest.data(), rest.size(), data, reply);
  EXPECT_EQ(data, bytes({'a', 'b'}));
  EXPECT_EQ(reply, bytes({kIac, kDo, kBinary}));
}

// Random input never crashes and never asks for more than a reply per request.
TEST(TelnetCodec, GarbageIsSurvived) {
  TelnetCodec codec;
  Bytes data, reply;
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  Bytes noise;
  for (int i = 0; i < 100000; ++i) {
    seed = seed * 1103515245 + 12345;
    noise.push_back(uint8_t(seed >> 16));
  }
  codec.decode(noise.data(), noise.size(), data, reply);
  EXPECT_LE(data.size(), noise.size());
  // An answer is three bytes long, so this bound allows one answer per input byte.
  EXPECT_LE(reply.size(), noise.size() * 3);
}

}  // namespace
}  // namespace korvex::host
