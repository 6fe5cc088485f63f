// Watches the modem status lines of a serial device (DCD, DSR, CTS, RI) on
// a thread of its own and says when one of them changed.
//
// The thread sleeps in TIOCMIWAIT, which returns at an edge of any of the
// four lines, so a quiet device costs nothing. Nothing can end that wait
// from outside but a signal, so stop() sends the thread kInterruptSignal
// (handled by an empty handler installed without SA_RESTART) until it has
// left. A device whose driver has no TIOCMIWAIT is read with TIOCMGET every
// poll_ms instead, and a change is reported when one is seen.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korvex::host {

class ModemLineWatch {
 public:
  // How the watch reaches the device; device_of() makes the real one.
  struct Device {
    // Blocks until a modem status line changes: 0, or -1 with errno set
    // (EINTR when interrupted; ENOTTY or EINVAL when the driver cannot).
    std::function<int()> wait_for_change;
    // The lines now (TIOCM_* bits), or -1 when they cannot be read.
    std::function<int()> read_lines;
  };
  // A device on its own duplicate of fd, closed when the watch has ended
  // with it (so closing fd meanwhile does not matter).
  static Device device_of(int fd);

  static constexpr int kPollMs = 1000;

  explicit ModemLineWatch(std::function<void()> changed, int poll_ms = kPollMs);
  ~ModemLineWatch();
  ModemLineWatch(const ModemLineWatch&) = delete;
  ModemLineWatch& operator=(const ModemLineWatch&) = delete;

  // Starts watching (a watch already running is stopped first).
  void start(Device device);
  // Ends the watch and waits for its thread; changed() is not called after.
  void stop();

  static int interrupt_signal();

 private:
  void run(Device device);
  void poll_lines(const Device& device);

  std::function<void()> changed_;
  int poll_ms_;
  std::mutex mutex_;
  std::condition_variable stop_asked_;
  bool stopping_ = false;
  bool running_ = false;
  std::thread thread_;
};

}  // namespace korvex::host
