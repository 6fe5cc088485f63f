#include "host/host_shell.h"

#include <errno.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "host/shell_start.h"
#include "host/terminal/cp437.h"

extern char** environ;

namespace korvex::host {

namespace {

// While the shell runs, Ctrl-C and Ctrl-\ on the terminal are the shell's:
// the terminal itself ignores them, as system() does.
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~IgnoreInterrupts() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

// A directory of our own for the shell's start-up files, removed with them.
class PrivateDir {
 public:
  PrivateDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/korvex-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~PrivateDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  // Empty when none could be made: the shell then starts as it is.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The strings as the null-ended array exec wants.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// In the child between fork and exec: every descriptor above standard error
// goes, whatever the parent had open without close-on-exec (one inherited
// from whoever started korvex, say).
void close_all_but_standard() {
#ifdef SYS_close_range
  ::syscall(SYS_close_range, 3u, ~0u, 0u);
#endif
}

void write_all(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace

std::string page_text_to_cursor(const machine::Video& video) {
  constexpr int kColumns = 80;
  const int last_row = std::min(int(video.cursor_row()), 24);
  std::string text;
  size_t useful = 0;
  for (int row = 0; row <= last_row; ++row) {
    const uint8_t* cells = video.page() + row * kColumns * 2;
    int end = kColumns;
    while (end > 0 && (cells[(end - 1) * 2] == ' ' || cells[(end - 1) * 2] == 0)) --end;
    for (int column = 0; column < end; ++column) {
      text += cp437_to_ascii(cells[column * 2]);
    }
    if (end > 0) useful = text.size() + 2;
    text += "\r\n";
  }
  text.resize(useful);
  return text;
}

bool HostShell::run(const std::string& dos_dir) {
  const char* env_shell = std::getenv("SHELL");
  const std::string shell = env_shell != nullptr && *env_shell != '\0' ? env_shell : "/bin/sh";
  const std::string directory = dos_.host_path(dos_dir);

  // The start-up files that teach the shell EXIT live while it runs.
  PrivateDir private_dir;
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  const ShellStart start = prepare_shell_start(shell, private_dir.path(), environment);
  const std::vector<char*> argv = pointers(start.argv);
  const std::vector<char*> envp = pointers(start.environment);

  const std::string error_enter = "korvex: cannot enter " + directory + "\n";
  const std::string error_run = "korvex: cannot run " + shell + "\n";
  auto say = [](const std::string& text) {
    ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
  };
  const std::string shown = page_text_to_cursor(video_);
  terminal_.suspend();
  // The screen as the program cleared it, with its message on top.
  write_all("\033[H\033[2J" + shown);
  bool started = false;
  {
    IgnoreInterrupts quiet;
    const pid_t pid = ::fork();
    if (pid == 0) {
      signal(SIGINT, SIG_DFL);
      signal(SIGQUIT, SIG_DFL);
      // Only async-signal-safe calls between fork and exec: the line
      // readers are threads.
      if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
        say(error_enter);
      }
      close_all_but_standard();
      ::execve(shell.c_str(), argv.data(), envp.data());
      say(error_run);
      ::_exit(127);
    }
    if (pid > 0) {
      started = true;
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  terminal_.resume();
  return started;
}

}  // namespace korvex::host
