#include "host/lines/pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace korvex::host {

namespace {

bool slave_held(int master) {
  pollfd p{master, POLLIN, 0};
  return poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
}

}  // namespace

PtyLine::PtyLine() {
  std::lock_guard guard(lock());
  prepare_next();
}

PtyLine::~PtyLine() {
  close();
  if (next_ >= 0) ::close(next_);
}

void PtyLine::prepare_next() {
  if (next_ >= 0) return;
  int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
    set_status("pty: " + error_text(errno));
    if (fd >= 0) ::close(fd);
    return;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // Raw both ways: the slave's program sees every byte as sent.
  termios tio{};
  if (tcgetattr(fd, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
  }
  next_ = fd;
  next_slave_ = name;
  set_status("pty " + next_slave_);
}

std::string PtyLine::slave_path() {
  std::lock_guard guard(lock());
  return data_fd() >= 0 ? slave_ : std::string();
}

void PtyLine::start(uint32_t) {
  prepare_next();
  if (next_ < 0) return;  // the status says why
  const int fd = next_;
  next_ = -1;
  slave_ = next_slave_;
  const char* name = slave_.c_str();
  opened_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (opened_ >= 0 && inotify_add_watch(opened_, name, IN_OPEN | IN_CLOSE) < 0) {
    ::close(opened_);
    opened_ = -1;
  }
  // A master whose slave was never opened does not report the hang-up;
  // opening and closing the slave once puts it in the state where it does,
  // until the next program opens it.
  if (int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC); slave >= 0) ::close(slave);
  attach(fd, false);
  set_status("pty " + slave_);
  set_connected(slave_held(fd));
  set_parked(!connected());
}

void PtyLine::stop() {
  if (opened_ >= 0) ::close(opened_);
  opened_ = -1;
  prepare_next();
}

void PtyLine::on_data_end(int error) {
  if (error != 0 && error != EIO) {
    detach();
    set_status("pty " + slave_ + ": " + error_text(error));
    return;
  }
  // EIO or a hang-up: the last program let go of the slave, and every byte
  // it wrote has been read.
  set_connected(false);
  set_parked(true);
}

int PtyLine::watch_fd() {
  // Opening the slave matters only while no program holds it; what happens
  // meanwhile waits in the inotify queue and is looked at then.
  return data_fd() >= 0 && !connected() ? opened_ : -1;
}

void PtyLine::on_watch_ready() {
  char events[4096];
  while (::read(opened_, events, sizeof events) > 0) {
  }
  look_again();
}

void PtyLine::on_parked_tick() {
  look_again();
}

void PtyLine::look_again() {
  if (data_fd() < 0) return;
  // The master is read again in any case: a program that opened the slave,
  // wrote and closed it again left bytes there, which come before the
  // hang-up that parks the line once more.
  set_connected(slave_held(data_fd()));
  set_parked(false);
}

}  // namespace korvex::host
