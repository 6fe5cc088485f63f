#include "host/lines/fd_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace korvex::host {

std::string error_text(int error) {
  char buffer[128];
  // The GNU strerror_r returns the text; it may or may not use the buffer.
  return strerror_r(error, buffer, sizeof buffer);
}

FdLine::FdLine() = default;

FdLine::~FdLine() {
  // A backend closes the line in its own destructor, while its hooks still
  // exist; this only catches what is left.
  if (reader_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake();
    reader_.join();
  }
  if (fd_ >= 0) ::close(fd_);
  for (int& fd : wake_)
    if (fd >= 0) ::close(fd);
}

void FdLine::open(uint32_t baud, machine::LineReceiver* receiver) {
  close();
  {
    std::lock_guard lock(receiver_mutex_);
    receiver_ = receiver;
    diverted_ = nullptr;
  }
  std::lock_guard lock(mutex_);
  baud_ = baud;
  stopping_ = false;
  queue_head_ = queue_size_ = 0;
  if (wake_[0] < 0 && pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_[0] = wake_[1] = -1;
    status_ = "no pipe for the line: " + error_text(errno);
    return;
  }
  start(baud);
  running_ = true;
  reader_ = std::thread([this] { run(); });
}

void FdLine::close() {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    stopping_ = true;
  }
  wake();
  if (reader_.joinable()) reader_.join();
  std::lock_guard lock(mutex_);
  detach();
  stop();
  running_ = false;
  {
    std::lock_guard receiver_lock(receiver_mutex_);
    receiver_ = diverted_ = nullptr;
  }
}

void FdLine::attach(int fd, bool socket) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  socket_ = socket;
  connected_ = true;
  parked_ = false;
  queue_head_ = queue_size_ = 0;
  send_room_.notify_all();
  wake();
}

void FdLine::detach() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connected_ = false;
  parked_ = false;
  queue_head_ = queue_size_ = 0;
  send_room_.notify_all();
}

void FdLine::set_parked(bool parked) {
  parked_ = parked;
  if (parked) {
    // Nobody reads what would be queued now.
    queue_head_ = queue_size_ = 0;
    send_room_.notify_all();
  }
  wake();
}

void FdLine::on_data_end(int error) {
  detach();
  status_ += error ? ": " + error_text(error) : ": closed";
}

bool FdLine::wait_transmitter(int max_wait_us) {
  std::unique_lock lock(mutex_);
  auto room = [this] { return !connected_ || parked_ || fd_ < 0 || queue_size_ < kSendQueue; };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(max_wait_us);
  for (;;) {
    if (room()) return true;
    // The queue is also drained from here, so that sending goes on while
    // the reader thread is held up by a slow receiver.
    flush_queue();
    if (room()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    send_room_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                  deadline - now, std::chrono::milliseconds(5)));
  }
}

