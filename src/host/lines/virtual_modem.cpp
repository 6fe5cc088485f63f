#include "host/lines/virtual_modem.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "host/lines/phonebook.h"

namespace korvex::host {
namespace {

using namespace std::chrono;

// The call-progress signals between two copies of the modem.
constexpr uint8_t kSignalOption = 0xD4;
constexpr uint8_t kRingSignal = 'R', kAnswerSignal = 'A', kBusySignal = 'B';
constexpr size_t kSignalSize = 6;

std::vector<uint8_t> signal_bytes(uint8_t code) {
  return {telnet::kIac, telnet::kSb, kSignalOption, code, telnet::kIac, telnet::kSe};
}

// How many of the bytes can still be the start of a signal (0: they are not
// one), or kSignalSize when a whole signal is there.
size_t signal_match(const std::vector<uint8_t>& bytes) {
  const uint8_t pattern[] = {telnet::kIac, telnet::kSb, kSignalOption, 0,
                             telnet::kIac, telnet::kSe};
  size_t n = std::min(bytes.size(), kSignalSize);
  for (size_t i = 0; i < n; ++i) {
    if (i == 3) {
      if (bytes[i] != kRingSignal && bytes[i] != kAnswerSignal && bytes[i] != kBusySignal) {
        return 0;
      }
    } else if (bytes[i] != pattern[i]) {
      return 0;
    }
  }
  return n;
}

void set_nonblocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Best effort write of a short message on a fresh socket.
void write_all(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

HayesResult connect_error_result(int error) {
  switch (error) {
    case ENETUNREACH:
    case ENETDOWN:
      return HayesResult::no_dialtone;
    default:
      return HayesResult::no_carrier;
  }
}

constexpr size_t kNetworkHigh = 65536;  // stop taking program data above this
constexpr size_t kReceiveHigh = 65536;  // stop reading the socket above this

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

VirtualModemSettings VirtualModemSettings::from_options(const ModemOptions& options) {
  VirtualModemSettings s;
  s.listen_address = options.listen_address;
  s.listen_port = options.listen_port;
  s.phonebook = options.phonebook;
  s.pacing = options.pacing;
  s.telnet = options.telnet;
  return s;
}

VirtualModem::VirtualModem(VirtualModemSettings settings) : config_(std::move(settings)) {}

VirtualModem::~VirtualModem() {
  close();
}

void VirtualModem::open(uint32_t baud, machine::LineReceiver* receiver) {
  close();
  {
    std::lock_guard<std::mutex> rl(receiver_mutex_);
    receiver_ = receiver;
    diverted_ = nullptr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  baud_ = baud == 0 ? 9600 : baud;
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    status_ = std::string("virtual modem: ") + std::strerror(errno);
    return;
  }
  status_ = "virtual modem";
  if (config_.answer_calls) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string port = std::to_string(config_.listen_port);
    const char* host = config_.listen_address.empty() ? nullptr : config_.listen_address.c_str();
    int gai = getaddrinfo(host, port.c_str(), &hints, &found);
    if (gai != 0) {
      status_ += std::string(", not answering: ") + gai_strerror(gai);
    } else {
      int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
      int one = 1;
      if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 4) != 0) {
        status_ += ", not answering: port " + port + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
      } else {
        set_nonblocking(fd);
        listen_fd_ = fd;
        sockaddr_storage bound{};
        socklen_t size = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
        uint16_t actual = bound.ss_family == AF_INET6
                              ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                              : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        status_ += ", answering on port " + std::to_string(actual);
      }
      freeaddrinfo(found);
    }
  }
  stopping_ = false;
  running_ = true;
  phase_ = Phase::idle;
  online_ = false;
  worker_ = std::thread([this] { run(); });
}

void VirtualModem::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    stopping_ = true;
    wake();
  }
  worker_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  end_call();
  close_fd(listen_fd_);
  close_fd(wake_[0]);
  close_fd(wake_[1]);
  running_ = false;
  wake_pending_ = false;
  command_in_.clear();
  receive_.clear();
  commands_.clear_line();
  room_.notify_all();
}

size_t VirtualModem::transmit_capacity() const {
  // A tenth of a second of data when paced, so that the program feels the
  // line's speed; plenty otherwise.
  return config_.pacing ? std::max<size_t>(16, baud_ / 100) : 4096;
}

