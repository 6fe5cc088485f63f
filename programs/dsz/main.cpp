// dsz (installed as gsz too): the terminal's file transfer driver. It takes
// the DSZ command lines the terminal builds (dsz_command.h), runs lrzsz on
// its own standard input and output (the serial line the terminal hands
// over) and shows progress on standard error, which the terminal puts on its
// screen. Received files are kept to the current directory (received_files.h).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dsz_command.h"
#include "host/dos_paths.h"
#include "host/host_options.h"
#include "host/posix_dos.h"
#include "progress.h"
#include "received_files.h"
#include "summary.h"

namespace {

using korvex::dsz::DszCommand;

// These are the program's exit statuses. kExitUsage covers more than a bad command line: main also
// returns it when a send matches no file, or more than one file for XMODEM.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitCancelled = 2;
constexpr int kExitUsage = 3;
// How long run() lets lrzsz end by itself after SIGTERM before it sends SIGKILL.
constexpr int kChildGraceMs = 1000;

// Carries a signal from on_signal to the poll in run(). Nothing reads the byte out, so a signal
// that arrives before run() starts still cancels the transfer at its first poll.
int signal_pipe[2] = {-1, -1};

// Keeps to write(), which is allowed in a signal handler, and puts errno back for the code it
// interrupted. The write end is non-blocking, so a full pipe drops the byte instead of hanging
// here; one byte is enough.
void on_signal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(signal_pipe[1], &byte, 1);
  errno = saved;
}

// Writes the whole text, going on after partial writes and EINTR. Any other failure drops the rest
// silently, so a lost screen never stops a transfer.
void say(const std::string& text) {
  std::string rest = text;
  while (!rest.empty()) {
    const ssize_t n = write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.erase(0, size_t(n));
  }
}

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// lrzsz is installed as rz/sz by Debian, as lrz/lsz by others.
std::string lrzsz_program(const std::string& name) {
  // The directory from the environment is taken as it is, under the plain name and without a
  // check; a wrong one shows up when execv fails in the child.
  if (const char* dir = std::getenv("KORVEX_LRZSZ_DIR")) return std::string(dir) + "/" + name;
  // For "rz" the order is /usr/bin/lrz, /usr/bin/rz, /usr/local/bin/lrz.
  for (const std::string& candidate :
       {"/usr/bin/l" + name, "/usr/bin/" + name, "/usr/local/bin/l" + name}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "/usr/bin/" + name;
}

// Turns KORVEX_DRIVES and the command's own drive options into one argument list for
// parse_host_options, the environment's first. `errors` is overwritten, and main stops if it is
// not empty.
korvex::host::DriveMap drive_map(const DszCommand& command, std::vector<std::string>& errors) {
  std::vector<std::string> args;
  if (const char* env = std::getenv("KORVEX_DRIVES")) {
    std::string list = env;
    size_t start = 0;
    // Splits at semicolons and skips empty pieces. "C=/a;D=/b" (9 characters) gives 0-4, then 5-9,
    // then start becomes 10 and the loop ends.
    while (start <= list.size()) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) args.insert(args.end(), {"--drive", list.substr(start, end - start)});
      start = end + 1;
    }
  }
  for (const std::string& d : command.drive_options) args.insert(args.end(), {"--drive", d});
  korvex::host::HostOptions options = korvex::host::parse_host_options(args);
  errors = options.errors;
  return options.drives;
}

