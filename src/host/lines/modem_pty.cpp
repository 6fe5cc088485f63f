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
  if (watch_ < 0 || wake_fd_ < 0 || inotify_add_watch(watch_, name, IN_OPEN) < 0) {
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

void ModemPty::read_slave_output() {
  uint8_t buffer[kBufferSize];
  while (in_.size() < kBufferSize) {
    ssize_t n = ::read(master_, buffer, kBufferSize - in_.size());
    if (n > 0) {
      in_.insert(in_.end(), buffer, buffer + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // While closing: a new program already holds the slave; what the last
      // one wrote has been read.
      if (holder_ == Holder::closing) drained_ = true;
      return;
    }
    // EIO: the last program let go and everything it wrote has been read.
    if (holder_ == Holder::held) set_holder(Holder::closing);
    drained_ = true;
    return;
  }
}

void ModemPty::hand_to_modem() {
  if (in_.empty()) return;
  size_t taken = modem_.offer(in_.data(), in_.size());
  in_.erase(in_.begin(), in_.begin() + long(taken));
}

void ModemPty::read_events() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    ssize_t n = ::read(watch_, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // After an overflow the lost events may have held an open.
      if (event->mask & (IN_OPEN | IN_Q_OVERFLOW)) opened_ = true;
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  }
}

void ModemPty::set_holder(Holder holder) {
  holder_ = holder;
  if (holder == Holder::held) {
    opened_ = false;
    drained_ = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = true;
    }
    modem_.set_modem_control(machine::kMcrDtr | machine::kMcrRts);
    return;
  }
  bool notify = false;
  {
    // Nobody reads what the modem sends now.
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    out_.clear();
    notify = modem_waits_;
    modem_waits_ = false;
  }
  if (notify) modem_.receiver_ready();
  if (holder == Holder::none) modem_.set_modem_control(0);
}

void ModemPty::run() {
  for (;;) {
    pollfd fds[3] = {{wake_fd_, POLLIN, 0}, {watch_, POLLIN, 0}, {master_, 0, 0}};
    nfds_t count = 2;
    if (holder_ == Holder::held) {
      // A hang-up is reported whatever is asked for.
      if (in_.size() < kBufferSize) fds[2].events |= POLLIN;
      std::lock_guard<std::mutex> lock(mutex_);
      if (!out_.empty()) fds[2].events |= POLLOUT;
      count = 3;
    }
    if (::poll(fds, count, -1) < 0 && errno != EINTR) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
    }
    if (fds[0].revents) {
      uint64_t drained;
      [[maybe_unused]] ssize_t n = ::read(wake_fd_, &drained, sizeof drained);
    }
    if (fds[1].revents) read_events();
    if (count == 3) {
      short revents = fds[2].revents;
      if (revents & POLLOUT) write_slave_input();
      if (revents & POLLIN) read_slave_output();
      if ((revents & (POLLHUP | POLLERR)) && holder_ == Holder::held) {
        set_holder(Holder::closing);
        read_slave_output();
      }
    }
    for (;;) {
      if (holder_ == Holder::none && opened_) set_holder(Holder::held);
      if (holder_ == Holder::closing && !drained_) read_slave_output();
      hand_to_modem();
      // DTR drops once the modem has everything the program wrote.
      if (holder_ != Holder::closing || !drained_ || !in_.empty()) break;
      set_holder(Holder::none);
      if (!opened_) break;
    }
  }
}

}  // namespace korvex::host
