/*
 * Carries print jobs to a file or to a spooler process. open_job leaves a descriptor in fd_, write
 * feeds it, and close_job closes it and judges the result. For a command pid_ is set as well,
 * which is how the other methods tell the two kinds apart. A failure during a job goes through
 * failed(), which leaves fd_ at -1, so later writes return false until another job is opened.
 */
#include "host/host_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/spawn_program.h"

namespace korvex::host {

namespace {

using Clock = std::chrono::steady_clock;

int file_error(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return machine::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return machine::kPermissionDenied;
    case ENOENT:
    case ENOTDIR:
      return machine::kPathNotFound;
    default:
      return machine::kDeviceIoError;
  }
}

}  // namespace

HostPrinter::HostPrinter(const PrinterWiring& wiring) {
  const char* path = std::getenv("PATH");
  wiring_ = resolve_printer_wiring(wiring, path != nullptr ? path : "/usr/bin:/bin");
}

HostPrinter::~HostPrinter() {
  // A job still open is cut off: its command is killed at once, not given time to finish.
  if (pid_ > 0) end_child(true);
  if (fd_ >= 0) ::close(fd_);
}

bool HostPrinter::failed(int error_number) {
  if (pid_ > 0) end_child(true);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  fail(error_number);
  return false;
}

void HostPrinter::end_child(bool kill_it) {
  // Closing our end gives the command its end of input, which lets a spooler that reads to the end
  // finish by itself.
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(kStallMs);
  for (;;) {
    if (!kill_it) {
      const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
      if (done == pid_ || (done < 0 && errno != EINTR)) break;
      if (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
    }
    ::kill(-pid_, SIGKILL);
    // The negative pid above signals the whole process group, helpers included. This wait then
    // reaps the command so that no zombie remains.
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    status_ = -1;  // killed counts as failed
    break;
  }
  pid_ = -1;
}

bool HostPrinter::open_job() {
  // A job left open is finished first, so its descriptor and process are not lost when the fields
  // are overwritten.
  if (fd_ >= 0 || pid_ > 0) close_job();
  switch (wiring_.kind) {
    case PrinterWiring::Kind::automatic:
    case PrinterWiring::Kind::none:
      fail(machine::kDeviceUnavailable);
      return false;
    case PrinterWiring::Kind::file:
      // Non-blocking, so that a FIFO without a reader or a printer device
      // that takes nothing cannot stall the program.
      fd_ = ::open(wiring_.path.c_str(),
                   O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
      if (fd_ < 0) return failed(file_error(errno));
      return true;
    case PrinterWiring::Kind::command:
      break;
  }
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return failed(machine::kDeviceIoError);
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t pid = -1;
  // Our copy of pair[1] is closed right after this; while it stayed open, a command that quit
  // would not show up as a failed send.
  const int rc = spawn_program(wiring_.argv, {pair[1], null_fd, null_fd}, {}, pid);
  ::close(pair[1]);
  if (null_fd >= 0) ::close(null_fd);
  // Set before rc is checked, so that failed() closes this end too.
  fd_ = pair[0];
  if (rc != 0) return failed(machine::kDeviceUnavailable);
  pid_ = pid;
  ::fcntl(fd_, F_SETFL, O_NONBLOCK);
  return true;
}

bool HostPrinter::write(const std::string& bytes) {
  if (fd_ < 0) return false;
  size_t done = 0;
  auto stalled_at = Clock::now() + std::chrono::milliseconds(kStallMs);
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a command that stopped reading into an error return instead of a SIGPIPE.
    // It needs a socket, so a file goes through write.
    ssize_t n = pid_ > 0 ? ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                         : ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
      // Progress restarts the limit, so a long job may take far more than kStallMs in total.
      stalled_at = Clock::now() + std::chrono::milliseconds(kStallMs);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Polls only for what is left: 12 s after the last progress that is 18,000 ms.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(stalled_at - Clock::now());
      if (left.count() <= 0) return failed(machine::kDeviceIoError);
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, int(left.count()));
      continue;
    }
    return failed(pid_ > 0 ? machine::kDeviceIoError : file_error(errno));
  }
  return true;
}

bool HostPrinter::close_job() {
  if (pid_ > 0) {
    end_child(false);
    if (!WIFEXITED(status_) || WEXITSTATUS(status_) != 0) return failed(machine::kDeviceIoError);
    return true;
  }
  if (fd_ < 0) return false;
  // fd_ is cleared before the result is looked at, so failed() cannot close the same number twice.
  const int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) return failed(file_error(errno));
  return true;
}

}  // namespace korvex::host
