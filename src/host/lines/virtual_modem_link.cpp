// The call's bytes both ways: reading the socket only while there is room,
// deciding once whether the far side speaks telnet, and pacing the
// program's data out.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "host/lines/call_signals.h"
#include "host/lines/virtual_modem.h"
#include "host/lines/virtual_modem_parts.h"

namespace korvex::host {

using namespace modem_parts;

bool VirtualModem::reading_call() const {
  bool room = output_.size() < kReceiveHigh && network_out_.size() < kNetworkHigh;
  switch (phase_) {
    case Phase::awaiting_answer:
    case Phase::remote_ringing:
      return room;
    case Phase::local_ringing:
      return early_.size() < kEarlyHigh;
    case Phase::connected:
      return online_ && room;
    default:
      return false;
  }
}

short VirtualModem::call_events() const {
  short events = 0;
  if (phase_ == Phase::connecting || !network_out_.empty()) events |= POLLOUT;
  if (reading_call()) {
    events |= POLLIN;
  } else if (phase_ == Phase::local_ringing || (phase_ == Phase::connected && !online_)) {
    // The far side's data waits in the socket (command mode during a call,
    // or a caller that sent much while ringing); only its hang-up is
    // watched for. A call that is not read for want of room is read on once
    // there is room, up to the end of its data.
    events |= POLLRDHUP;
  }
  return events;
}

void VirtualModem::call_io(short revents, Clock::time_point now) {
  if (phase_ == Phase::connecting) {
    if (revents & (POLLOUT | POLLERR | POLLHUP)) connect_finished(now);
    return;
  }
  if (revents & POLLIN) read_call(now);
  if (call_fd_ < 0) return;
  if (revents & (POLLERR | POLLHUP)) {
    read_call(now);  // what is left, as far as there is room
    if (call_fd_ >= 0) lost_carrier();
  } else if ((revents & POLLRDHUP) && !reading_call()) {
    lost_carrier();
  }
}

void VirtualModem::read_call(Clock::time_point now) {
  uint8_t buffer[4096];
  while (call_fd_ >= 0 && reading_call()) {
    size_t want = sizeof buffer;
    if (phase_ == Phase::local_ringing) want = std::min(want, kEarlyHigh - early_.size());
    ssize_t n = ::recv(call_fd_, buffer, want, 0);
    if (n > 0) {
      if (phase_ == Phase::awaiting_answer || phase_ == Phase::remote_ringing) {
        read_signals(buffer, size_t(n), now);
      } else if (phase_ == Phase::local_ringing) {
        early_.insert(early_.end(), buffer, buffer + n);
      } else {
        incoming_data(buffer, size_t(n));
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    lost_carrier();
    return;
  }
}

void VirtualModem::incoming_data(const uint8_t* bytes, size_t count) {
  if (count == 0) return;
  if (!telnet_decided_) {
    undecided_.insert(undecided_.end(), bytes, bytes + count);
    // A calling copy of this modem says it speaks raw.
    const uint8_t caller[] = {call_signals::kCallerRaw};
    size_t match = call_signals::match(undecided_.data(), undecided_.size(), caller);
    if (match == call_signals::kSize) {
      undecided_.erase(undecided_.begin(), undecided_.begin() + call_signals::kSize);
      decide_telnet(false);
      return;
    }
    if (match == undecided_.size()) return;  // it may still be arriving
    TelnetGuess guess = guess_telnet(undecided_.data(), undecided_.size());
    if (guess != TelnetGuess::undecided) decide_telnet(guess == TelnetGuess::telnet);
    return;
  }
  if (!telnet_) {
    output_.data(bytes, count);
    return;
  }
  std::vector<uint8_t> data;
  telnet_->decode(bytes, count, data, network_out_);
  output_.data(data.data(), data.size());
}

void VirtualModem::decide_telnet(bool telnet) {
  telnet_decided_ = true;
  if (telnet) {
    telnet_.emplace();
    telnet_->start(network_out_);
  }
  std::vector<uint8_t> first;
  first.swap(undecided_);
  incoming_data(first.data(), first.size());
}

void VirtualModem::pump_transmit(Clock::time_point now) {
  // Until the far side has shown what it is, nothing of ours goes out: its
  // echo could not be told from its own bytes.
  if (phase_ != Phase::connected || !telnet_decided_ || transmit_.empty() ||
      network_out_.size() >= kNetworkHigh) {
    return;
  }
  size_t n = std::min(transmit_.size(), transmit_pace_.allowance(now));
  if (n == 0) return;
  std::vector<uint8_t> bytes(transmit_.begin(), transmit_.begin() + long(n));
  transmit_.erase(transmit_.begin(), transmit_.begin() + long(n));
  transmit_pace_.take(n, now);
  if (telnet_) {
    telnet_->encode(bytes.data(), bytes.size(), network_out_);
  } else {
    network_out_.insert(network_out_.end(), bytes.begin(), bytes.end());
  }
}

void VirtualModem::flush_network() {
  if (call_fd_ < 0 || network_out_.empty() || phase_ == Phase::connecting) return;
  ssize_t n = ::send(call_fd_, network_out_.data(), network_out_.size(), MSG_NOSIGNAL);
  if (n > 0) {
    network_out_.erase(network_out_.begin(), network_out_.begin() + n);
  } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    lost_carrier();
  }
}

}  // namespace korvex::host
