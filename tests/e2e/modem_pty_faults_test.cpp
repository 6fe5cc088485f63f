// The stand-alone korvex-modem on its pseudo-terminal, driven the way
// terminal programs drive a modem: a program that never reads, programs
// that dial and let go at once, a far side that floods, a raw echo server,
// the usual init strings, and where calls are answered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "unit/host/lines/line_test_support.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using korvex::host::testing::connect_loopback;
using korvex::host::testing::kPatience;
using korvex::host::testing::LoopbackListener;

// A korvex-modem process of the test's own, ended when the test ends.
class ModemProcess {
 public:
  explicit ModemProcess(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    args.insert(args.begin(), KORVEX_MODEM_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn(&pid_, KORVEX_MODEM_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // "korvex-modem: virtual modem on /dev/pts/N, answering on TCP port P of A"
    std::string line;
    auto deadline = Clock::now() + kPatience;
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      char c;
      if (::read(out[0], &c, 1) != 1) break;
      line += c;
    }
    ::close(out[0]);
    size_t on = line.find(" on ");
    if (on != std::string::npos)
      slave_ = line.substr(on + 4, line.find_first_of(",\n", on + 4) - on - 4);
    size_t port = line.find("TCP port ");
    if (port != std::string::npos) port_ = uint16_t(std::stoi(line.substr(port + 9)));
  }
  ~ModemProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  const std::string& slave() const { return slave_; }
  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Resident memory in KiB.
  long resident_kib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
  }

 private:
  pid_t pid_ = -1;
  std::string slave_;
  uint16_t port_ = 0;
};

// A program holding the pseudo-terminal open.
class Program {
 public:
  explicit Program(const std::string& slave) {
    fd_ = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (fd_ >= 0 && tcgetattr(fd_, &tio) == 0) {
      cfmakeraw(&tio);
      tcsetattr(fd_, TCSANOW, &tio);
    }
  }
  ~Program() { close(); }
  bool is_open() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void write(const std::string& bytes) {
    size_t done = 0;
    auto deadline = Clock::now() + kPatience;
    while (done < bytes.size() && Clock::now() < deadline) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += size_t(n);
      } else {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 100);
      }
    }
    ASSERT_EQ(done, bytes.size());
  }
  // Writes the byte over and over for as long as it is taken (stopping when
  // nothing more went in for the given time), at most limit; how many went.
  size_t write_while_taken(const std::string& pattern, size_t limit,
                           std::chrono::milliseconds stall = 500ms) {
    std::string block;
    while (block.size() < 4096) block += pattern;
    size_t taken = 0;
    while (taken < limit) {
      ssize_t n = ::write(fd_, block.data() + taken % pattern.size(),
                          std::min(block.size() - pattern.size(), limit - taken));
      if (n > 0) {
        taken += size_t(n);
        continue;
      }
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, int(stall.count())) != 1) break;
    }
    return taken;
  }
  // Reads until what has come holds the text; true if it came in time.
  bool wait_for(const std::string& text, std::chrono::milliseconds limit = kPatience) {
    auto deadline = Clock::now() + limit;
    while (seen_.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, int(std::min<long long>(left.count(), 100))) != 1) continue;
      char buffer[4096];
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) seen_.append(buffer, size_t(n));
    }
    return true;
  }
  // Reads until nothing more comes for the given time.
  void drain(std::chrono::milliseconds quiet = 500ms) {
    auto deadline = Clock::now() + 60s;
    while (Clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, int(quiet.count())) != 1) return;
      char buffer[4096];
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return;
      seen_.append(buffer, size_t(n));
    }
  }
  std::string take() {
    std::string s;
    s.swap(seen_);
    return s;
  }
  // Bytes that wait to be read by the program.
  int waiting() const {
    int n = 0;
    return ioctl(fd_, FIONREAD, &n) == 0 ? n : -1;
  }
  const std::string& seen() const { return seen_; }

 private:
  int fd_ = -1;
  std::string seen_;
};

// Types a command until it is answered, at most three times: a program that
// opens the line within microseconds of the last one's close, while that
// one's final bytes are still unread, gets those bytes with its own (a dial
// that its own first line then ends).
bool answered(Program& program, const std::string& command, const std::string& answer) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    program.write(command);
    if (program.wait_for(answer, 2s)) return true;
  }
  return false;
}