bool VirtualModem::wait_transmitter(int max_wait_us) {
  // A closed line takes every byte and drops it, so that nobody waits on it.
  std::unique_lock<std::mutex> lock(mutex_);
  auto room = [this] {
    return !running_ || transmit_.size() + command_in_.size() < transmit_capacity();
  };
  if (room()) return true;
  return room_.wait_for(lock, microseconds(std::max(0, max_wait_us)), room);
}

bool VirtualModem::dialling() const {
  return phase_ == Phase::resolving || phase_ == Phase::connecting ||
         phase_ == Phase::awaiting_answer || phase_ == Phase::remote_ringing;
}

void VirtualModem::send(uint8_t byte) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A program that sends without asking wait_transmitter loses bytes rather
  // than filling memory.
  if (!running_ || transmit_.size() + command_in_.size() >= kNetworkHigh) return;
  auto now = Clock::now();
  if (phase_ == Phase::connected && online_) {
    const HayesSettings& s = commands_.settings();
    auto guard = milliseconds(s.guard_ms());
    bool escape_char = s.escape_char() <= 127 && byte == s.escape_char();
    if (!escape_char) {
      pluses_ = 0;
    } else if (pluses_ >= 1 && pluses_ < 3 && now - last_plus_ < guard) {
      ++pluses_;
    } else if (pluses_ == 3) {
      pluses_ = 0;  // a fourth plus spoils the escape
    } else {
      // A first plus counts only after the guard time of silence.
      pluses_ = now - last_send_ >= guard ? 1 : 0;
    }
    if (pluses_ > 0) last_plus_ = now;
    escape_at_.reset();
    if (pluses_ == 3) escape_at_ = now + guard;
    transmit_.push_back(byte);
  } else if (dialling()) {
    if (byte != '\n') abort_dial_ = true;
  } else {
    command_in_.push_back(byte);
  }
  last_send_ = now;
  wake();
}

uint8_t VirtualModem::modem_control() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mcr_;
}

void VirtualModem::set_modem_control(uint8_t mcr) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool dropped = (mcr_ & machine::kMcrDtr) && !(mcr & machine::kMcrDtr);
  mcr_ = mcr;
  if (dropped && running_) {
    dtr_drop_pending_ = true;
    wake();
  }
}

uint8_t VirtualModem::modem_status() {
  std::lock_guard<std::mutex> lock(mutex_);
  uint8_t msr = machine::kMsrCts | machine::kMsrDsr;
  if (commands_.settings().carrier == 0 || (running_ && phase_ == Phase::connected)) {
    msr |= machine::kMsrDcd;
  }
  if (phase_ == Phase::local_ringing && Clock::now() < ring_indicator_until_) {
    msr |= machine::kMsrRing;
  }
  return msr;
}

void VirtualModem::set_break(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (on && phase_ == Phase::connected && telnet_) {
    TelnetCodec::encode_break(network_out_);
    wake();
  }
}

void VirtualModem::divert(machine::LineReceiver* receiver) {
  std::lock_guard<std::mutex> rl(receiver_mutex_);
  diverted_ = receiver;
}

std::string VirtualModem::describe() {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

uint16_t VirtualModem::listening_port() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (listen_fd_ < 0) return 0;
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  }
  return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

void VirtualModem::wake() {
  if (wake_pending_ || wake_[1] < 0) return;
  wake_pending_ = true;
  uint8_t b = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_[1], &b, 1);
}

void VirtualModem::say(const std::string& text) {
  receive_.insert(receive_.end(), text.begin(), text.end());
}

void VirtualModem::result(HayesResult r) {
  say(format_result(r, commands_.settings(), baud_));
}

void VirtualModem::deliver(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> rl(receiver_mutex_);
  machine::LineReceiver* to = diverted_ ? diverted_ : receiver_;
  if (to) to->receive(bytes.data(), bytes.size());
}

// ---------------------------------------------------------------- worker