// The host files a send path names: one, or every match of a wildcard name.
std::vector<std::string> send_files(korvex::host::PosixDos& dos, const std::string& path) {
  std::vector<std::string> out;
  // The directory part keeps its separator so a found name can be put straight after it:
  // "C:\DOC\*.TXT" gives "C:\DOC\" and "*.TXT", and "C:*.TXT" gives "C:".
  const size_t cut = path.find_last_of("/\\:");
  const std::string dir = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::vector<std::string> dos_names;
  if (korvex::host::has_wildcards(name)) {
    korvex::machine::FindData data;
    for (int found = dos.find_first(data, path, 0); found == 1; found = dos.find_next(data)) {
      dos_names.push_back(dir + data.name);
    }
  } else {
    dos_names.push_back(path);
  }
  for (const std::string& dos_name : dos_names) {
    const std::string host = dos.host_path(dos_name);
    struct stat st {};
    // Directories, devices, missing files and names without a host path drop out here. The caller
    // sees only an empty list and reports the path as not found.
    if (!host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(host);
  }
  return out;
}

// Forks and runs argv[0] with standard input and output untouched, as they are the serial line.
// The parent gets the child's id, or -1 when fork fails; the child never returns. The pointers in
// c_argv borrow from argv, which must outlive the exec.
pid_t start_lrzsz(const std::vector<std::string>& argv, int directory_fd, int stderr_fd) {
  std::vector<char*> c_argv;
  for (const std::string& a : argv) c_argv.push_back(const_cast<char*>(a.c_str()));
  c_argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // An ignored SIGPIPE would stay ignored through exec. The handlers for the other two would,
  // until exec, write into the signal pipe shared with the parent and look like a cancel there.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  // Done in the child so the parent stays in its own directory; -1 means no change. Standard error
  // is not redirected yet, so the message goes to stderr_fd directly.
  if (directory_fd >= 0 && fchdir(directory_fd) != 0) {
    const std::string message = "dsz: cannot enter the receive directory\r\n";
    [[maybe_unused]] ssize_t n = write(stderr_fd, message.data(), message.size());
    // _exit rather than exit, so the child does not flush stdio buffers or run exit handlers
    // copied from the parent.
    _exit(127);
  }
  // The duplicate does not inherit close-on-exec, so it survives execv while the original pipe
  // descriptors close.
  dup2(stderr_fd, STDERR_FILENO);
  execv(c_argv[0], c_argv.data());
  const std::string message = "dsz: cannot run " + argv[0] + ": " + std::strerror(errno) + "\r\n";
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, message.data(), message.size());
  _exit(127);
}

void send_cancel() {
  // ZMODEM's abort: eight CAN, then eight backspaces to erase them from a
  // screen that shows them. XMODEM and YMODEM senders stop on CANs too.
  const char cancel[] = "\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b";
  // The array is 17 bytes with its closing NUL; 16 are sent.
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, cancel, sizeof cancel - 1);
}

// Runs lrzsz with its progress through the filter; true when a signal asked
// to stop. status gets its wait status, last_message lrzsz's last message.
bool run(const std::vector<std::string>& argv, int directory_fd, int& status,
         std::string& last_message) {
  int err_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    say("dsz: no pipe: " + std::string(std::strerror(errno)) + "\r\n");
    // The wait status of a child that exited with code 1, so main's WIFEXITED and WEXITSTATUS
    // tests see an ordinary failure.
    status = 1 << 8;
    return false;
  }
  const pid_t pid = start_lrzsz(argv, directory_fd, err_pipe[1]);
  // While the parent held this write end, the read below would never reach end of file after lrzsz
  // ends.
  close(err_pipe[1]);
  korvex::dsz::ProgressFilter filter;
  bool cancelled = false;
  bool open = true;
  while (open) {
    pollfd fds[2] = {{err_pipe[0], POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Looked at before the progress output, so a steady stream of messages cannot delay a cancel.
    if (fds[1].revents & POLLIN) {
      cancelled = true;
      break;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      const ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) open = false;
      if (n > 0) say(filter.feed(std::string_view(buffer, size_t(n)), now_ms()));
    }
  }
  // The test on pid matters: kill with -1, the result of a failed fork, would signal every process
  // it may reach.
  if (cancelled && pid > 0) {
    // The child is not reaped yet, so its id is still its own.
    const int pid_fd = int(syscall(SYS_pidfd_open, pid, 0));
    kill(pid, SIGTERM);
    if (pid_fd >= 0) {
      pollfd ended = {pid_fd, POLLIN, 0};
      // The descriptor turns readable when the child ends. Any result but 1, such as 0 after the
      // 1000 ms, leads to SIGKILL.
      if (poll(&ended, 1, kChildGraceMs) != 1) kill(pid, SIGKILL);
      close(pid_fd);
    } else if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
    }
    // If the WNOHANG call above already reaped the child, this one fails with ECHILD, the loop
    // ends and the status stored there stands.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else if (pid > 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    status = 1 << 8;
  }
  say(filter.finish(now_ms()));
  // An error lrzsz reported explains a failure better than whatever it printed last, so it goes
  // first.
  last_message = filter.last_error().empty() ? filter.last_message() : filter.last_error();
  close(err_pipe[0]);
  return cancelled;
}

