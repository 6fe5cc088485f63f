#include "host/lines/modem_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvex::host {

namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// How long after the events counted down to no holder a new open is still
// taken for the next program (rather than a second one beside a program that
// holds the slave twice).
constexpr auto kReopenWindow = std::chrono::milliseconds(200);

}  // namespace

ModemPty::ModemPty(VirtualModem& modem) : modem_(modem) {}

ModemPty::~ModemPty() {
  stop();
}

bool ModemPty::start() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, name, sizeof name) != 0) {
    error_ = std::string("no pseudo-terminal: ") + std::strerror(errno);
    close_fd(master_);
    return false;
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Raw (set through the master, it is the slave's setting): the program
  // sees every byte as the modem sent it, and its own bytes are not echoed
  // back into the modem.
  termios tio{};
  if (tcgetattr(master_, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(master_, TCSANOW, &tio);
  }
  slave_ = name;
  // A master whose slave was never opened does not report the last close;
  // opening and closing the slave once puts it in the state where it does.
  if (int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC); slave >= 0) ::close(slave);
  watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (watch_ < 0 || wake_fd_ < 0 || inotify_add_watch(watch_, name, IN_OPEN | IN_CLOSE) < 0) {
    error_ = slave_ + ": cannot watch for programs opening it: " + std::strerror(errno);
    close_fd(watch_);
    close_fd(wake_fd_);
    close_fd(master_);
    return false;
  }
  modem_.set_room_callback([this] { wake(); });
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void ModemPty::stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake();
    thread_.join();
  }
  modem_.set_room_callback(nullptr);
  close_fd(watch_);
  close_fd(wake_fd_);
  close_fd(master_);
}

void ModemPty::wake() {
  if (wake_fd_ < 0) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

// ---------------------------------------------------------------- modem to program

size_t ModemPty::room() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!held_) return kUnlimitedRoom;  // dropped: nobody is there to read it
  size_t room = kBufferSize - std::min(kBufferSize, out_.size());
  if (room == 0) modem_waits_ = true;
  return room;
}

void ModemPty::receive(const uint8_t* bytes, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!held_) return;
  size_t written = 0;
  if (out_.empty()) {
    // Straight to the slave as far as it takes it.
    while (written < count) {
      ssize_t n = ::write(master_, bytes + written, count - written);
      if (n > 0) {
        written += size_t(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
  }
  size_t rest = std::min(count - written, kBufferSize - std::min(kBufferSize, out_.size()));
  if (rest == 0) return;
  bool was_empty = out_.empty();
  out_.insert(out_.end(), bytes + written, bytes + written + rest);
  if (was_empty) wake();  // to wait for the slave to take more
}

void ModemPty::write_slave_input() {
  bool notify = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!out_.empty()) {
      ssize_t n = ::write(master_, out_.data(), out_.size());
      if (n > 0) {
        out_.erase(out_.begin(), out_.begin() + n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0 && errno != EAGAIN) out_.clear();  // the slave is gone
        break;
      }
    }
    if (modem_waits_ && out_.size() < kBufferSize) {
      modem_waits_ = false;
      notify = true;
    }
  }
  if (notify) modem_.receiver_ready();
}

void ModemPty::set_held(bool held) {
  bool notify = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = held;
    if (!held) {
      // Nobody reads what the modem sends now.
      out_.clear();
      notify = modem_waits_;
      modem_waits_ = false;
    }
  }
  if (notify) modem_.receiver_ready();
}

// ---------------------------------------------------------------- program to modem

