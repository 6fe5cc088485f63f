// The telnet layer of the virtual modem's TCP link: escaping IAC, the CR NUL
// rule of the network virtual terminal, and option negotiation.
//
// The modem wants an 8-bit clean link (ZMODEM, voice), so it offers and
// accepts BINARY in both directions and SUPPRESS-GO-AHEAD. It accepts the far
// side's ECHO (a board that offers to echo must echo, or a terminal without
// local echo shows nothing) but never echoes itself; every other option is
// refused. Answers follow the rule of RFC 1143 closely enough that two
// copies never loop: a request is answered only when it changes the state.
//
// Pure byte in, bytes out: no sockets, no clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex::host {

namespace telnet {
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
constexpr uint8_t kSb = 250, kGa = 249, kSe = 240, kBrk = 243;
constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3;
}  // namespace telnet

class TelnetCodec {
 public:
  // The offers that open the negotiation (WILL/DO BINARY, WILL/DO SGA).
  void start(std::vector<uint8_t>& to_peer);

  // Bytes from the far side: data for the program goes to data, answers to
  // the far side's requests to to_peer. Sequences may be split anywhere.
  void decode(const uint8_t* bytes, size_t count, std::vector<uint8_t>& data,
              std::vector<uint8_t>& to_peer);
  // Bytes from the program, escaped for the far side.
  void encode(const uint8_t* bytes, size_t count, std::vector<uint8_t>& to_peer) const;
  // A line break towards the far side.
  static void encode_break(std::vector<uint8_t>& to_peer);

  // BINARY agreed for what we send / what we receive.
  bool binary_out() const { return us_[telnet::kBinary] == Side::yes; }
  bool binary_in() const { return him_[telnet::kBinary] == Side::yes; }
  // Whether the far side agreed to / offered an option.
  bool local_enabled(uint8_t option) const { return us_[option] == Side::yes; }
  bool remote_enabled(uint8_t option) const { return him_[option] == Side::yes; }

 private:
  enum class Side : uint8_t { no, yes, want_yes };
  enum class State : uint8_t { data, iac, will, wont, do_, dont, sb, sb_iac };

  static bool we_may(uint8_t option) { return option == telnet::kBinary || option == telnet::kSga; }
  static bool he_may(uint8_t option) {
    return option == telnet::kBinary || option == telnet::kSga || option == telnet::kEcho;
  }
  void got_will(uint8_t option, std::vector<uint8_t>& to_peer);
  void got_wont(uint8_t option, std::vector<uint8_t>& to_peer);
  void got_do(uint8_t option, std::vector<uint8_t>& to_peer);
  void got_dont(uint8_t option, std::vector<uint8_t>& to_peer);
  void data_byte(uint8_t byte, std::vector<uint8_t>& data);

  State state_ = State::data;
  bool after_cr_ = false;
  Side us_[256] = {};
  Side him_[256] = {};
};

}  // namespace korvex::host
