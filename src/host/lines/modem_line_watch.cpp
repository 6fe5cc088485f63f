#include "host/lines/modem_line_watch.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

namespace korvex::host {

namespace {

extern "C" void on_interrupt_signal(int) {}

void install_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = on_interrupt_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the interrupted wait returns EINTR
    sigaction(ModemLineWatch::interrupt_signal(), &action, nullptr);
  });
}

constexpr int kWatchedLines = TIOCM_CD | TIOCM_DSR | TIOCM_CTS | TIOCM_RNG;

}  // namespace

int ModemLineWatch::interrupt_signal() {
  return SIGRTMIN + 1;
}

ModemLineWatch::Device ModemLineWatch::device_of(int fd) {
  auto own = std::shared_ptr<int>(new int(::dup(fd)), [](int* f) {
    if (*f >= 0) ::close(*f);
    delete f;
  });
  Device device;
  device.wait_for_change = [own] {
    if (*own < 0) {
      errno = EBADF;
      return -1;
    }
    return ::ioctl(*own, TIOCMIWAIT, kWatchedLines);
  };
  device.read_lines = [own] {
    int lines = 0;
    return *own >= 0 && ::ioctl(*own, TIOCMGET, &lines) == 0 ? lines & kWatchedLines : -1;
  };
  return device;
}

ModemLineWatch::ModemLineWatch(std::function<void()> changed, int poll_ms)
    : changed_(std::move(changed)), poll_ms_(poll_ms) {}

ModemLineWatch::~ModemLineWatch() {
  stop();
}

void ModemLineWatch::start(Device device) {
  stop();
  install_handler();
  std::lock_guard lock(mutex_);
  stopping_ = false;
  running_ = true;
  thread_ = std::thread(&ModemLineWatch::run, this, std::move(device));
}

void ModemLineWatch::stop() {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) return;
  stopping_ = true;
  stop_asked_.notify_all();
  // The signal may land just before the thread enters its wait, which then
  // does not end; so it is sent again until the thread has gone.
  while (running_) {
    pthread_kill(thread_.native_handle(), interrupt_signal());
    stop_asked_.wait_for(lock, std::chrono::milliseconds(10));
  }
  lock.unlock();
  thread_.join();
}

void ModemLineWatch::run(Device device) {
  // The thread inherits the mask of whoever started it; the interrupt has
  // to get through.
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, interrupt_signal());
  pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    if (device.wait_for_change() == 0) {
      changed_();
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == ENOTTY || errno == EINVAL) poll_lines(device);
    // Anything else: the device has gone; the reader sees it too.
    break;
  }
  // The device (and with it the duplicate descriptor) ends with the thread.
  device = {};
  std::lock_guard lock(mutex_);
  running_ = false;
  stop_asked_.notify_all();
}

void ModemLineWatch::poll_lines(const Device& device) {
  int last = device.read_lines();
  std::unique_lock lock(mutex_);
  while (!stop_asked_.wait_for(lock, std::chrono::milliseconds(poll_ms_),
                               [this] { return stopping_; })) {
    lock.unlock();
    const int now = device.read_lines();
    if (now != last) {
      last = now;
      changed_();
    }
    lock.lock();
    if (now < 0) return;
  }
}

}  // namespace korvex::host
