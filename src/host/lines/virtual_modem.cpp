// The virtual modem as a serial line: opening and closing, what the program
// sends and reads, the modem control lines, and the worker that runs it.
#include "host/lines/virtual_modem.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "host/lines/virtual_modem_parts.h"

namespace korvex::host {

using namespace std::chrono;
using namespace modem_parts;

// Settings not copied here keep the defaults of the struct: calls are answered, RINGs come 2500 ms
// apart, and the answer grace time is 1000 ms.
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

// Closing first joins an earlier worker, so reopening never leaves two. The new thread starts last
// and its first step is to take mutex_, so it sees the state only once it is complete. If the
// eventfd cannot be made, running_ stays false and the line behaves as a closed one.
void VirtualModem::open(uint32_t baud, machine::LineReceiver* receiver) {
  close();
  {
    std::lock_guard<std::mutex> rl(receiver_mutex_);
    receiver_ = receiver;
    diverted_ = nullptr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  baud_ = baud == 0 ? 9600 : baud;
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    status_ = std::string("virtual modem: ") + std::strerror(errno);
    return;
  }
  status_ = "virtual modem";
  // A listener that fails only adds its reason to status_; the modem still opens and can dial out.
  if (config_.answer_calls) open_listener();
  auto now = Clock::now();
  receive_pace_.start(baud_, config_.pacing, now);
  transmit_pace_.start(baud_, config_.pacing, now);
  stopping_ = false;
  running_ = true;
  phase_ = Phase::idle;
  online_ = false;
  receiver_full_ = false;
  // Taken as the starting point, so that the worker reports only what changes after opening.
  reported_status_ = status_bits(now);
  worker_ = std::thread([this] { run(); });
}

std::string VirtualModem::listen_host() const {
  return config_.listen_address.empty() ? kDefaultListenAddress : config_.listen_address;
}

// Tries only the first address the lookup returns. On success the caller owns the descriptor,
// which is bound but not yet listening; describe() uses it just to test the port.
int VirtualModem::bound_socket(std::string& problem) const {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(config_.listen_port);
  const std::string host = listen_host();
  int gai = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (gai != 0) {
    problem = host + ": " + gai_strerror(gai);
    return -1;
  }
  int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
  int one = 1;
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0) {
    // The reason is built before ::close, which may overwrite errno.
    problem = host + " port " + port + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

void VirtualModem::open_listener() {
  std::string problem;
  int fd = bound_socket(problem);
  if (fd >= 0 && listen(fd, 4) != 0) {
    problem = listen_host() + " port " + std::to_string(config_.listen_port) + ": " +
              std::strerror(errno);
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    status_ += ", not answering: " + problem;
    return;
  }
  // A caller that poll reported may be gone by the time it is accepted; a blocking socket could
  // then hold up the worker while it has mutex_.
  set_nonblocking(fd);
  listen_fd_ = fd;
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  // Asks the system for the port, because with a configured port of 0 only the socket knows which
  // one was picked.
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
  uint16_t actual = bound.ss_family == AF_INET6
                        ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                        : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  status_ += ", answering on " + listen_host() + " port " + std::to_string(actual);
}

void VirtualModem::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) {
      close_fd(wake_fd_);
      return;
    }
    stopping_ = true;
    wake();
  }
  // Joined without mutex_, which the worker needs to get out of poll and see stopping_. For the
  // same reason close() must not be called on the worker's own thread, for instance from a
  // receiver's callback.
  worker_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  end_call();
  close_fd(listen_fd_);
  close_fd(wake_fd_);
  running_ = false;
  wake_pending_ = false;
  command_in_.clear();
  output_.clear();
  commands_.clear_line();
  dtr_drops_.clear();
  abort_dial_ = false;
  room_wanted_ = false;
  // With running_ false transmit_room() holds, so a thread still in wait_transmitter() returns
  // true at once.
  room_.notify_all();
}

// Paced at 9600 baud this gives 96 bytes, at 1200 baud the minimum of 16 rather than 12.
size_t VirtualModem::transmit_capacity() const {
  // A tenth of a second of data when paced, so that the program feels the
  // line's speed; plenty otherwise.
  return config_.pacing ? std::max<size_t>(16, baud_ / 100) : 4096;
}

