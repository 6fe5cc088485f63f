/*
 * Starts real shells on a pseudo-terminal, types at them, and judges prepare_shell_start by the
 * exit code, the screen and the home directory afterwards. Each ShellCase gives a shell, a word
 * and the user's files; the parameterised test writes those files into a temporary home, builds a
 * ShellStart and hands it to run_on_pty, which returns a PtyRun. The typed text ends with "exit
 * 7", so the exit code tells whether the word (0) or that last line (7) ended the shell. The two
 * plain tests at the end compare the ShellStart alone and run nothing.
 */
#include "host/shell_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"

namespace korvex::host {
namespace {

namespace fs = std::filesystem;

// The defaults describe a run that never started, which is also what run_on_pty returns when no
// terminal can be had. exit_code stays -1 for a shell that a signal or the time limit ended.
struct PtyRun {
  bool ended = false;
  int exit_code = -1;
  std::string output;
};

// The result borrows the strings' memory: the vector passed in must outlive it unchanged. execve
// finds the end of each array by the null pointer.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Runs the shell on a pseudo-terminal of its own, as a user's terminal
// would run it; once `ready` has been shown, types `typed`, and waits
// (within a generous limit) for the shell to end.
PtyRun run_on_pty(const ShellStart& start, const std::string& ready, const std::string& typed) {
  PtyRun run;
  // O_NOCTTY keeps the new terminal from becoming the test program's own controlling terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  char name[128];
  if (ptsname_r(master, name, sizeof name) != 0) return run;
  // Built before the fork, so the child has nothing left to allocate before execve.
  const std::vector<char*> argv = pointers(start.argv);
  const std::vector<char*> envp = pointers(start.environment);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only the leader of a session that has no terminal yet can take one with TIOCSCTTY, so this
    // comes before the ioctl.
    setsid();
    const int slave = open(name, O_RDWR);
    if (slave < 0) _exit(126);
    ioctl(slave, TIOCSCTTY, 0);
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &size);
    // The terminal becomes standard input, output and error first; the next call then closes
    // everything from 3 up, so that the shell inherits no descriptor of the test's.
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    syscall(SYS_close_range, 3u, ~0u, 0u);
    execve(argv[0], argv.data(), envp.data());
    // Reached only if execve fails. _exit skips the exit handlers and buffered output copied from
    // the parent, and 127, like 126 above, cannot be taken for the 0 or 7 that the cases expect.
    _exit(127);
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool typed_yet = false;
  int status = 0;
  while (std::chrono::steady_clock::now() < limit) {
    pollfd p{master, POLLIN, 0};
    // The 100 ms timeout keeps the loop looking at the child and the clock while the shell is
    // silent. Once the shell has gone, read may fail; that adds nothing, and waitpid below ends
    // the loop.
    if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) run.output.append(buffer, size_t(n));
    }
    // The search covers all the output so far, so a prompt split over two reads is still found.
    // typed_yet stops the text from being sent again at later prompts.
    if (!typed_yet && run.output.find(ready) != std::string::npos) {
      typed_yet = write(master, typed.data(), typed.size()) == ssize_t(typed.size());
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      run.ended = true;
      break;
    }
  }
  // A shell still running at the limit is killed and then waited for, so no zombie stays behind;
  // ended remains false.
  if (!run.ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(master);
  if (run.ended && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

// Every file below the directory with its content.
std::map<std::string, std::string> tree(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Directories are passed over, so the comparison of two trees covers files and their bytes
    // only.
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// Each text in home must hold "echo ", a word and a newline, because the test cuts the word out
// from between them and looks for it on the screen.
struct ShellCase {
  const char* name;
  const char* shell;
  const char* word;                         // what the user types
  std::map<std::string, std::string> home;  // the user's files
  std::vector<std::string> variables;       // the user's own, NAME=value; @HOME@ is the home
  bool ours;                                // started through prepare_shell_start
  int exit_code;                            // 0: the word left the shell; 7: "exit 7" did
  const char* variables_seen;               // as the shell's children see ENV and ZDOTDIR
};

class ShellStartTest : public testing::TestWithParam<ShellCase> {};

// Each round searches from the start again, so the home path must not itself contain @HOME@, or
// the loop would not end.
std::string with_home(std::string text, const std::string& home) {
  for (size_t at; (at = text.find("@HOME@")) != std::string::npos;) text.replace(at, 6, home);
  return text;
}

TEST_P(ShellStartTest, TheWordOnTheScreenLeavesTheShellAndTheUsersFilesAreRead) {
  const ShellCase& c = GetParam();
  if (access(c.shell, X_OK) != 0) GTEST_SKIP() << c.shell << " is not installed";
  // The user's home and the directory given to prepare_shell_start are kept apart, so a file
  // written into the wrong one shows up when the home is compared at the end.
  fakes::TempDir home, ours;
  for (const auto& [path, text] : c.home) home.write_file(path, text);
  const auto before = tree(home.path());

  // Built from nothing, so the test runner's own variables do not reach the shell. PS1 is the
  // prompt that run_on_pty waits for; kReady sets it again from the user's files.
  std::vector<std::string> environment = {"HOME=" + home.path(), "PATH=/usr/bin:/bin", "TERM=dumb",
                                          "PS1=READY> ", "HISTFILE="};
  for (const std::string& v : c.variables) environment.push_back(with_home(v, home.path()));
  const ShellStart start = c.ours ? prepare_shell_start(c.shell, ours.path(), environment)
                                  : ShellStart{{c.shell}, environment};
  // A child of the shell shows its environment; then the word, and a line
  // that ends any shell that is still there.
  const std::string typed = "sh -c 'echo \"V=[${ENV-unset}][${ZDOTDIR-unset}][${KORVEX_USER_ENV-}" +
                            std::string("${KORVEX_USER_ZDOTDIR-}]\"'\r") + c.word + "\rexit 7\r";
  // All three lines go out at once, each ended by \r as the Enter key does. In plain_bash, EXIT is
  // an unknown command, so the shell reads on to "exit 7" and returns 7; in the case "bash" the
  // word ends it first, with 0.
  const PtyRun run = run_on_pty(start, "READY> ", typed);
  ASSERT_TRUE(run.ended) << run.output;
  EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
  // Each of the user's files says a word when it is read.
  for (const auto& [path, text] : c.home) {
    // For kReady this skips past "echo " and takes the text up to the newline, USER-RC-READ.
    const size_t echo = text.find("echo ") + 5;
    const std::string word = text.substr(echo, text.find('\n', echo) - echo);
    EXPECT_NE(run.output.find(word), std::string::npos) << path << " not read: " << run.output;
  }
  // The terminal also echoes the typed command, but there the text reads V=[${ENV-unset}]; only
  // the child's expanded line can match. The last brackets must be empty: neither KORVEX_USER_
  // variable may reach the shell's children with a value.
  EXPECT_NE(run.output.find(with_home(c.variables_seen, home.path())), std::string::npos)
      << run.output;
  EXPECT_EQ(tree(home.path()), before);  // nothing of the user's written
}

// PROMPT is zsh's other name for PS1; to bash and dash it is just a variable, so one line serves
// all of them.
const char* kReady = "PS1='READY> '; PROMPT='READY> '; echo USER-RC-READ\n";

// The name of each case becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Shells, ShellStartTest,
    testing::Values(
        ShellCase{
            "bash", "/bin/bash", "EXIT", {{".bashrc", kReady}}, {}, true, 0, "V=[unset][unset][]"},
        ShellCase{"bash_mixed_case",
                  "/bin/bash",
                  "eXiT",
                  {{".bashrc", kReady}},
                  {},
                  true,
                  0,
                  "V=[unset][unset][]"},
        ShellCase{"bash_lower_case",
                  "/bin/bash",
                  "exit",
                  {{".bashrc", kReady}},
                  {},
                  true,
                  0,
                  "V=[unset][unset][]"},
        // The user's ENV is expanded as the shell itself expands it.
        ShellCase{"dash_with_the_users_env",
                  "/bin/dash",
                  "Exit",
                  {{".shinit", kReady}},
                  {"ENV=$HOME/.shinit"},
                  true,
                  0,
                  "V=[$HOME/.shinit][unset][]"},
        ShellCase{"sh_with_the_users_env",
                  "/bin/sh",
                  "EXIT",
                  {{"my env", kReady}},
                  {"ENV=@HOME@/my env"},
                  true,
                  0,
                  "V=[@HOME@/my env][unset][]"},
        ShellCase{"zsh",
                  "/usr/bin/zsh",
                  "EXIT",
                  {{".zshenv", "echo USER-ZSHENV\n"}, {".zshrc", kReady}},
                  {},
                  true,
                  0,
                  "V=[unset][unset][]"},
        ShellCase{"zsh_with_the_users_zdotdir",
                  "/usr/bin/zsh",
                  "Exit",
                  {{"zdot/.zshenv", "echo USER-ZSHENV\n"}, {"zdot/.zshrc", kReady}},
                  {"ZDOTDIR=@HOME@/zdot"},
                  true,
                  0,
                  "V=[unset][@HOME@/zdot][]"},
        // Started as they are, the shells do not know the word: the next line
        // ends them.
        ShellCase{"plain_bash",
                  "/bin/bash",
                  "EXIT",
                  {{".bashrc", kReady}},
                  {},
                  false,
                  7,
                  "V=[unset][unset][]"},
        ShellCase{"plain_dash",
                  "/bin/dash",
                  "EXIT",
                  {{".shinit", kReady}},
                  {"ENV=@HOME@/.shinit"},
                  false,
                  7,
                  "V=[@HOME@/.shinit][unset][]"}),
    [](const testing::TestParamInfo<ShellCase>& info) { return std::string(info.param.name); });

// No shell is run here, so none need be installed. /opt/bash5 shows that a name merely beginning
// with "bash" is not treated as bash.
TEST(ShellStart, OtherShellsStartAsTheyAre) {
  fakes::TempDir ours;
  const std::vector<std::string> environment = {"HOME=/home/anna", "ENV=/home/anna/.kshrc"};
  for (const char* shell : {"/usr/bin/fish", "/bin/mksh", "/opt/bash5"}) {
    const ShellStart start = prepare_shell_start(shell, ours.path(), environment);
    EXPECT_EQ(start.argv, std::vector<std::string>{shell});
    EXPECT_EQ(start.environment, environment);
  }
  EXPECT_TRUE(fs::is_empty(ours.path()));
}

// bash is a shell that would otherwise be prepared; with an empty directory path its arguments and
// environment come back unchanged.
TEST(ShellStart, WithoutAPrivateDirectoryTheShellStartsAsItIs) {
  const std::vector<std::string> environment = {"HOME=/home/anna"};
  const ShellStart start = prepare_shell_start("/bin/bash", "", environment);
  EXPECT_EQ(start.argv, std::vector<std::string>{"/bin/bash"});
  EXPECT_EQ(start.environment, environment);
}

}  // namespace
}  // namespace korvex::host
