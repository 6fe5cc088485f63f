/*
 * Both relays queue incoming bytes under their mutex and push out, in order, as many as the far
 * side takes now; the rest waits for the next call. One sends to a child's socket without
 * blocking, the other hands on to a second receiver within its room(). While held, they still
 * accept bytes but pass none on.
 */
#include "host/child_relays.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace korvex::host {

void ChildFeed::receive(const uint8_t* bytes, size_t count) {
  std::lock_guard lock(mutex_);
  // A line that did not ask room() still loses nothing here; it only makes
  // the buffer longer.
  const bool was_empty = pending_.empty();
  pending_.append(reinterpret_cast<const char*>(bytes), count);
  send_some();
  // Wakes the loop only when the queue goes from empty to non-empty, not for every delivery on top
  // of a backlog.
  if (was_empty && !pending_.empty()) wake();
}

void ChildFeed::status_changed() {
  wake();
}

void ChildFeed::wake() {
  if (wake_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
}

size_t ChildFeed::room() {
  std::lock_guard lock(mutex_);
  // receive() may overfill the queue, so the size is tested first: 5000 pending bytes give 0, not
  // a wrapped-round difference.
  const size_t free = held_ || pending_.size() >= kBuffer ? 0 : kBuffer - pending_.size();
  if (free == 0) told_full_ = true;
  return free;
}

void ChildFeed::start(std::string first) {
  std::lock_guard lock(mutex_);
  // Bytes that came during the hold go behind `first`.
  pending_ = std::move(first) + pending_;
  held_ = false;
  send_some();
}

bool ChildFeed::flush() {
  std::lock_guard lock(mutex_);
  send_some();
  // Reports true once per refusal: the flag is cleared until room() answers 0 again.
  if (!told_full_ || held_ || pending_.size() >= kBuffer) return false;
  told_full_ = false;
  return true;
}

bool ChildFeed::waiting() {
  std::lock_guard lock(mutex_);
  return !held_ && !pending_.empty();
}

std::string ChildFeed::take_rest() {
  std::lock_guard lock(mutex_);
  held_ = true;
  return std::move(pending_);
}

void ChildFeed::send_some() {
  size_t sent = 0;
  while (!held_ && sent < pending_.size()) {
    // The mutex is held here, so the send must not block; a closed peer gives an error instead of
    // SIGPIPE.
    ssize_t n = ::send(to_child_, pending_.data() + sent, pending_.size() - sent,
                       MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // EAGAIN: the child is not reading yet. Anything else cannot happen
      // while the child's end is kept open; the bytes stay for take_rest().
      break;
    }
  }
  pending_.erase(0, sent);
}

void Leftovers::receive(const uint8_t* bytes, size_t count) {
  std::lock_guard lock(mutex_);
  pending_.append(reinterpret_cast<const char*>(bytes), count);
  pass_on();
}

size_t Leftovers::room() {
  std::lock_guard lock(mutex_);
  if (held_) return 0;
  // Older bytes move first; new ones are invited only once none are left.
  pass_on();
  return pending_.empty() ? to_.room() : 0;
}

void Leftovers::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void Leftovers::give(std::string bytes) {
  std::lock_guard lock(mutex_);
  pending_ += bytes;
  // Nothing is sent here; the next room() or receive() moves the bytes on.
  held_ = false;
}

std::string Leftovers::take() {
  std::lock_guard lock(mutex_);
  return std::move(pending_);
}

void Leftovers::pass_on() {
  size_t passed = 0;
  while (!held_ && passed < pending_.size()) {
    // Asks again after each piece: with 250 bytes pending and room for 100, it passes 100, then
    // continues only if more room is offered.
    const size_t room = std::min(to_.room(), pending_.size() - passed);
    if (room == 0) break;
    to_.receive(reinterpret_cast<const uint8_t*>(pending_.data() + passed), room);
    passed += room;
  }
  pending_.erase(0, passed);
}

}  // namespace korvex::host
