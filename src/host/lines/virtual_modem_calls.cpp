// Setting calls up and ending them: name lookup, connecting, the far modem's
// call-progress signals, ringing and answering.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <cerrno>

#include "host/lines/call_signals.h"
#include "host/lines/virtual_modem.h"
#include "host/lines/virtual_modem_parts.h"

namespace korvex::host {
namespace {

using namespace std::chrono;
using namespace modem_parts;
namespace signals = call_signals;

HayesResult connect_error_result(int error) {
  switch (error) {
    case ENETUNREACH:
    case ENETDOWN:
      return HayesResult::no_dialtone;
    default:
      return HayesResult::no_carrier;
  }
}

}  // namespace

// Name lookups can take seconds, so they run on a thread of their own that
// signals through a pipe of the lookup's own: a dial abandoned meanwhile just
// drops its interest, and the late lookup writes into a pipe nobody reads.
struct VirtualModem::Resolution {
  int pipe[2] = {-1, -1};
  std::mutex mutex;
  bool done = false;
  int gai = 0;
  std::vector<std::vector<uint8_t>> addresses;
  ~Resolution() {
    close_fd(pipe[0]);
    close_fd(pipe[1]);
  }
};

int VirtualModem::resolution_fd() const {
  return resolving_ ? resolving_->pipe[0] : -1;
}

// ---------------------------------------------------------------- dialling

void VirtualModem::start_resolve() {
  auto lookup = std::make_shared<Resolution>();
  if (pipe2(lookup->pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    fail_dial(HayesResult::no_dialtone);
    return;
  }
  resolving_ = lookup;
  phase_ = Phase::resolving;
  std::thread([lookup, host = target_.host, port = std::to_string(target_.port)] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    int gai = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    std::lock_guard<std::mutex> lock(lookup->mutex);
    for (addrinfo* a = found; a; a = a->ai_next) {
      auto* p = reinterpret_cast<const uint8_t*>(a->ai_addr);
      lookup->addresses.emplace_back(p, p + a->ai_addrlen);
    }
    if (found) freeaddrinfo(found);
    lookup->gai = gai;
    lookup->done = true;
    uint8_t b = 1;
    [[maybe_unused]] ssize_t n = ::write(lookup->pipe[1], &b, 1);
  }).detach();
}

void VirtualModem::finish_resolve() {
  std::shared_ptr<Resolution> lookup = resolving_;
  std::lock_guard<std::mutex> lock(lookup->mutex);
  if (!lookup->done) return;
  resolving_.reset();
  if (lookup->gai != 0 || lookup->addresses.empty()) {
    // A name that does not exist is a number nobody has; no name server at
    // all is a dead line.
    bool no_such = lookup->gai == EAI_NONAME || lookup->gai == 0;
#ifdef EAI_NODATA
    no_such = no_such || lookup->gai == EAI_NODATA;
#endif
    fail_dial(no_such ? HayesResult::no_carrier : HayesResult::no_dialtone);
    return;
  }
  addresses_ = std::move(lookup->addresses);
  next_address_ = 0;
  last_connect_error_ = ECONNREFUSED;
  phase_ = Phase::connecting;
  connect_next(Clock::now());
}

void VirtualModem::connect_next(Clock::time_point now) {
  close_fd(call_fd_);
  while (next_address_ < addresses_.size()) {
    const auto& address = addresses_[next_address_++];
    auto* sa = reinterpret_cast<const sockaddr*>(address.data());
    int fd = socket(sa->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      last_connect_error_ = errno;
      continue;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int rc = ::connect(fd, sa, socklen_t(address.size()));
    if (rc == 0 || errno == EINPROGRESS) {
      call_fd_ = fd;
      phase_ = Phase::connecting;
      if (rc == 0) connect_finished(now);
      return;
    }
    last_connect_error_ = errno;
    ::close(fd);
  }
  fail_dial(connect_error_result(last_connect_error_));
}

void VirtualModem::connect_finished(Clock::time_point now) {
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(call_fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
  if (error == EINPROGRESS) return;
  if (error != 0) {
    last_connect_error_ = error;
    connect_next(now);
    return;
  }
  phase_ = Phase::awaiting_answer;
  signals_.clear();
  // The far side's first bytes tell whether it speaks telnet; what it sends
  // before the grace time ends is its own.
  decide_by_ = now + milliseconds(config_.answer_grace_ms);
  grace_deadline_ = std::min(dial_deadline_, decide_by_);
}

void VirtualModem::read_signals(const uint8_t* bytes, size_t count, Clock::time_point now) {
  const uint8_t codes[] = {signals::kRing, signals::kBusy, signals::kAnswerRaw,
                           signals::kAnswerTelnet};
  signals_.insert(signals_.end(), bytes, bytes + count);
  while (!signals_.empty() && phase_ != Phase::connected && call_fd_ >= 0) {
    size_t match = signals::match(signals_.data(), signals_.size(), codes);
    if (match == signals::kSize) {
      uint8_t code = signals_[3];
      signals_.erase(signals_.begin(), signals_.begin() + signals::kSize);
      if (code == signals::kRing) {
        phase_ = Phase::remote_ringing;
      } else if (code == signals::kBusy) {
        fail_dial(HayesResult::busy);
        return;
      } else {
        // A copy of this modem answered and says how it speaks; unless
        // this side is set otherwise, so does this one, and says so.
        start_call(target_.telnet, now);
        if (!telnet_decided_) decide_telnet(code == signals::kAnswerTelnet);
        if (!telnet_) {
          std::vector<uint8_t> raw = signals::bytes(signals::kCallerRaw);
          network_out_.insert(network_out_.begin(), raw.begin(), raw.end());
        }
      }
    } else if (match == signals_.size()) {
      return;  // a signal may still be arriving
    } else {
      start_call(target_.telnet, now);  // an ordinary host: what it sent is data
    }
  }
  if (phase_ == Phase::connected && !signals_.empty()) {
    std::vector<uint8_t> rest;
    rest.swap(signals_);
    incoming_data(rest.data(), rest.size());
  }
}

// ---------------------------------------------------------------- answering

void VirtualModem::accept_call(Clock::time_point now) {
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  if (phase_ != Phase::idle) {
    write_all(fd, signals::bytes(signals::kBusy));
    shutdown(fd, SHUT_WR);
    ::close(fd);
    return;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  call_fd_ = fd;
  phase_ = Phase::local_ringing;
  rings_ = 0;
  next_ring_ = now;
  early_.clear();
  decide_by_ = now + milliseconds(config_.answer_grace_ms);
  write_all(fd, signals::bytes(signals::kRing));
}

void VirtualModem::ring(Clock::time_point now) {
  ++rings_;
  HayesSettings& s = commands_.settings();
  s.s[1] = uint8_t(std::min(rings_, 255));
  auto interval = milliseconds(std::max(1, config_.ring_interval_ms));
  ring_indicator_until_ = now + std::min<milliseconds>(interval / 2, milliseconds(1000));
  result(HayesResult::ring);
  bool dtr_ok = s.dtr == 0 || (mcr_ & machine::kMcrDtr);
  if (s.rings_to_answer() > 0 && rings_ >= s.rings_to_answer() && dtr_ok) {
    answer(now);
  } else {
    next_ring_ = now + interval;
  }
}

void VirtualModem::answer(Clock::time_point now) {
  bool telnet = config_.telnet == TelnetMode::on;
  write_all(call_fd_, signals::bytes(telnet ? signals::kAnswerTelnet : signals::kAnswerRaw));
  start_call(TelnetMode::automatic, now);
  if (!early_.empty()) {
    std::vector<uint8_t> early;
    early.swap(early_);
    incoming_data(early.data(), early.size());
  }
}

// ---------------------------------------------------------------- the call

void VirtualModem::start_call(TelnetMode mode, Clock::time_point now) {
  if (mode == TelnetMode::automatic) mode = config_.telnet;
  phase_ = Phase::connected;
  online_ = true;
  telnet_.reset();
  undecided_.clear();
  telnet_decided_ = false;
  // Automatic: the far side's first bytes decide, or its silence until
  // decide_by_ (call_timers).
  if (mode != TelnetMode::automatic) decide_telnet(mode == TelnetMode::on);
  commands_.clear_line();
  transmit_pace_.start(baud_, config_.pacing, now);
  escape_.restart(now);
  result(HayesResult::connect);
}

void VirtualModem::call_timers(Clock::time_point now) {
  if (phase_ == Phase::awaiting_answer && now >= grace_deadline_) {
    // A host that says nothing (a raw board waiting for a key) is connected.
    start_call(target_.telnet, now);
  } else if ((phase_ == Phase::resolving || phase_ == Phase::connecting ||
              phase_ == Phase::remote_ringing) &&
             now >= dial_deadline_) {
    fail_dial(HayesResult::no_answer);
  }
  if (phase_ == Phase::connected && !telnet_decided_ && now >= decide_by_) {
    // What came so far did not tell (a lone IAC): raw, and it is data.
    decide_telnet(false);
  }
  if (phase_ == Phase::local_ringing && now >= next_ring_) ring(now);
}

void VirtualModem::end_call() {
  close_fd(call_fd_);
  phase_ = Phase::idle;
  online_ = false;
  resolving_.reset();
  telnet_.reset();
  telnet_decided_ = false;
  undecided_.clear();
  transmit_.clear();
  network_out_.clear();
  signals_.clear();
  early_.clear();
  addresses_.clear();
  escape_.restart(Clock::now());
  commands_.clear_line();
}

void VirtualModem::fail_dial(HayesResult r) {
  end_call();
  result(r);
}

void VirtualModem::lost_carrier() {
  bool ringing = phase_ == Phase::local_ringing;
  end_call();
  if (!ringing) result(HayesResult::no_carrier);
}

}  // namespace korvex::host
