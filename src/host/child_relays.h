// The two receivers a line has while a child program uses it, and after.
//
// ChildFeed takes the line's bytes for the child's standard input. It holds
// at most kBuffer of them that the child's socket did not take at once;
// room() says how much more, so that a child that does not read holds the
// line back instead of losing bytes. The child's loop sends the rest on when
// the socket takes more (flush()); when bytes are left over the feed wakes
// that loop through its wake descriptor, so that it starts watching the
// socket. A change of the line's modem status wakes the loop the same way,
// so that it sees a hang-up at once.
//
// Leftovers takes over when the child has ended: what it left unread goes
// to the terminal's receiver first, as fast as that has room (the line's
// reader moves it on whenever it asks room()), and the bytes after it
// follow. Once it is empty it passes everything straight on.
//
// Each is held (room() 0, so the line reads nothing) from the moment the
// line is diverted to it until the bytes that come first are in place (a
// new feed starts held; the leftovers are put on hold()); the line is then
// told receiver_ready().
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "machine/line.h"

namespace korvex::host {

class ChildFeed : public machine::LineReceiver {
 public:
  static constexpr size_t kBuffer = 4096;

  // `wake` (an eventfd, or -1) is written when bytes are left waiting.
  ChildFeed(int to_child, int wake) : to_child_(to_child), wake_(wake) {}

  void receive(const uint8_t* bytes, size_t count) override;
  size_t room() override;
  void status_changed() override;

  // Ends the hold: `first` goes to the child before anything the line
  // delivers.
  void start(std::string first);
  // Sends what the child's socket takes now. True when that made room for
  // a line that found none (it is then to be told receiver_ready()).
  bool flush();
  // Bytes are waiting for the child's socket.
  bool waiting();
  // Ends the feed: what was not sent, and holds again.
  std::string take_rest();

 private:
  void send_some();  // with the lock held
  void wake();

  int to_child_;
  int wake_;
  std::mutex mutex_;
  bool held_ = true;
  bool told_full_ = false;
  std::string pending_;
};

class Leftovers : public machine::LineReceiver {
 public:
  explicit Leftovers(machine::LineReceiver& to) : to_(to) {}

  void receive(const uint8_t* bytes, size_t count) override;
  size_t room() override;

  // Holds the line while the bytes are gathered; then give() them.
  void hold();
  void give(std::string bytes);
  // What the receiver has not taken yet, for whoever gets the line next.
  std::string take();

 private:
  void pass_on();  // with the lock held

  machine::LineReceiver& to_;
  std::mutex mutex_;
  bool held_ = false;
  std::string pending_;
};

}  // namespace korvex::host