// Both queues count against one limit, since the mode decides which of them a byte enters. At a
// capacity of 96, 95 waiting bytes leave room and 96 do not.
bool VirtualModem::transmit_room() const {
  return !running_ || transmit_.size() + command_in_.size() < transmit_capacity();
}

bool VirtualModem::wait_transmitter(int max_wait_us) {
  // A closed line takes every byte and drops it, so that nobody waits on it.
  std::unique_lock<std::mutex> lock(mutex_);
  if (transmit_room()) return true;
  return room_.wait_for(lock, microseconds(std::max(0, max_wait_us)),
                        [this] { return transmit_room(); });
}

// An incoming call that rings here is not dialling, so what is typed meanwhile is taken as
// commands and does not abandon anything.
bool VirtualModem::dialling() const {
  return phase_ == Phase::resolving || phase_ == Phase::connecting ||
         phase_ == Phase::awaiting_answer || phase_ == Phase::remote_ringing;
}

// Called with mutex_ held. A byte goes to the far side, abandons a dial, or becomes command input.
void VirtualModem::accept_byte(uint8_t byte, Clock::time_point now) {
  // After a DTR drop that has not been carried out yet the modem is, for
  // what comes next, already in command mode.
  bool dropping = !dtr_drops_.empty() && commands_.settings().dtr != 0;
  if (phase_ == Phase::connected && online_ && !dropping) {
    escape_.sent(byte, now, commands_.settings());
    transmit_.push_back(byte);
  } else if (dialling() && !dropping) {
    // The byte itself is swallowed. Only a flag is set here; step() ends the dial on the worker's
    // thread.
    if (byte != '\n') abort_dial_ = true;
  } else {
    command_in_.push_back(byte);
  }
}

void VirtualModem::send(uint8_t byte) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A program that sends without asking wait_transmitter loses bytes rather
  // than filling memory.
  if (!running_ || transmit_.size() + command_in_.size() >= kNetworkHigh) return;
  accept_byte(byte, Clock::now());
  wake();
}

// With a capacity of 96 and 90 bytes queued in a call, an offer of 10 takes 6 and sets
// room_wanted_ for the other 4. A closed line claims all of them, so the caller does not wait for
// room.
size_t VirtualModem::offer(const uint8_t* bytes, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_) return count;
  auto now = Clock::now();
  size_t taken = 0;
  while (taken < count && transmit_room()) accept_byte(bytes[taken++], now);
  if (taken < count) room_wanted_ = true;
  if (taken > 0) wake();
  return taken;
}

void VirtualModem::set_room_callback(std::function<void()> on_room) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_room_ = std::move(on_room);
}

void VirtualModem::notify_room() {
  if (!transmit_room()) return;
  room_.notify_all();
  if (room_wanted_) {
    // Cleared before the call, so each short offer() leads to one callback at most.
    room_wanted_ = false;
    if (on_room_) on_room_();
  }
}

uint8_t VirtualModem::modem_control() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mcr_;
}

void VirtualModem::set_modem_control(uint8_t mcr) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool dropped = (mcr_ & machine::kMcrDtr) && !(mcr & machine::kMcrDtr);
  bool raised = !(mcr_ & machine::kMcrDtr) && (mcr & machine::kMcrDtr);
  mcr_ = mcr;
  // The position is absolute: with 40 bytes already taken and 5 waiting, the drop is noted at 45
  // and stays right while the queue empties.
  if (dropped && running_) dtr_drops_.push_back(commands_taken_ + command_in_.size());
  if ((dropped || raised) && running_) wake();
}

// RI goes low by the passing of time alone, so the result depends on now, and poll_timeout_ms()
// has to wake the worker when the indicator ends.
uint8_t VirtualModem::status_bits(Clock::time_point now) const {
  uint8_t msr = machine::kMsrCts | machine::kMsrDsr;
  if (commands_.settings().carrier == 0 || (running_ && phase_ == Phase::connected)) {
    msr |= machine::kMsrDcd;
  }
  if (phase_ == Phase::local_ringing && now < ring_indicator_until_) msr |= machine::kMsrRing;
  return msr;
}

