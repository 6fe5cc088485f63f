// The virtual modem served on a pseudo-terminal, for programs that open a
// serial device: minicom, picocom, lrzsz, another copy of korvex.
//
// The modem's DTR follows whether a program holds the slave open, as a real
// port raises DTR on open and drops it on the last close. An inotify watch
// on the slave reports each open and close as it happens; the master's
// hang-up says for certain that no program holds the slave any more. From
// both, DTR drops at the last close and rises at the next open - also when
// a program opens the slave right after the last one let go, before the
// hang-up could be seen. Each change takes effect after the bytes written
// before it, so a program that dials and lets go at once leaves no call
// behind; what such a program wrote and the modem cannot take at once is
// dropped. (When a next program opens the slave and writes within
// microseconds of the last close, the bytes not read by then cannot be told
// apart and count as the next program's; bytes the last one wrote in its
// final microseconds then go with them. And
// inotify merges two opens that follow each other at once, so a program
// that opens the slave twice in a row and closes one of the two while
// another program opens it may be taken for two programs.)
//
// What a program writes is read as soon as it arrives, into a buffer of this
// side's own, and goes to the modem as fast as the modem takes it; only
// while that buffer is full does it wait in the kernel (and then the
// program's writes block). What the modem sends goes out through a buffer of
// the same size; while no program holds the slave it is dropped, as on a
// cable with nothing at its end.
//
// One thread sleeps in poll(2) until the slave is opened or closed, the
// program writes, the slave can take more, or the modem wakes it: an idle
// modem costs no CPU.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/lines/virtual_modem.h"
#include "machine/line.h"

namespace korvex::host {

class ModemPty : public machine::LineReceiver {
 public:
  explicit ModemPty(VirtualModem& modem);
  ~ModemPty() override;
  ModemPty(const ModemPty&) = delete;
  ModemPty& operator=(const ModemPty&) = delete;

  // Creates the pseudo-terminal and starts serving it; false (with error()
  // saying why) when there is none to be had. Open the modem with this as
  // its receiver afterwards.
  bool start();
  // Stops serving; the pseudo-terminal goes away.
  void stop();
  const std::string& slave_path() const { return slave_; }
  const std::string& error() const { return error_; }

  // The modem's side.
  void receive(const uint8_t* bytes, size_t count) override;
  size_t room() override;

  // Each way.
  static constexpr size_t kBufferSize = 4096;

 private:
  using Clock = std::chrono::steady_clock;
  // A DTR change at a place in what goes to the modem.
  struct Mark {
    size_t at;  // in in_
    bool dtr;
  };

  void run();
  void read_events();
  void opened();
  void closed(bool open_follows);
  void last_close();
  // Reads what the program wrote (all of it, or as far as the buffer goes);
  // true when the master said that nobody holds the slave.
  bool read_slave_output(bool all);
  void write_slave_input();
  // Offers the program's bytes and carries out the DTR changes among them;
  // bytes before drop_before that the modem cannot take now are dropped.
  void hand_to_modem(size_t drop_before = 0);
  void mark(size_t at, bool dtr);
  void set_held(bool held);
  bool slave_closed_now() const;
  void wake();

  VirtualModem& modem_;
  std::string slave_;
  std::string error_;
  int master_ = -1;
  int watch_ = -1;  // inotify
  int wake_fd_ = -1;
  std::thread thread_;

  // The thread's own.
  bool holding_ = false;  // some program holds the slave: the master is watched
  int opens_ = 0;         // opens without their close, as far as the events tell
  // The events counted down to no holder while the master still looked held
  // (a new open may have come at once): if an open follows in time, DTR
  // drops at boundary_ and rises again.
  bool zero_pending_ = false;
  size_t boundary_ = 0;
  Clock::time_point zero_until_{};
  std::vector<uint8_t> in_;  // from the program, for the modem
  std::deque<Mark> marks_;

  // Shared with the modem's thread.
  std::mutex mutex_;
  bool stopping_ = false;
  bool held_ = false;         // output goes to the slave (else it is dropped)
  std::vector<uint8_t> out_;  // from the modem, for the program
  bool modem_waits_ = false;  // room() said 0
};

}  // namespace korvex::host