void VirtualModem::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  std::vector<uint8_t> out;
  while (!stopping_) {
    auto now = Clock::now();
    pollfd fds[4];
    int count = 0;
    fds[count++] = {wake_[0], POLLIN, 0};
    int listen_index = -1, call_index = -1;
    if (listen_fd_ >= 0) {
      listen_index = count;
      fds[count++] = {listen_fd_, POLLIN, 0};
    }
    if (call_fd_ >= 0) {
      // In command mode during a call the far side's data waits in the
      // socket; only its hang-up is watched for.
      short events = 0;
      if (phase_ == Phase::connecting || !network_out_.empty()) events |= POLLOUT;
      bool reading = phase_ != Phase::connected || online_;
      if (!reading) events |= POLLRDHUP;
      // A far side that reads nothing cannot make its negotiation answers
      // (or the program's data) pile up: reading stops until it catches up.
      bool room = receive_.size() < kReceiveHigh && network_out_.size() < kNetworkHigh;
      if (reading && room) events |= POLLIN;
      call_index = count;
      fds[count++] = {call_fd_, events, 0};
    }
    int lookup_index = -1;
    if (resolving_) {
      lookup_index = count;
      fds[count++] = {resolving_->pipe[0], POLLIN, 0};
    }
    int timeout = poll_timeout_ms(now);
    lock.unlock();
    int ready = ::poll(fds, nfds_t(count), timeout);
    lock.lock();
    if (stopping_) break;
    now = Clock::now();
    if (ready > 0) {
      if (fds[0].revents) handle_wake();
      if (listen_index >= 0 && fds[listen_index].revents && listen_fd_ >= 0) accept_call(now);
      if (call_index >= 0 && fds[call_index].revents && call_fd_ == fds[call_index].fd) {
        call_io(fds[call_index].revents, now);
      }
      if (lookup_index >= 0 && fds[lookup_index].revents && resolving_) finish_resolve();
    }
    if (dtr_drop_pending_) {
      dtr_drop_pending_ = false;
      dtr_dropped();
    }
    if (abort_dial_) {
      abort_dial_ = false;
      if (dialling()) fail_dial(HayesResult::no_carrier);
    }
    process_commands(now);
    timers(now);
    now = Clock::now();
    pump_transmit(now);
    flush_network();
    size_t n = take_paced(receive_clock_, receive_.size(), now);
    out.assign(receive_.begin(), receive_.begin() + long(n));
    receive_.erase(receive_.begin(), receive_.begin() + long(n));
    room_.notify_all();
    if (!out.empty()) {
      lock.unlock();
      deliver(out);
      lock.lock();
    }
  }
}

