#include "host/line_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

extern char** environ;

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

// Feeds the line's received bytes to the child's standard input. Keeps the
// child's end of the socket open itself, so that what the child leaves
// unread can be taken back and handed to the terminal when it has ended.
class ChildFeed : public machine::LineReceiver {
 public:
  ChildFeed(int to_child, int child_end, machine::LineReceiver& resume)
      : to_child_(to_child), child_end_(child_end), resume_(resume) {}

  void receive(const uint8_t* bytes, size_t count) override {
    std::lock_guard lock(mutex_);
    while (count > 0 && !ended_) {
      ssize_t n = ::send(to_child_, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        bytes += n;
        count -= size_t(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The child is not reading yet: hold the line's reader back (the
        // peer's flow control does the rest) but look at ended_ often.
        pollfd p{to_child_, POLLOUT, 0};
        poll(&p, 1, 50);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return;  // the socket is gone; nothing can take the bytes
      }
    }
    if (count == 0) return;
    give_back();
    resume_.receive(bytes, count);
  }

  // The child has ended: from now on bytes go to the terminal, after what
  // the child left unread.
  void end() {
    ended_ = true;
    std::lock_guard lock(mutex_);
    give_back();
  }

 private:
  void give_back() {
    uint8_t buffer[4096];
    ssize_t n;
    while ((n = ::recv(child_end_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      resume_.receive(buffer, size_t(n));
  }

  int to_child_;
  int child_end_;
  machine::LineReceiver& resume_;
  std::mutex mutex_;
  std::atomic<bool> ended_{false};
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
    : line_(line), resume_(resume), errors_(std::move(errors)) {}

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

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, child_side.fd, 0);
  posix_spawn_file_actions_adddup2(&actions, child_side.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.fd, 2);
  // Nothing else, even what the terminal was given without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!command.directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, command.directory.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Its own process group, so that stop() reaches whatever it starts.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  ChildFeed feed(line_side.fd, child_side.fd, resume_);
  stop_requested_ = false;
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    outcome.error = command.argv[0] + ": " + error_string(rc);
    return outcome;
  }
  outcome.started = true;
  pid_ = pid;
  err_write.reset();
  Fd pidfd(open_pidfd(pid));
  line_.divert(&feed);
  running_ = true;

  auto forward = [&](bool child_ended) {
    uint8_t buffer[4096];
    ssize_t n;
    while ((n = ::read(line_side.fd, buffer, sizeof buffer)) > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        auto give_up = Clock::now() + std::chrono::milliseconds(kDrainWaitMs);
        bool taken = false;
        while (!(taken = line_.wait_transmitter(100'000))) {
          if (!child_ended) child_ended = has_exited(pid);
          if (child_ended && Clock::now() > give_up) break;
        }
        if (!taken) return;  // the line takes nothing; the rest is lost
        line_.send(buffer[i]);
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
  bool killed = false;
  int err_watch = err_read.fd;  // -1 once the child closed its standard error
  for (;;) {
    if (has_exited(pid)) break;
    if (stop_requested_ && stop_deadline == Clock::time_point{}) {
      stop_deadline = Clock::now() + std::chrono::milliseconds(kStopGraceMs);
      kill(-pid, SIGTERM);
    }
    if (stop_requested_ && !killed && Clock::now() > stop_deadline) {
      kill(-pid, SIGKILL);
      killed = true;
    }
    pollfd fds[3] = {{line_side.fd, POLLIN, 0}, {err_watch, POLLIN, 0}, {pidfd.fd, POLLIN, 0}};
    // Without a process descriptor, or while stopping, look at the child
    // now and then.
    int timeout = pidfd.fd < 0 || stop_requested_ ? 50 : -1;
    if (poll(fds, pidfd.fd >= 0 ? 3 : 2, timeout) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) forward(false);
    if (fds[1].revents & POLLIN) pass_errors();
    if (fds[1].revents & (POLLHUP | POLLERR)) {
      pass_errors();
      err_watch = -1;
    }
  }
  // What it wrote just before it ended.
  forward(true);
  pass_errors();
  feed.end();
  line_.divert(nullptr);
  running_ = false;

  // Until it is reaped the ended child keeps its process id, so stop() can
  // signal no other process.
  pid_ = 0;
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