uint8_t VirtualModem::modem_status() {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_bits(Clock::now());
}

void VirtualModem::set_break(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the start of a break is sent, and only on a telnet link; a raw link ignores it.
  if (on && phase_ == Phase::connected && telnet_) {
    TelnetCodec::encode_break(network_out_);
    wake();
  }
}

void VirtualModem::receiver_ready() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++ready_calls_;
  wake();
}

void VirtualModem::divert(machine::LineReceiver* receiver) {
  {
    std::lock_guard<std::mutex> rl(receiver_mutex_);
    // Null hands the output back to the receiver given to open(). As delivery holds
    // receiver_mutex_ throughout, the previous receiver is not in the middle of a receive() once
    // this returns.
    diverted_ = receiver;
  }
  // The new receiver has not been asked for room yet.
  std::lock_guard<std::mutex> lock(mutex_);
  receiver_full_ = false;
  wake();
}

std::string VirtualModem::describe() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_ || !config_.answer_calls) return status_;
  // Closed: whether it could answer once it opens. A port taken by another
  // program is told now, not only when nobody can call.
  if (config_.listen_port == 0)
    return "virtual modem, answers on " + listen_host() + " (any free port)";
  std::string problem;
  const int fd = bound_socket(problem);
  if (fd < 0) return "virtual modem, not answering: " + problem;
  ::close(fd);
  return "virtual modem, answers on " + listen_host() + " port " +
         std::to_string(config_.listen_port);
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

// Needs mutex_. Many sends between two rounds of the worker cost one write, because wake_pending_
// stays set until run() drains the eventfd.
void VirtualModem::wake() {
  if (wake_pending_ || wake_fd_ < 0) return;
  wake_pending_ = true;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

// ---------------------------------------------------------------- worker

void VirtualModem::run() {
  // The worker holds mutex_ except while it sleeps in poll and while it calls a receiver.
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    auto now = Clock::now();
    pollfd fds[4];
    int count = 0;
    fds[count++] = {wake_fd_, POLLIN, 0};
    int listen_index = -1, call_index = -1, lookup_index = -1;
    if (listen_fd_ >= 0) {
      listen_index = count;
      fds[count++] = {listen_fd_, POLLIN, 0};
    }
    if (call_fd_ >= 0) {
      call_index = count;
      fds[count++] = {call_fd_, call_events(), 0};
    }
    if (resolving_) {
      lookup_index = count;
      fds[count++] = {resolution_fd(), POLLIN, 0};
    }
    int timeout = poll_timeout_ms(now);
    lock.unlock();
    int ready = ::poll(fds, nfds_t(count), timeout);
    lock.lock();
    if (stopping_) break;
    now = Clock::now();
    if (ready > 0) {
      if (fds[0].revents) {
        uint64_t drained;
        [[maybe_unused]] ssize_t n = ::read(wake_fd_, &drained, sizeof drained);
        wake_pending_ = false;
      }
      if (listen_index >= 0 && fds[listen_index].revents && listen_fd_ >= 0) accept_call(now);
      // The events belong to the descriptor that was polled; if the call has changed since, they
      // say nothing about the present one.
      if (call_index >= 0 && fds[call_index].revents && call_fd_ == fds[call_index].fd) {
        call_io(fds[call_index].revents, now);
      }
      if (lookup_index >= 0 && fds[lookup_index].revents && resolving_) finish_resolve();
    }
    // Runs after a timeout too, since deadlines are acted on here and not through descriptors.
    step(Clock::now());
    deliver_output(lock, Clock::now());
    report_status(lock, Clock::now());
  }
}

void VirtualModem::step(Clock::time_point now) {
  if (abort_dial_) {
    abort_dial_ = false;
    if (dialling()) fail_dial(HayesResult::no_carrier);
  }
  // DTR drops come before the unlimited command pass, which would otherwise run commands typed
  // after a drop ahead of it.
  take_dtr_drops(now);
  process_commands(now, std::numeric_limits<uint64_t>::max());
  call_timers(now);
  if (escape_.fires(now) && phase_ == Phase::connected && online_) {
    online_ = false;
    result(HayesResult::ok);
  }
  pump_transmit(now);
  flush_network();
  // Last, so that room made earlier in this pass is announced before the worker sleeps again.
  notify_room();
}