int VirtualModem::poll_timeout_ms(Clock::time_point now) const {
  std::optional<Clock::time_point> due;
  auto consider = [&due](Clock::time_point t) {
    if (!due || t < *due) due = t;
  };
  auto byte_time = nanoseconds(10'000'000'000LL / baud_);
  if (!receive_.empty()) consider(config_.pacing ? receive_clock_ + byte_time : now);
  if (!transmit_.empty() && network_out_.size() < kNetworkHigh && phase_ == Phase::connected) {
    consider(config_.pacing ? transmit_clock_ + byte_time : now);
  }
  if (!command_in_.empty()) consider(now);
  if (dialling()) consider(dial_deadline_);
  if (phase_ == Phase::awaiting_answer) consider(grace_deadline_);
  if (phase_ == Phase::local_ringing) consider(next_ring_);
  if (escape_at_) consider(*escape_at_);
  if (!due) return -1;
  if (*due <= now) return 0;
  auto ms = duration_cast<milliseconds>(*due - now + microseconds(999)).count();
  return int(std::min<long long>(ms, 60'000));
}

size_t VirtualModem::take_paced(Clock::time_point& clock, size_t queued,
                                Clock::time_point now) const {
  if (!config_.pacing || queued == 0) return queued;
  auto byte_time = nanoseconds(10'000'000'000LL / baud_);
  // Idle time is saved up only for a few milliseconds' worth of bytes (the
  // poll timer's granularity), so a quiet line does not burst afterwards.
  auto burst = std::max<nanoseconds>(byte_time, milliseconds(4));
  if (clock < now - burst) clock = now - burst;
  size_t n = std::min<size_t>(queued, size_t((now - clock) / byte_time));
  clock += byte_time * long(n);
  return n;
}

void VirtualModem::handle_wake() {
  uint8_t buffer[64];
  while (::read(wake_[0], buffer, sizeof buffer) > 0) {
  }
  wake_pending_ = false;
}

void VirtualModem::accept_call(Clock::time_point now) {
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  if (phase_ != Phase::idle) {
    write_all(fd, signal_bytes(kBusySignal));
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
  write_all(fd, signal_bytes(kRingSignal));
}

void VirtualModem::call_io(short revents, Clock::time_point now) {
  if (phase_ == Phase::connecting) {
    if (revents & (POLLOUT | POLLERR | POLLHUP)) connect_finished(now);
    return;
  }
  if (revents & POLLIN) read_call();
  if (call_fd_ < 0) return;
  bool reading = phase_ != Phase::connected || online_;
  if ((revents & (POLLERR | POLLHUP)) || ((revents & POLLRDHUP) && !reading)) {
    // Gone while we were not reading (or the socket failed): drain what is
    // left when the program is listening, then the call is over.
    if (reading) read_call();
    if (call_fd_ >= 0) lost_carrier();
  }
}

void VirtualModem::read_call() {
  uint8_t buffer[4096];
  for (;;) {
    ssize_t n = ::recv(call_fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      if (phase_ == Phase::awaiting_answer || phase_ == Phase::remote_ringing) {
        read_signals(buffer, size_t(n));
      } else if (phase_ == Phase::local_ringing) {
        size_t room = 4096 - std::min<size_t>(4096, early_.size());
        early_.insert(early_.end(), buffer, buffer + std::min(room, size_t(n)));
      } else {
        incoming_data(buffer, size_t(n));
      }
      if (call_fd_ < 0 || receive_.size() >= kReceiveHigh || network_out_.size() >= kNetworkHigh) {
        return;
      }
      if (phase_ == Phase::connected && !online_) return;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    lost_carrier();
    return;
  }
}

void VirtualModem::read_signals(const uint8_t* bytes, size_t count) {
  signals_.insert(signals_.end(), bytes, bytes + count);
  while (!signals_.empty() && phase_ != Phase::connected && call_fd_ >= 0) {
    size_t match = signal_match(signals_);
    if (match == kSignalSize) {
      uint8_t code = signals_[3];
      signals_.erase(signals_.begin(), signals_.begin() + kSignalSize);
      if (code == kRingSignal) {
        phase_ = Phase::remote_ringing;
      } else if (code == kBusySignal) {
        fail_dial(HayesResult::busy);
        return;
      } else {
        start_call(target_.telnet);
      }
    } else if (match == signals_.size()) {
      return;  // a signal may still be arriving
    } else {
      start_call(target_.telnet);  // an ordinary host: what it sent is data
    }
  }
  if (phase_ == Phase::connected && !signals_.empty()) {
    std::vector<uint8_t> rest;
    rest.swap(signals_);
    incoming_data(rest.data(), rest.size());
  }
}

void VirtualModem::incoming_data(const uint8_t* bytes, size_t count) {
  if (count == 0) return;
  if (!telnet_decided_) {
    telnet_decided_ = true;
    if (bytes[0] == telnet::kIac) {
      telnet_.emplace();
      telnet_->start(network_out_);
    }
  }
  if (!telnet_) {
    receive_.insert(receive_.end(), bytes, bytes + count);
    return;
  }
  std::vector<uint8_t> data;
  telnet_->decode(bytes, count, data, network_out_);
  receive_.insert(receive_.end(), data.begin(), data.end());
}

void VirtualModem::start_call(TelnetMode mode) {
  if (mode == TelnetMode::automatic) mode = config_.telnet;
  phase_ = Phase::connected;
  online_ = true;
  pluses_ = 0;
  escape_at_.reset();
  telnet_.reset();
  telnet_decided_ = mode != TelnetMode::automatic;
  if (mode == TelnetMode::on) {
    telnet_.emplace();
    telnet_->start(network_out_);
  }
  commands_.clear_line();
  auto now = Clock::now();
  transmit_clock_ = now;
  last_send_ = now;
  result(HayesResult::connect);
}

void VirtualModem::answer() {
  write_all(call_fd_, signal_bytes(kAnswerSignal));
  start_call(TelnetMode::automatic);
  if (!early_.empty()) {
    std::vector<uint8_t> early;
    early.swap(early_);
    incoming_data(early.data(), early.size());
  }
}

void VirtualModem::end_call() {
  close_fd(call_fd_);
  phase_ = Phase::idle;
  online_ = false;
  resolving_.reset();
  telnet_.reset();
  telnet_decided_ = false;
  transmit_.clear();
  network_out_.clear();
  signals_.clear();
  early_.clear();
  addresses_.clear();
  pluses_ = 0;
  escape_at_.reset();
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

void VirtualModem::dtr_dropped() {
  HayesSettings& s = commands_.settings();
  if (s.dtr == 0) return;
  if (s.dtr == 1) {
    if (phase_ == Phase::connected && online_) {
      online_ = false;
      result(HayesResult::ok);
    }
    return;
  }
  bool had_call = phase_ != Phase::idle && phase_ != Phase::local_ringing;
  if (phase_ != Phase::idle) end_call();
  if (had_call) result(HayesResult::no_carrier);
  if (s.dtr == 3) s = HayesSettings{};
}

// ---------------------------------------------------------------- commands

void VirtualModem::process_commands(Clock::time_point now) {
  while (!command_in_.empty()) {
    uint8_t ch = command_in_.front();
    command_in_.pop_front();
    if (dialling()) {
      if (ch != '\n') fail_dial(HayesResult::no_carrier);
      continue;
    }
    std::string out;
    CommandOutcome outcome;
    bool act_now = commands_.feed(ch, out, outcome);
    say(out);
    if (act_now) act(outcome, now);
  }
}

void VirtualModem::act(const CommandOutcome& outcome, Clock::time_point now) {
  if (outcome.hang_up) end_call();
  if (outcome.error) return;
  switch (outcome.action) {
    case CommandOutcome::Action::none:
      break;
    case CommandOutcome::Action::answer:
      if (phase_ == Phase::local_ringing) {
        answer();
      } else {
        result(HayesResult::no_carrier);
      }
      break;
    case CommandOutcome::Action::online:
      if (phase_ == Phase::connected) {
        online_ = true;
        pluses_ = 0;
        last_send_ = now;
        result(HayesResult::connect);
      } else {
        result(HayesResult::no_carrier);
      }
      break;
    case CommandOutcome::Action::dial: {
      if (phase_ == Phase::connected) {
        result(HayesResult::error);
        break;
      }
      if (phase_ == Phase::local_ringing) end_call();  // the incoming call is dropped
      DialTarget target;
      parse_dial_string(outcome.dial, target);
      if (!target.number.empty()) {
        std::optional<std::string> entry;
        if (!config_.phonebook.empty())
          entry = Phonebook::load(config_.phonebook).lookup(target.number);
        DialTarget listed;
        if (!entry || !parse_dial_string(*entry, listed) || !listed.number.empty()) {
          result(HayesResult::no_carrier);
          break;
        }
        if (target.telnet != TelnetMode::automatic) listed.telnet = target.telnet;
        target = listed;
      }
      target_ = target;
      int wait_s = std::max(1, commands_.settings().carrier_wait_s());
      dial_deadline_ = now + seconds(wait_s);
      start_resolve();
      break;
    }
  }
}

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
  grace_deadline_ = std::min(dial_deadline_, now + milliseconds(config_.answer_grace_ms));
}

// ---------------------------------------------------------------- timers

void VirtualModem::timers(Clock::time_point now) {
  if (phase_ == Phase::awaiting_answer && now >= grace_deadline_) {
    // A host that says nothing (a raw board waiting for a key) is connected.
    start_call(target_.telnet);
  } else if ((phase_ == Phase::resolving || phase_ == Phase::connecting ||
              phase_ == Phase::remote_ringing) &&
             now >= dial_deadline_) {
    fail_dial(HayesResult::no_answer);
  }
  if (phase_ == Phase::local_ringing && now >= next_ring_) {
    ++rings_;
    HayesSettings& s = commands_.settings();
    s.s[1] = uint8_t(std::min(rings_, 255));
    auto interval = milliseconds(std::max(1, config_.ring_interval_ms));
    ring_indicator_until_ = now + std::min<milliseconds>(interval / 2, milliseconds(1000));
    result(HayesResult::ring);
    bool dtr_ok = s.dtr == 0 || (mcr_ & machine::kMcrDtr);
    if (s.rings_to_answer() > 0 && rings_ >= s.rings_to_answer() && dtr_ok) {
      answer();
    } else {
      next_ring_ = now + interval;
    }
  }
  if (escape_at_ && now >= *escape_at_) {
    escape_at_.reset();
    if (phase_ == Phase::connected && online_ && pluses_ == 3) {
      online_ = false;
      result(HayesResult::ok);
    }
    pluses_ = 0;
  }
}

// ---------------------------------------------------------------- transmit

void VirtualModem::pump_transmit(Clock::time_point now) {
  if (phase_ != Phase::connected || transmit_.empty() || network_out_.size() >= kNetworkHigh) {
    return;
  }
  size_t n = take_paced(transmit_clock_, transmit_.size(), now);
  if (n == 0) return;
  std::vector<uint8_t> bytes(transmit_.begin(), transmit_.begin() + long(n));
  transmit_.erase(transmit_.begin(), transmit_.begin() + long(n));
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
