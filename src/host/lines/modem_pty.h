// The virtual modem served on a pseudo-terminal, for programs that open a
// serial device: minicom, picocom, lrzsz, another copy of korvex.
//
// The modem's DTR follows whether a program holds the slave open. Each open
// raises it (an inotify watch on the slave reports the open), and the last
// close drops it (the master then reports a hang-up) - after everything the
// program wrote before closing has gone to the modem, so that a program that
// dials and lets go at once leaves no call behind. A program that opens the
// slave within microseconds of the last one letting go may be taken for the
// same holder.
//
// What a program writes is read as soon as it arrives, into a buffer of this
// side's own, and goes to the modem as fast as the modem takes it; only
// while that buffer is full does it wait in the kernel (and then the
// program's writes block). What the modem sends goes out through a buffer of
// the same size; while no program holds the slave it is dropped, as on a
// cable with nothing at its end.
//
// One thread sleeps in poll(2) until the slave is opened, the program
// writes, the slave can take more, or the modem wakes it: an idle modem
// costs no CPU.
#pragma once

#include <cstddef>
#include <cstdint>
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
  enum class Holder { none, held, closing };
  void run();
  void read_events();
  void read_slave_output();
  void write_slave_input();
  void hand_to_modem();
  void set_holder(Holder holder);
  void wake();

  VirtualModem& modem_;
  std::string slave_;
  std::string error_;
  int master_ = -1;
  int watch_ = -1;  // inotify
  int wake_fd_ = -1;
  std::thread thread_;

  // The thread's own.
  Holder holder_ = Holder::none;
  bool opened_ = false;      // an open was reported and not yet acted on
  bool drained_ = false;     // closing: everything the program wrote was read
  std::vector<uint8_t> in_;  // from the program, for the modem

  // Shared with the modem's thread.
  std::mutex mutex_;
  bool stopping_ = false;
  bool held_ = false;         // a program holds the slave
  std::vector<uint8_t> out_;  // from the modem, for the program
  bool modem_waits_ = false;  // room() said 0
};

}  // namespace korvex::host