// Port 2 at 9600 gives "port 2, 9600 bps"; address 0x3F8 with IRQ 4 gives "port 3f8,4". With
// neither port nor speed a general phrase is used.
std::string describe_line(const DszCommand& c) {
  char buffer[80] = "";
  if (c.port != 0) std::snprintf(buffer, sizeof buffer, "port %d", c.port);
  if (c.port_address != 0)
    std::snprintf(buffer, sizeof buffer, "port %x,%d", c.port_address, c.port_irq);
  std::string out = buffer;
  if (c.speed != 0) out += (out.empty() ? "" : ", ") + std::to_string(c.speed) + " bps";
  return out.empty() ? "the handed-over line" : out;
}

// How received files are stored in the directory dir_fd names: as ordinary
// files under the process's umask, and, when that directory is the start
// directory of the terminal (KORVEX_START_DIR, the same device and inode),
// never under a name of the terminal's own. Run by hand, without the
// variable, no directory is known not to be a start directory: names are
// always kept from the terminal's.
korvex::dsz::StoreRules store_rules(int dir_fd) {
  korvex::dsz::StoreRules rules;
  // The mask can only be read by setting it, so it is put back at once, before any file is
  // created.
  const mode_t mask = umask(0);
  umask(mask);
  rules.mode = korvex::dsz::ordinary_file_mode(mask);
  const char* start = std::getenv("KORVEX_START_DIR");
  struct stat start_st {};
  struct stat here_st {};
  if (start != nullptr && *start != '\0' && stat(start, &start_st) == 0 &&
      fstat(dir_fd, &here_st) == 0) {
    rules.rename_terminal_names =
        start_st.st_dev == here_st.st_dev && start_st.st_ino == here_st.st_ino;
  }
  return rules;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = [&] {
    std::string name = argc > 0 ? argv[0] : "dsz";
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
  }();
  const DszCommand command =
      korvex::dsz::parse_dsz_command(std::vector<std::string>(argv + 1, argv + argc));
  if (command.help) {
    const std::string usage = korvex::dsz::dsz_usage(self);
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return kExitDone;
  }
  if (!command.error.empty()) {
    say(self + ": " + command.error + "\r\n" + "Try " + self + " --help\r\n");
    return kExitUsage;
  }
  std::vector<std::string> errors;
  const korvex::host::DriveMap drives = drive_map(command, errors);
  if (!errors.empty()) {
    for (const std::string& e : errors) say(self + ": " + e + "\r\n");
    return kExitUsage;
  }

  // The pipe must exist before the handlers are installed, as on_signal writes to it
  // unconditionally. Close-on-exec keeps it out of lrzsz.
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return kExitFailed;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // With SIGPIPE ignored, a write to a closed screen or line fails with an error instead of ending
  // the program before received files are moved.
  signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> lrzsz = korvex::dsz::lrzsz_options(command);
  // execv does not search PATH, so the bare name from lrzsz_options becomes a full path.
  lrzsz[0] = lrzsz_program(lrzsz[0]);
  const std::string direction = command.send ? "Sending" : "Receiving";
  say(self + ": " + direction + " on " + describe_line(command) + "\r\n");

  int status = 0;
  bool cancelled = false;
  std::string last_message;
  korvex::dsz::TransferEnd end;
  end.send = command.send;
  // The summary is the last line, whatever way the transfer ends.
  auto finish = [&](int code) {
    end.ok = code == kExitDone;
    end.cancelled = code == kExitCancelled;
    say(korvex::dsz::summary_line(end) + "\r\n");
    return code;
  };
  if (command.send) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) std::strcpy(cwd, "/");
    korvex::host::PosixDos dos(drives, cwd);
    std::vector<std::string> files;
    for (const std::string& path : command.paths) {
      const std::vector<std::string> found = send_files(dos, path);
      // A path without a match is reported, but the other paths are still sent.
      if (found.empty()) say(self + ": file not found: " + korvex::dsz::printable(path) + "\r\n");
      files.insert(files.end(), found.begin(), found.end());
    }
    if (files.empty()) {
      end.reason = "file not found";
      return finish(kExitUsage);
    }
    if (command.protocol == korvex::dsz::Protocol::Xmodem && files.size() > 1) {
      say(self + ": XMODEM sends one file; the name matches " + std::to_string(files.size()) +
          "\r\n");
      end.reason = "XMODEM sends one file";
      return finish(kExitUsage);
    }
    // Ends the options, so a file name that begins with "-" is not read as one.
    lrzsz.push_back("--");
    lrzsz.insert(lrzsz.end(), files.begin(), files.end());
    cancelled = run(lrzsz, -1, status, last_message);
    // Files are listed in the summary only after a clean exit; a batch that fails part way lists
    // none.
    if (!cancelled && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      for (const std::string& file : files) {
        struct stat st {};
        const size_t slash = file.find_last_of('/');
        stat(file.c_str(), &st);
        end.files.push_back(
            {slash == std::string::npos ? file : file.substr(slash + 1), (long long)st.st_size});
      }
    }
  } else {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) end.directory = cwd;
    // Held open until the files are moved, so the private directory and the final names are
    // resolved against the same directory throughout.
    const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string private_dir = here < 0 ? "" : korvex::dsz::make_private_dir(here);
    if (private_dir.empty()) {
      // The sender is told at once rather than left waiting for a receiver.
      end.reason = "cannot write in " + (end.directory.empty() ? "." : end.directory) + ": " +
                   std::strerror(errno);
      // The reason is built before this call because its write could change errno.
      send_cancel();
      say(self + ": " + end.reason + "\r\n");
      return finish(kExitFailed);
    }
    // O_NOFOLLOW makes the open fail if the name has become a symbolic link.
    const int private_fd =
        openat(here, private_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (private_fd < 0) {
      // lrzsz never runs anywhere but in the private directory.
      end.reason = "cannot enter " + private_dir + ": " + std::strerror(errno);
      send_cancel();
      say(self + ": " + end.reason + "\r\n");
      unlinkat(here, private_dir.c_str(), AT_REMOVEDIR);
      return finish(kExitFailed);
    }
    if (command.protocol == korvex::dsz::Protocol::Xmodem) {
      lrzsz.push_back("--");
      // XMODEM carries no file name, so the receiver has to be given one.
      lrzsz.push_back(command.paths.empty() ? "XMODEM.DAT"
                                            : korvex::dsz::safe_name(command.paths[0]));
    }
    cancelled = run(lrzsz, private_fd, status, last_message);
    close(private_fd);
    std::vector<std::string> problems;
    // Runs after cancelled and failed transfers too, and before finish(), which reports the files
    // collected here.
    for (const korvex::dsz::MovedFile& file :
         korvex::dsz::move_received(here, private_dir, store_rules(here), problems)) {
      std::string text = "Stored " + korvex::dsz::printable(file.stored) + " (" +
                         std::to_string(file.size) + " bytes";
      if (file.stored != file.offered)
        text += ", offered as " + korvex::dsz::printable(file.offered);
      if (file.terminal_name) text += ": that name is the terminal's own";
      say(text + ")\r\n");
      end.files.push_back({file.stored, file.size});
    }
    for (const std::string& p : problems) say(self + ": " + p + "\r\n");
    if (!problems.empty()) last_message = problems.back();
    close(here);
  }
  if (cancelled) {
    // run() has already reaped lrzsz, so these bytes cannot mix with its output on the line.
    send_cancel();
    say(self + ": transfer cancelled\r\n");
    return finish(kExitCancelled);
  }
  // A child ended by a signal has no exit code and counts as failed.
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  say(self + (ok ? ": transfer complete\r\n" : ": transfer failed\r\n"));
  if (!ok) end.reason = last_message.empty() ? "the protocol program gave up" : last_message;
  return finish(ok ? kExitDone : kExitFailed);
}
