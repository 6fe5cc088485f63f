#include "host/line_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "host/running_programs.h"
#include "host/spawn_program.h"

namespace korvex::host {

namespace {

using Clock = std::chrono::steady_clock;

std::string error_string(int error) {
  char buffer[128];
  return strerror_r(error, buffer, sizeof buffer);
}

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

bool has_exited(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return int(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

LineChild::LineChild(machine::SerialLine& line, machine::LineReceiver& resume, ErrorSink errors)
    : line_(line), resume_(resume), errors_(std::move(errors)), leftovers_(resume) {}

LineChild::~LineChild() {
  // The line may still be passing bytes through the leftovers.
  line_.divert(nullptr);
}

void LineChild::stop() {
  stop_requested_ = true;
  if (pid_t pid = pid_; pid > 0) kill(-pid, SIGTERM);
}

ChildOutcome LineChild::run(const ChildCommand& command) {
  ChildOutcome outcome;
  if (command.argv.empty() || command.argv[0].empty()) {
    outcome.error = "no program to run";
    return outcome;
  }
  if (struct stat st{}; !command.directory.empty() &&
                        (stat(command.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    outcome.error = command.directory + ": not a directory";
    return outcome;
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    outcome.error = "no socket for the program: " + error_string(errno);
    return outcome;
  }
  Fd line_side(pair[0]), child_side(pair[1]);
  int err_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    outcome.error = "no pipe for the program: " + error_string(errno);
    return outcome;
  }
  Fd err_read(err_pipe[0]), err_write(err_pipe[1]);
  fcntl(line_side.fd, F_SETFL, O_NONBLOCK);
  fcntl(err_read.fd, F_SETFL, O_NONBLOCK);

  // The feed wakes the loop below when the child's socket left bytes
  // waiting, so that the loop watches it for room.
  Fd feed_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  ChildFeed feed(line_side.fd, feed_wake.fd);
  stop_requested_ = false;
  // Noted where the end by a signal finds it, to be stopped too.
  const int place = announce_program_start();
  if (place < 0) {
    outcome.error = command.argv[0] + ": no program may start now";
    return outcome;
  }
  pid_t pid = 0;
  const int rc =
      spawn_program(command.argv, {child_side.fd, child_side.fd, err_write.fd, command.keys},
                    command.directory, pid, command.environment);
  if (rc != 0) {
    program_gone(place);
    outcome.error = command.argv[0] + ": " + error_string(rc);
    return outcome;
  }
  program_started(place, pid);
  outcome.started = true;
  pid_ = pid;
  err_write.reset();
  Fd pidfd(open_pidfd(pid));
  // Only a line that is connected now can be hung up on.
  const bool had_carrier = (line_.modem_status() & machine::kMsrDcd) != 0;
  // Once the line is diverted its reader no longer touches the leftovers
  // of an earlier child: what the terminal has not taken of them yet goes
  // to this one first.
  line_.divert(&feed);
  feed.start(leftovers_.take());
  line_.receiver_ready();
  running_ = true;

  auto forward = [&](bool child_ended) {
    uint8_t buffer[4096];
    ssize_t n;
    while ((n = ::read(line_side.fd, buffer, sizeof buffer)) > 0) {
      // In blocks: what the line takes at once goes in one piece.
      for (size_t i = 0; i < size_t(n);) {
        auto give_up = Clock::now() + std::chrono::milliseconds(kDrainWaitMs);
        bool taken = false;
        while (!(taken = line_.wait_transmitter(100'000))) {
          if (!child_ended) child_ended = has_exited(pid);
          if (child_ended && Clock::now() > give_up) break;
        }
        if (!taken) return;  // the line takes nothing; the rest is lost
        i += line_.send_block(buffer + i, size_t(n) - i);
      }
    }
  };
  auto pass_errors = [&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(err_read.fd, buffer, sizeof buffer)) > 0)
      if (errors_) errors_(std::string_view(buffer, size_t(n)));
  };

  Clock::time_point stop_deadline{};
  Clock::time_point hang_up_deadline{};
  bool killed = false;
  bool hung_up = false;
  std::string unsent;           // what the feed held when the far side hung up
  int err_watch = err_read.fd;  // -1 once the child closed its standard error
  for (;;) {
    if (has_exited(pid)) break;
    if (had_carrier && !hung_up && (line_.modem_status() & machine::kMsrDcd) == 0) {
      // The line stops feeding the child; the socket ends both ways, so
      // that the child reads what it was given and then the end, and its
      // writes fail as on a tty that was hung up.
      hung_up = true;
      unsent = feed.take_rest();
      shutdown(line_side.fd, SHUT_RDWR);
      kill(-pid, SIGHUP);
      hang_up_deadline = Clock::now() + std::chrono::milliseconds(kHangUpGraceMs);
    }
    const bool stopping = stop_requested_ || (hung_up && Clock::now() > hang_up_deadline);
    if (stopping && stop_deadline == Clock::time_point{}) {
      stop_deadline = Clock::now() + std::chrono::milliseconds(kStopGraceMs);
      kill(-pid, SIGTERM);
    }
    if (stopping && !killed && Clock::now() > stop_deadline) {
      kill(-pid, SIGKILL);
      killed = true;
    }
    const short to_child = feed.waiting() ? POLLOUT : 0;
    // A socket that was shut down is readable for good: no longer watched.
    pollfd fds[4] = {{hung_up ? -1 : line_side.fd, short(POLLIN | to_child), 0},
                     {err_watch, POLLIN, 0},
                     {feed_wake.fd, POLLIN, 0},
                     {pidfd.fd, POLLIN, 0}};
    // Without a process descriptor, or while stopping or after a hang-up,
    // look at the child now and then.
    int timeout = pidfd.fd < 0 || stopping || hung_up ? 50 : -1;
    if (poll(fds, pidfd.fd >= 0 ? 4 : 3, timeout) < 0 && errno != EINTR) break;
    if (fds[2].revents & POLLIN) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t n = ::read(feed_wake.fd, &count, sizeof count);
    }
    if (fds[0].revents & POLLIN) forward(false);
    if ((fds[0].revents & POLLOUT) && feed.flush()) line_.receiver_ready();
    if (fds[1].revents & POLLIN) pass_errors();
    if (fds[1].revents & (POLLHUP | POLLERR)) {
      pass_errors();
      err_watch = -1;
    }
  }
  // What it wrote just before it ended.
  forward(true);
  pass_errors();
  // What the child left unread, then what the feed still held, reach the
  // terminal before anything the line receives from now on.
  leftovers_.hold();
  line_.divert(&leftovers_);
  std::string left;
  {
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(child_side.fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      left.append(buffer, size_t(n));
  }
  left += unsent;
  left += feed.take_rest();
  leftovers_.give(std::move(left));
  line_.receiver_ready();
  running_ = false;

  // Until it is reaped the ended child keeps its process id, so stop() can
  // signal no other process.
  pid_ = 0;
  program_gone(place);
  int status = 0;
  pid_t reaped;
  do reaped = waitpid(pid, &status, 0);
  while (reaped < 0 && errno == EINTR);
  if (reaped == pid) {
    if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

}  // namespace korvex::host
