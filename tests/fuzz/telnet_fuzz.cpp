// The telnet codec on whatever the far side sends. Beyond not crashing:
// - the input decoded whole, and again cut at two points the input picks,
//   gives the same data, the same answers and the same option states;
// - decoding never makes more data than it got, and at most one 3-byte
//   answer per 3-byte request;
// - data encoded by one codec decodes to itself at the other, in the NVT
//   state both start in and in the binary state they negotiate;
// - two codecs talking to each other, the input deciding when each makes
//   its offers, what data each program sends and how the bytes in flight
//   are cut, stop talking once everything is delivered (two copies never
//   loop), and each program receives what the other sent (apart from the
//   padding NUL after a CR while a change of the binary mode is in flight).
// The decoder starts fresh, after its own offers, or in the negotiated state.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/lines/telnet_codec.h"

namespace {

using korvex::host::TelnetCodec;
using Bytes = std::vector<uint8_t>;

// One end of a telnet call: its codec, what it has sent that the other end
// has not yet read, and the data its program sent and received.
struct End {
  TelnetCodec codec;
  Bytes in_flight;
  Bytes sent;
  Bytes received;
};

// Delivers up to `count` of the bytes `from` has in flight to `to`.
void deliver(End& from, End& to, size_t count) {
  count = std::min(count, from.in_flight.size());
  const Bytes chunk(from.in_flight.begin(), from.in_flight.begin() + long(count));
  from.in_flight.erase(from.in_flight.begin(), from.in_flight.begin() + long(count));
  to.codec.decode(chunk.data(), chunk.size(), to.received, to.in_flight);
}

// Delivers everything in flight both ways until neither end has anything
// more to say; false when they are still talking after 16 exchanges.
bool settle(End& a, End& b) {
  for (int round = 0; round < 16; ++round) {
    if (a.in_flight.empty() && b.in_flight.empty()) return true;
    deliver(a, b, a.in_flight.size());
    deliver(b, a, b.in_flight.size());
  }
  return a.in_flight.empty() && b.in_flight.empty();
}

struct Pair {
  TelnetCodec near, far;
};

// Two codecs after the offers of both, as when two copies call each other.
const Pair& negotiated() {
  static const Pair pair = [] {
    End near, far;
    near.codec.start(near.in_flight);
    far.codec.start(far.in_flight);
    FUZZ_CHECK(settle(near, far));
    FUZZ_CHECK(near.received.empty() && far.received.empty());
    FUZZ_CHECK(near.codec.binary_in() && near.codec.binary_out() && far.codec.binary_in() &&
               far.codec.binary_out());
    return Pair{near.codec, far.codec};
  }();
  return pair;
}

bool same_state(const TelnetCodec& a, const TelnetCodec& b) {
  for (int option = 0; option < 256; ++option) {
    if (a.local_enabled(uint8_t(option)) != b.local_enabled(uint8_t(option)) ||
        a.remote_enabled(uint8_t(option)) != b.remote_enabled(uint8_t(option))) {
      return false;
    }
  }
  return true;
}

void check_round_trip(const TelnetCodec& sender_state, const TelnetCodec& receiver_state,
                      const Bytes& payload) {
  TelnetCodec sender = sender_state, receiver = receiver_state;
  Bytes wire, data, answers;
  sender.encode(payload.data(), payload.size(), wire);
  receiver.decode(wire.data(), wire.size(), data, answers);
  FUZZ_CHECK(data == payload);
  FUZZ_CHECK(answers.empty());
}

// The data without the NULs that follow a CR: the padding that one end may
// add or keep while the other has already changed its binary mode.
Bytes without_cr_padding(const Bytes& data) {
  Bytes out;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == 0 && !out.empty() && out.back() == '\r') {
      while (i + 1 < data.size() && data[i + 1] == 0) ++i;
      continue;
    }
    out.push_back(data[i]);
  }
  return out;
}

void check_session(const uint8_t* input, size_t size) {
  korvex::fuzz::FuzzInput in(input, size);
  End ends[2];
  while (in.left() > 0) {
    const uint8_t op = in.byte();
    End& self = ends[op & 1];
    End& other = ends[(op & 1) ^ 1];
    switch (op >> 1 & 3) {
      case 0:
        self.codec.start(self.in_flight);
        break;
      case 1: {
        const std::string text = in.take(op >> 3);
        const Bytes data(text.begin(), text.end());
        self.codec.encode(data.data(), data.size(), self.in_flight);
        self.sent.insert(self.sent.end(), data.begin(), data.end());
        break;
      }
      case 2:
        TelnetCodec::encode_break(self.in_flight);
        break;
      case 3:
        deliver(self, other, in.byte());
        break;
    }
  }
  FUZZ_CHECK(settle(ends[0], ends[1]));
  for (int i = 0; i < 2; ++i) {
    FUZZ_CHECK(without_cr_padding(ends[i].received) == without_cr_padding(ends[i ^ 1].sent));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  korvex::fuzz::FuzzInput in(input, size);
  const uint8_t start = in.byte();
  const size_t first = in.byte(), second = in.byte();
  const std::string rest = in.rest();
  const Bytes stream(rest.begin(), rest.end());
  const size_t n = stream.size();
  // Two cuts anywhere in the stream: first and second are fractions of it.
  const size_t cut1 = first * (n + 1) / 256;
  const size_t cut2 = cut1 + second * (n - cut1 + 1) / 256;

  TelnetCodec initial;
  Bytes offers;
  if (start % 3 == 1) initial.start(offers);
  if (start % 3 == 2) initial = negotiated().far;

  TelnetCodec whole = initial, split = initial;
  Bytes data_whole, peer_whole, data_split, peer_split;
  whole.decode(stream.data(), n, data_whole, peer_whole);
  split.decode(stream.data(), cut1, data_split, peer_split);
  split.decode(stream.data() + cut1, cut2 - cut1, data_split, peer_split);
  split.decode(stream.data() + cut2, n - cut2, data_split, peer_split);
  FUZZ_CHECK(data_whole == data_split);
  FUZZ_CHECK(peer_whole == peer_split);
  FUZZ_CHECK(same_state(whole, split));
  FUZZ_CHECK(whole.binary_in() == split.binary_in() && whole.binary_out() == split.binary_out());

  FUZZ_CHECK(data_whole.size() <= n);
  FUZZ_CHECK(peer_whole.size() % 3 == 0);
  FUZZ_CHECK(peer_whole.size() <= n);

  check_round_trip(TelnetCodec{}, TelnetCodec{}, stream);
  check_round_trip(negotiated().near, negotiated().far, stream);
  check_session(input, size);
  return 0;
}