// A far side on 127.0.0.1 that takes any number of calls and keeps what
// each sends; it can echo, or flood a call.
class FarSide {
 public:
  enum class Mode { silent, greet, echo, flood };
  explicit FarSide(Mode mode) : mode_(mode) {
    thread_ = std::thread([this] { run(); });
  }
  ~FarSide() {
    stop_ = true;
    thread_.join();
    for (int fd : calls_) ::close(fd);
  }
  uint16_t port() const { return listener_.port; }
  std::string received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  int calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(calls_.size());
  }
  int hang_ups() const { return hang_ups_; }
  size_t sent() const { return sent_; }
  // Waits until the flood has got nothing more out for two seconds: every
  // buffer on the way is full (the pseudo-terminal's take a line's worth of
  // a second or more to fill).
  bool wait_flood_stalled() {
    auto deadline = Clock::now() + 3 * kPatience;
    size_t before = sent_;
    auto quiet_since = Clock::now();
    while (Clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
      if (sent_ != before) {
        before = sent_;
        quiet_since = Clock::now();
      } else if (before > 0 && Clock::now() - quiet_since > 2s) {
        return true;
      }
    }
    return false;
  }

 private:
  void run() {
    std::string chunk(4096, 'f');
    std::vector<bool> open;
    while (!stop_) {
      std::vector<pollfd> fds{{listener_.fd, POLLIN, 0}};
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < calls_.size(); ++i) {
          short events = open[i] ? POLLIN : 0;
          if (open[i] && mode_ == Mode::flood) events |= POLLOUT;
          fds.push_back({open[i] ? calls_[i] : -1, events, 0});
        }
      }
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        int fd = listener_.accept_one();
        if (fd >= 0) {
          fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
          if (mode_ == Mode::greet) ::send(fd, "hello\r\n", 7, MSG_NOSIGNAL);
          std::lock_guard<std::mutex> lock(mutex_);
          calls_.push_back(fd);
          open.push_back(true);
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].fd < 0) continue;
        char buffer[4096];
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
          ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
          if (n > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.append(buffer, size_t(n));
            if (mode_ == Mode::echo) ::send(fds[i].fd, buffer, size_t(n), MSG_NOSIGNAL);
          } else if (n == 0 || errno != EAGAIN) {
            open[i - 1] = false;
            ++hang_ups_;
            continue;
          }
        }
        if (fds[i].revents & POLLOUT) {
          ssize_t n = ::send(fds[i].fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
          if (n > 0) sent_ += size_t(n);
        }
      }
    }
  }

  const Mode mode_;
  LoopbackListener listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<int> calls_;
  std::string received_;
  std::atomic<int> hang_ups_{0};
  std::atomic<size_t> sent_{0};
};

std::string dial(uint16_t port, const std::string& suffix = "") {
  return "ATDT127.0.0.1:" + std::to_string(port) + suffix + "\r";
}

// Fault: typed input in command mode was taken at full speed while its echo
// left at the line's speed, so the modem grew without end.
TEST(ModemPty, CommandModeInputWaitsWhileTheEchoIsNotRead) {
  ModemProcess modem({"--baud", "115200", "--modem-listen", "0"});
  ASSERT_FALSE(modem.slave().empty());
  Program program(modem.slave());
  ASSERT_TRUE(program.is_open());
  long before = modem.resident_kib();
  // Never a command, never read: 64 MiB offered.
  size_t taken = program.write_while_taken("x", 64u << 20);
  EXPECT_LT(taken, 256u * 1024) << "taken at full speed";
  EXPECT_LT(modem.resident_kib() - before, 16 * 1024);
  // All of it comes back as echo, then a command is answered.
  ASSERT_TRUE(program.wait_for(std::string(taken, 'x'), 60s));
  program.take();
  program.write("AT\r");
  EXPECT_TRUE(program.wait_for("AT\r\r\nOK\r\n", 5s)) << program.seen();
}

TEST(ModemPty, RepeatedLongAnswersStayBounded) {
  ModemProcess modem({"--baud", "115200", "--modem-listen", "0"});
  Program program(modem.slave());
  ASSERT_TRUE(program.is_open());
  long before = modem.resident_kib();
  program.write("AT" + std::string(248, 'I') + "\r");
  size_t taken = program.write_while_taken("A/", 200000);  // 100,000 repeats offered
  EXPECT_LT(taken, 256u * 1024);
  EXPECT_LT(modem.resident_kib() - before, 16 * 1024);
  // Letting go drops what was queued for this program; the next one, which
  // starts a moment later, is answered at once.
  program.close();
  std::this_thread::sleep_for(50ms);
  Program next(modem.slave());
  EXPECT_TRUE(answered(next, "ATE1\r", "ATE1\r\r\nOK\r\n")) << next.seen().size();
}

// Fault: a program that opened the line, dialled and closed it at once often
// left the call up, and the next program's commands went to the far side.
TEST(ModemPty, EveryCloseAfterADialHangsUp) {
  FarSide far(FarSide::Mode::greet);  // connected at once
  ModemProcess modem({"--baud", "115200", "--modem-listen", "0"});
  for (int cycle = 0; cycle < 32; ++cycle) {
    {
      Program dialler(modem.slave());
      ASSERT_TRUE(dialler.is_open());
      dialler.write(dial(far.port()));
      // Held from not at all to a few tenths of a second.
      std::this_thread::sleep_for(std::chrono::milliseconds((cycle % 8) * 40));
    }
    // A call that came up ends with the close. Mostly the next program
    // starts after that; every fourth one opens the line at once.
    if (cycle % 4 != 0) {
      ASSERT_TRUE(korvex::host::testing::eventually([&] { return far.hang_ups() == far.calls(); }))
          << "cycle " << cycle << ": the call stayed up";
    }
    // The next program is answered in command mode.
    Program next(modem.slave());
    ASSERT_TRUE(answered(next, "AT\r", "\r\nOK\r\n")) << "cycle " << cycle << ": " << next.seen();
  }
  EXPECT_EQ(far.received(), "");  // nothing typed ever reached it
  EXPECT_TRUE(korvex::host::testing::eventually([&] { return far.hang_ups() == far.calls(); }))
      << far.calls() << " calls, " << far.hang_ups() << " hung up";
}

