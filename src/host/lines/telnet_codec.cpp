/*
 * Splits the incoming stream into program data and telnet commands, escapes the outgoing stream,
 * and negotiates options. decode() is a state machine whose state lasts between calls; it passes
 * each request to a got_ method, which updates us_ or him_ and appends any answer to to_peer.
 * start() marks its offers want_yes, so that the replies are not answered again. The BINARY
 * entries then decide how CR is treated in each direction.
 */
#include "host/lines/telnet_codec.h"

namespace korvex::host {
namespace {

void put(std::vector<uint8_t>& out, uint8_t verb, uint8_t option) {
  out.push_back(telnet::kIac);
  out.push_back(verb);
  out.push_back(option);
}

}  // namespace

void TelnetCodec::start(std::vector<uint8_t>& to_peer) {
  for (uint8_t option : {telnet::kBinary, telnet::kSga}) {
    // Only an option that is still off is offered, so a repeated call sends nothing for one that
    // is pending or agreed.
    if (us_[option] == Side::no) {
      us_[option] = Side::want_yes;
      put(to_peer, telnet::kWill, option);
    }
    if (him_[option] == Side::no) {
      him_[option] = Side::want_yes;
      put(to_peer, telnet::kDo, option);
    }
  }
}

// him_ holds what the far side does. After our DO BINARY the entry is want_yes, so WILL BINARY is
// the reply and sets yes silently; an unasked WILL ECHO finds no and is answered with DO ECHO.
void TelnetCodec::got_will(uint8_t option, std::vector<uint8_t>& to_peer) {
  Side& side = him_[option];
  if (!he_may(option)) {
    if (side == Side::no) put(to_peer, telnet::kDont, option);
    side = Side::no;
    return;
  }
  if (side == Side::no) put(to_peer, telnet::kDo, option);
  side = Side::yes;
}

void TelnetCodec::got_wont(uint8_t option, std::vector<uint8_t>& to_peer) {
  Side& side = him_[option];
  // From yes this is a change and is confirmed. From want_yes it is the refusal of our DO, which
  // needs no answer.
  if (side == Side::yes) put(to_peer, telnet::kDont, option);
  side = Side::no;
}

// The mirror of got_will() for what we do ourselves: DO ECHO gets WONT, and DO BINARY after our
// own WILL gets silence.
void TelnetCodec::got_do(uint8_t option, std::vector<uint8_t>& to_peer) {
  Side& side = us_[option];
  if (!we_may(option)) {
    if (side == Side::no) put(to_peer, telnet::kWont, option);
    side = Side::no;
    return;
  }
  if (side == Side::no) put(to_peer, telnet::kWill, option);
  side = Side::yes;
}

void TelnetCodec::got_dont(uint8_t option, std::vector<uint8_t>& to_peer) {
  Side& side = us_[option];
  if (side == Side::yes) put(to_peer, telnet::kWont, option);
  side = Side::no;
}

void TelnetCodec::data_byte(uint8_t byte, std::vector<uint8_t>& data) {
  // Outside binary mode a CR travels as CR NUL or CR LF; the NUL is padding.
  if (after_cr_) {
    after_cr_ = false;
    // CR NUL yields CR alone, while CR LF keeps both bytes. The flag outlasts a call, so the pair
    // may be split between two reads.
    if (byte == 0 && !binary_in()) return;
  }
  data.push_back(byte);
  if (byte == '\r' && !binary_in()) after_cr_ = true;
}

void TelnetCodec::decode(const uint8_t* bytes, size_t count, std::vector<uint8_t>& data,
                         std::vector<uint8_t>& to_peer) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t b = bytes[i];
    switch (state_) {
      case State::data:
        if (b == telnet::kIac) {
          state_ = State::iac;
        } else {
          data_byte(b, data);
        }
        break;
      case State::iac:
        // Data is the state to fall back to; only the verbs that need another byte override it.
        state_ = State::data;
        switch (b) {
          case telnet::kIac:
            data_byte(b, data);
            break;
          case telnet::kWill:
            state_ = State::will;
            break;
          case telnet::kWont:
            state_ = State::wont;
            break;
          case telnet::kDo:
            state_ = State::do_;
            break;
          case telnet::kDont:
            state_ = State::dont;
            break;
          case telnet::kSb:
            state_ = State::sb;
            break;
          default:
            break;  // NOP, GA, AYT and the like, or garbage: dropped
        }
        break;
      case State::will:
        got_will(b, to_peer), state_ = State::data;
        break;
      case State::wont:
        got_wont(b, to_peer), state_ = State::data;
        break;
      case State::do_:
        got_do(b, to_peer), state_ = State::data;
        break;
      case State::dont:
        got_dont(b, to_peer), state_ = State::data;
        break;
      case State::sb:
        // Subnegotiations of options we refused: skipped up to IAC SE.
        if (b == telnet::kIac) state_ = State::sb_iac;
        break;
      case State::sb_iac:
        // Only SE ends the subnegotiation. An escaped 255 inside it arrives as IAC IAC and leads
        // back to skipping.
        state_ = b == telnet::kSe ? State::data : State::sb;
        break;
    }
  }
}

// Outside binary mode the bytes 255, 13 go out as 255, 255, 13, 0; in binary mode the final 0 is
// left out.
void TelnetCodec::encode(const uint8_t* bytes, size_t count, std::vector<uint8_t>& to_peer) const {
  bool binary = binary_out();
  for (size_t i = 0; i < count; ++i) {
    to_peer.push_back(bytes[i]);
    if (bytes[i] == telnet::kIac) {
      to_peer.push_back(telnet::kIac);
    } else if (bytes[i] == '\r' && !binary) {
      to_peer.push_back(0);
    }
  }
}

void TelnetCodec::encode_break(std::vector<uint8_t>& to_peer) {
  to_peer.push_back(telnet::kIac);
  to_peer.push_back(telnet::kBrk);
}

}  // namespace korvex::host