bool ModemPty::read_slave_output(bool all) {
  // While the buffer is full the rest waits in the kernel; but what a
  // program wrote before it let go is all taken (the kernel's buffer is
  // bounded), so that it is not taken for the next program's.
  uint8_t buffer[kBufferSize];
  while (all || in_.size() < kBufferSize) {
    size_t want = all ? kBufferSize : kBufferSize - in_.size();
    ssize_t n = ::read(master_, buffer, want);
    if (n > 0) {
      in_.insert(in_.end(), buffer, buffer + n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // EAGAIN: nothing more now; EIO: nobody holds the slave and all was read.
      return n < 0 && errno == EIO;
    }
  }
  return false;
}

void ModemPty::mark(size_t at, bool dtr) {
  auto place = std::upper_bound(marks_.begin(), marks_.end(), at,
                                [](size_t a, const Mark& m) { return a < m.at; });
  marks_.insert(place, Mark{at, dtr});
}

void ModemPty::hand_to_modem(size_t drop_before) {
  for (;;) {
    size_t limit = marks_.empty() ? in_.size() : marks_.front().at;
    size_t gone = limit > 0 ? modem_.offer(in_.data(), limit) : 0;
    // What a program that let go wrote and the modem cannot take now is not
    // kept for later: the modem would work through it long after.
    if (gone < limit && drop_before > gone) gone = std::min(limit, drop_before);
    in_.erase(in_.begin(), in_.begin() + long(gone));
    for (Mark& m : marks_) m.at -= gone;
    boundary_ -= std::min(boundary_, gone);
    drop_before -= std::min(drop_before, gone);
    if (gone < limit || marks_.empty()) return;
    // Everything before the change is with the modem: now the change.
    bool dtr = marks_.front().dtr;
    marks_.pop_front();
    modem_.set_modem_control(dtr ? machine::kMcrDtr | machine::kMcrRts : 0);
  }
}

// ---------------------------------------------------------------- who holds the slave

bool ModemPty::slave_closed_now() const {
  pollfd p{master_, 0, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

void ModemPty::opened() {
  if (zero_pending_) {
    // The last program let go and the next one opened at once: all it
    // wrote comes after boundary_.
    zero_pending_ = false;
    mark(boundary_, false);
    mark(boundary_, true);
    opens_ = 1;
    hand_to_modem(boundary_);
    return;
  }
  ++opens_;
  if (!holding_) {
    holding_ = true;
    set_held(true);
    mark(in_.size(), true);
  }
}

void ModemPty::closed(bool open_follows) {
  if (!holding_) return;
  if (opens_ > 0) --opens_;
  if (opens_ > 0) return;
  // Perhaps the last holder: what it wrote before letting go is all there
  // now - unless the next program has opened the slave already (its open is
  // among the events) and written at once. The master tells: reading to the
  // end gives EIO while nobody holds the slave. If somebody does, the bytes
  // not read by now cannot be split between the two programs; they count as
  // the next one's. (A program that has held the line for a while had its
  // bytes read as they came; the next one's first line is what is new.)
  zero_pending_ = true;
  zero_until_ = Clock::now() + kReopenWindow;
  size_t before = in_.size();
  bool nobody_holds = read_slave_output(true);
  boundary_ = open_follows && !nobody_holds ? before : in_.size();
  if (!open_follows && slave_closed_now()) last_close();
}

void ModemPty::last_close() {
  read_slave_output(true);
  mark(in_.size(), false);
  hand_to_modem(in_.size());
  holding_ = false;
  opens_ = 0;
  zero_pending_ = false;
  set_held(false);
}

void ModemPty::read_events() {
  // All that is queued, so that a close is known to be followed by an open.
  std::vector<uint32_t> events;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    ssize_t n = ::read(watch_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      events.push_back(event->mask);
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  }
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i] & IN_Q_OVERFLOW) {
      // Events were lost: what the slave's state says now counts.
      zero_pending_ = false;
      if (slave_closed_now()) {
        if (holding_) last_close();
      } else if (!holding_) {
        opened();
      }
      continue;
    }
    if (events[i] & IN_OPEN) opened();
    if (events[i] & IN_CLOSE) {
      bool open_follows = std::any_of(events.begin() + long(i) + 1, events.end(),
                                      [](uint32_t e) { return (e & IN_OPEN) != 0; });
      closed(open_follows);
    }
  }
}

void ModemPty::run() {
  for (;;) {
    pollfd fds[3] = {{wake_fd_, POLLIN, 0}, {watch_, POLLIN, 0}, {master_, 0, 0}};
    nfds_t count = 2;
    if (holding_) {
      // A hang-up is reported whatever is asked for.
      if (in_.size() < kBufferSize) fds[2].events |= POLLIN;
      std::lock_guard<std::mutex> lock(mutex_);
      if (!out_.empty()) fds[2].events |= POLLOUT;
      count = 3;
    }
    int timeout = -1;
    if (zero_pending_) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(zero_until_ - Clock::now());
      timeout = int(std::max<int64_t>(0, left.count() + 1));
    }
    if (::poll(fds, count, timeout) < 0 && errno != EINTR) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
    }
    if (fds[0].revents) {
      uint64_t drained;
      [[maybe_unused]] ssize_t n = ::read(wake_fd_, &drained, sizeof drained);
    }
    // The events first: an open or close is queued before what the program
    // writes after it, and before the hang-up shows.
    if (fds[1].revents) read_events();
    short revents = count == 3 ? fds[2].revents : 0;
    if (revents & POLLOUT) write_slave_input();
    if ((revents & POLLIN) && holding_) read_slave_output(false);
    if ((revents & (POLLHUP | POLLERR)) && holding_ && slave_closed_now()) last_close();
    if (zero_pending_ && Clock::now() >= zero_until_) {
      // No open came: another descriptor still holds the slave.
      zero_pending_ = false;
      if (slave_closed_now()) last_close();
    }
    hand_to_modem();
  }
}

}  // namespace korvex::host