// Fault: with the pseudo-terminal full the modem's worker waited for room,
// so the escape's guard time never ended and "+++", silence and "ATH0" all
// went to the far side as data.
TEST(ModemPty, EscapeAndHangUpWhileTheProgramReadsNothing) {
  FarSide far(FarSide::Mode::flood);
  ModemProcess modem({"--baud", "115200", "--modem-listen", "0"});
  Program program(modem.slave());
  program.write("ATS12=5\r");  // a guard time of 100 ms
  ASSERT_TRUE(program.wait_for("OK\r\n"));
  program.write(dial(far.port(), "/raw"));
  ASSERT_TRUE(program.wait_for("CONNECT"));
  // From now on the program reads nothing: the pseudo-terminal fills up.
  ASSERT_TRUE(korvex::host::testing::eventually([&] { return program.waiting() >= 4000; }))
      << program.waiting();
  ASSERT_TRUE(far.wait_flood_stalled());
  std::this_thread::sleep_for(200ms);  // the guard time before
  program.write("+++");
  std::this_thread::sleep_for(200ms);  // and after
  program.write("ATH0\r");
  EXPECT_TRUE(korvex::host::testing::eventually([&] { return far.hang_ups() == 1; }));
  EXPECT_EQ(far.received(), "+++");
}

// Fault: in automatic mode the modem's own 0xFF, echoed by a raw server, was
// taken for telnet.
TEST(ModemPty, RawEchoServerGetsAndGivesBackEveryByte) {
  FarSide far(FarSide::Mode::echo);
  ModemProcess modem({"--baud", "115200", "--modem-listen", "0", "--no-pacing"});
  Program program(modem.slave());
  program.write(dial(far.port()));
  ASSERT_TRUE(program.wait_for("CONNECT 115200\r\n"));
  program.take();
  // Opening with what a telnet layer would take for itself.
  std::string data("\xff\xfb\x01\xff\xfa\x18\x01\xff\xf0\xff\xff", 11);
  for (int round = 0; round < 2; ++round)
    for (int b = 0; b < 256; ++b) data += char(255 - b);
  program.write(data);
  ASSERT_TRUE(program.wait_for(data)) << program.seen().size();
  EXPECT_EQ(program.take(), data);
  EXPECT_EQ(far.received(), data);
}

// Fault: common init strings gave ERROR and stopped a terminal's set-up.
TEST(ModemPty, UsualInitStringsAndResultSets) {
  FarSide far(FarSide::Mode::silent);
  ModemProcess modem({"--baud", "57600", "--modem-listen", "0"});
  Program program(modem.slave());
  for (const char* init : {"AT&F&C1&D2&K3", "AT&FE1V1Q0X4&C1&D2S0=0S7=60&K3\\N3%C1M1L2+FCLASS=0",
                           "ATB0N1W2L1M0&S0&T0&Q5&Y0\\N3%C0S95=44+MS=V34", "AT&W", "AT&F1X0"}) {
    program.take();
    program.write(std::string(init) + "\r");
    ASSERT_TRUE(program.wait_for(std::string(init) + "\r\r\nOK\r\n"))
        << init << ": " << program.seen();
  }
  program.take();
  program.write(dial(far.port()));  // X0: CONNECT without the speed
  ASSERT_TRUE(program.wait_for("\r\nCONNECT\r\n")) << program.seen();
}

// The listening socket's address as /proc/net/tcp (or tcp6) lists it.
std::string listening_address(const char* table, uint16_t port) {
  std::ifstream tcp(table);
  std::string line;
  char want[8];
  std::snprintf(want, sizeof want, ":%04X", port);
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == want)
      return local.substr(0, local.size() - 5);
  }
  return "";
}

// Fault: the modem answered on every interface by default.
TEST(ModemPty, AnswersOnLoopbackUnlessAnAddressIsGiven) {
  {
    ModemProcess modem({"--modem-listen", "0"});
    ASSERT_NE(modem.port(), 0);
    EXPECT_EQ(listening_address("/proc/net/tcp", modem.port()), "0100007F");
  }
  {
    ModemProcess modem({"--modem-listen", "0.0.0.0:0"});
    ASSERT_NE(modem.port(), 0);
    EXPECT_EQ(listening_address("/proc/net/tcp", modem.port()), "00000000");
  }
  {
    ModemProcess modem({"--modem-listen", "[::]:0"});
    if (modem.port() != 0) {  // a machine without IPv6 cannot listen there
      EXPECT_EQ(listening_address("/proc/net/tcp6", modem.port()),
                "00000000000000000000000000000000");
    }
  }
}

}  // namespace