bool FdLine::write_now(const uint8_t* bytes, size_t count, size_t& written) {
  written = 0;
  while (written < count) {
    ssize_t n = socket_ ? ::send(fd_, bytes + written, count - written, MSG_NOSIGNAL | MSG_DONTWAIT)
                        : ::write(fd_, bytes + written, count - written);
    if (n > 0) {
      written += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN: the rest waits; any other error shows up on the reader side.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

void FdLine::send(uint8_t byte) {
  std::lock_guard lock(mutex_);
  // A transmitter with nothing on the other end still sends: into the void.
  if (!connected_ || parked_ || fd_ < 0) return;
  if (queue_size_ == 0) {
    size_t written = 0;
    if (!write_now(&byte, 1, written)) return;
    if (written == 1) return;
  }
  if (queue_size_ >= kSendQueue) return;  // the caller did not wait; the byte is lost
  queue_[(queue_head_ + queue_size_) % kSendQueue] = byte;
  if (++queue_size_ == 1) wake();
}

size_t FdLine::send_block(const uint8_t* bytes, size_t count) {
  std::lock_guard lock(mutex_);
  if (!connected_ || parked_ || fd_ < 0) return count;
  size_t written = 0;
  // Straight to the descriptor in one write while nothing waits before it:
  // byte by byte, a socket with TCP_NODELAY sends a segment for each.
  if (queue_size_ == 0 && !write_now(bytes, count, written)) return count;
  size_t taken = written;
  const bool was_empty = queue_size_ == 0;
  while (taken < count && queue_size_ < kSendQueue) {
    queue_[(queue_head_ + queue_size_) % kSendQueue] = bytes[taken++];
    ++queue_size_;
  }
  if (was_empty && queue_size_ > 0) wake();
  return taken;
}

uint8_t FdLine::modem_control() {
  std::lock_guard lock(mutex_);
  return mcr_;
}

void FdLine::set_modem_control(uint8_t mcr) {
  std::lock_guard lock(mutex_);
  uint8_t old = mcr_;
  mcr_ = mcr;
  apply_modem_control(old, mcr);
}

uint8_t FdLine::modem_status() {
  std::lock_guard lock(mutex_);
  return connected_ && !parked_ ? machine::kMsrCts | machine::kMsrDsr | machine::kMsrDcd : 0;
}

void FdLine::set_break(bool) {}

void FdLine::receiver_ready() {
  wake();
}

void FdLine::divert(machine::LineReceiver* receiver) {
  {
    std::lock_guard lock(receiver_mutex_);
    diverted_ = receiver;
  }
  // The new receiver's room decides from now on.
  wake();
}

std::string FdLine::describe() {
  std::lock_guard lock(mutex_);
  return status_;
}

void FdLine::wake() {
  if (wake_[1] < 0) return;
  const uint8_t one = 1;
  // A full pipe already wakes the reader.
  [[maybe_unused]] ssize_t n = ::write(wake_[1], &one, 1);
}

void FdLine::notify_status() {
  status_event_.store(true);
  wake();
}

machine::LineReceiver* FdLine::current_receiver() {
  return diverted_ ? diverted_ : receiver_;
}

size_t FdLine::receiver_room() {
  std::lock_guard lock(receiver_mutex_);
  machine::LineReceiver* to = current_receiver();
  // Without a receiver the bytes are read and go nowhere.
  return to ? to->room() : machine::LineReceiver::kUnlimitedRoom;
}

void FdLine::read_ready(bool hung_up) {
  uint8_t buffer[4096];
  int fd;
  {
    std::lock_guard lock(mutex_);
    fd = fd_;
  }
  if (fd < 0) return;
  ssize_t n;
  int error = 0;
  {
    // Asking, reading and handing over under one lock, so that the bytes
    // go to the receiver whose room was asked, however divert() runs.
    std::lock_guard lock(receiver_mutex_);
    machine::LineReceiver* to = current_receiver();
    const size_t want = std::min(sizeof buffer, to ? to->room() : sizeof buffer);
    // No room: the bytes stay in the kernel until receiver_ready().
    if (want == 0) return;
    // Only the reader closes or replaces the descriptor outside of close(),
    // and close() waits for the reader, so fd stays valid here.
    n = ::read(fd, buffer, want);
    if (n > 0) {
      if (to) to->receive(buffer, size_t(n));
      return;
    }
    if (n < 0) error = errno;
  }
  if (n < 0 && error == EINTR) return;
  const bool nothing_yet = n < 0 && (error == EAGAIN || error == EWOULDBLOCK);
  if (nothing_yet && !hung_up) return;
  std::lock_guard lock(mutex_);
  if (fd_ == fd) on_data_end(nothing_yet ? 0 : error);
}

void FdLine::write_ready() {
  std::lock_guard lock(mutex_);
  flush_queue();
}

void FdLine::flush_queue() {
  while (queue_size_ > 0 && fd_ >= 0) {
    size_t run = std::min(queue_size_, kSendQueue - queue_head_);
    size_t written = 0;
    bool ok = write_now(queue_ + queue_head_, run, written);
    queue_head_ = (queue_head_ + written) % kSendQueue;
    queue_size_ -= written;
    if (written > 0) send_room_.notify_all();
    if (!ok) {
      // The descriptor failed for writing; what is queued cannot go.
      queue_head_ = queue_size_ = 0;
      send_room_.notify_all();
      break;
    }
    if (written < run) break;
  }
}

void FdLine::report_status(uint8_t& reported) {
  const uint8_t now = modem_status();
  const bool event = status_event_.exchange(false);
  if (now == reported && !event) return;
  reported = now;
  std::lock_guard lock(receiver_mutex_);
  if (receiver_) receiver_->status_changed();
  if (diverted_ && diverted_ != receiver_) diverted_->status_changed();
}

void FdLine::run() {
  uint8_t reported = 0;
  for (;;) {
    report_status(reported);
    // Asked before the lock is taken: a receiver may take its own locks.
    const bool reading = receiver_room() > 0;
    pollfd fds[3];
    nfds_t count = 0;
    int timeout = -1;
    int data_slot = -1, watch_slot = -1;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      fds[count++] = {wake_[0], POLLIN, 0};
      // Without room and with nothing to send the descriptor is not waited
      // on at all: a hang-up would be reported at every poll, and it is
      // taken in turn once the bytes before it are read.
      const short events = short((reading ? POLLIN : 0) | (queue_size_ > 0 ? POLLOUT : 0));
      if (fd_ >= 0 && !parked_ && events != 0) {
        data_slot = int(count);
        fds[count++] = {fd_, events, 0};
      }
      if (fd_ >= 0 && parked_) timeout = parked_poll_ms();
      if (int w = watch_fd(); w >= 0) {
        watch_slot = int(count);
        fds[count++] = {w, POLLIN, 0};
      }
    }
    int ready = ::poll(fds, count, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) {
      uint8_t drain[64];
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    if (ready == 0) {
      std::lock_guard lock(mutex_);
      if (parked_ && !stopping_) on_parked_tick();
      continue;
    }
    if (data_slot >= 0) {
      const short events = fds[data_slot].revents;
      const bool hung_up = events & (POLLHUP | POLLERR | POLLNVAL);
      if (events & POLLOUT) write_ready();
      if (reading && (events & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
        read_ready(hung_up);
      } else if (hung_up) {
        // Waiting only to send, and the far end is gone: nobody takes what
        // is queued, and the descriptor is left alone until there is room.
        std::lock_guard lock(mutex_);
        queue_head_ = queue_size_ = 0;
        send_room_.notify_all();
      }
    }
    if (watch_slot >= 0 && fds[watch_slot].revents) {
      std::lock_guard lock(mutex_);
      if (!stopping_) on_watch_ready();
    }
  }
}

}  // namespace korvex::host