// Returns the time to the earliest deadline, or -1 to sleep until a descriptor is ready. A
// deadline nobody can act on yet must be left out, or a past one would give 0 each time and keep
// the worker spinning.
int VirtualModem::poll_timeout_ms(Clock::time_point now) const {
  std::optional<Clock::time_point> due;
  auto consider = [&due](Clock::time_point t) {
    if (!due || t < *due) due = t;
  };
  bool receiver_waits = receiver_full_ && ready_calls_ == ready_seen_;
  if (!output_.empty() && !receiver_waits) consider(receive_pace_.next_due());
  if (!transmit_.empty() && telnet_decided_ && phase_ == Phase::connected &&
      network_out_.size() < kNetworkHigh) {
    consider(transmit_pace_.next_due());
  }
  if (!command_in_.empty() && output_.replies() < kReplyHigh) consider(now);
  if (dialling()) consider(dial_deadline_);
  if (phase_ == Phase::awaiting_answer) consider(grace_deadline_);
  if (phase_ == Phase::connected && !telnet_decided_) consider(decide_by_);
  if (phase_ == Phase::local_ringing) {
    consider(next_ring_);
    if (ring_indicator_until_ > now) consider(ring_indicator_until_);
  }
  if (escape_.due()) consider(*escape_.due());
  if (!due) return -1;
  if (*due <= now) return 0;
  // Rounded up: 1.2 ms left becomes 2 ms. Rounding down would wake the worker too early, and then
  // repeatedly with a timeout of 0.
  auto ms = duration_cast<milliseconds>(*due - now + microseconds(999)).count();
  // A deadline beyond a minute costs just one extra round.
  return int(std::min<long long>(ms, 60'000));
}

// Bytes stay in output_ until the receiver has taken them: of 50 peeked with room for 20, 20 are
// dropped from the queue and 30 wait for the next round.
void VirtualModem::deliver_output(std::unique_lock<std::mutex>& lock, Clock::time_point now) {
  if (output_.empty()) return;
  if (receiver_full_ && ready_calls_ == ready_seen_) return;
  receiver_full_ = false;
  size_t allowed = std::min({output_.size(), receive_pace_.allowance(now), kDeliverChunk});
  if (allowed == 0) return;
  std::vector<uint8_t> bytes;
  output_.peek(allowed, bytes);
  // Noted before unlocking, so that a receiver_ready() during delivery is not missed. If the count
  // goes from 7 to 8 meanwhile, ready_seen_ becomes 7, the two differ, and delivery is tried
  // again.
  uint64_t ready_before = ready_calls_;
  lock.unlock();
  size_t taken = 0;
  bool full = false;
  {
    // mutex_ is free here, so the receiver may call send() or modem_status(). It must not call
    // divert(), which needs the receiver_mutex_ held here.
    std::lock_guard<std::mutex> rl(receiver_mutex_);
    machine::LineReceiver* to = diverted_ ? diverted_ : receiver_;
    if (to == nullptr) {
      taken = bytes.size();  // nobody listens: the bytes are gone as on a wire
    } else {
      size_t room = to->room();
      taken = std::min(room, bytes.size());
      full = room == 0;
      if (taken > 0) to->receive(bytes.data(), taken);
    }
  }
  lock.lock();
  output_.drop(taken);
  receive_pace_.take(taken, now);
  if (full) {
    receiver_full_ = true;
    ready_seen_ = ready_before;
  }
}

void VirtualModem::report_status(std::unique_lock<std::mutex>& lock, Clock::time_point now) {
  uint8_t status = status_bits(now);
  if (status == reported_status_) return;
  reported_status_ = status;
  // Released because a receiver told of a change may well ask for modem_status(), which takes
  // mutex_.
  lock.unlock();
  {
    // A program using the line hears of a hang-up as the terminal does.
    std::lock_guard<std::mutex> rl(receiver_mutex_);
    if (receiver_) receiver_->status_changed();
    // The comparison keeps a receiver that fills both places from being told twice.
    if (diverted_ && diverted_ != receiver_) diverted_->status_changed();
  }
  lock.lock();
}

}  // namespace korvex::host
