// One secure call between two qz7 programs, with this tool as the line
// between them: for bench/secure_call.sh.
//
// Each side gets a directory of its own with the parameter file S.KEY (the
// same random key stream, "O" and "A"), a WAV card in raw mode (speech in,
// exactly what is played out), its keys on descriptor 3 and the line on
// standard input and output. The tool passes the bytes across at the line
// speed (10 bits a byte, as a modem's serial side), counting them, and
// watches the listener's output file. After the given seconds of talking it
// presses Esc on the talker and waits for both to end.
//
// Prints: when each side's first message and the listener's first played
// sample came (from the start), the bytes each way per second of talk
// against the line's capacity, and the CPU time each program used per
// second of call.
//
//   korvex_secure_call QZ7 WORK-DIR O-IN.wav A-IN.wav LINE-BPS SECONDS
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void write_parameters(const std::string& path, const std::vector<int>& stream, char side) {
  std::ofstream f(path, std::ios::binary);
  f << "3F8\r\n4\r\n220\r\n8000\r\n";
  for (int v : stream) f << v << "\r\n";
  f << "3\r\n" << side << "\r\n";
}

struct Side {
  std::string dir;
  int line = -1;    // our end of its line
  int keys = -1;    // write end of its key pipe
  int errors = -1;  // read end of its standard error
  pid_t pid = 0;
  std::string said;  // what it wrote to standard error
  double first_said = -1;
  long long bytes_out = 0;  // what it sent on the line
  rusage usage{};
  int status = 0;
  bool ended = false;
};

void start(Side& s, const std::string& qz7, const std::string& in, long bps) {
  int line[2], keys[2], errors[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line);
  pipe2(keys, O_CLOEXEC);
  pipe2(errors, O_CLOEXEC);
  posix_spawn_file_actions_t a;
  posix_spawn_file_actions_init(&a);
  posix_spawn_file_actions_adddup2(&a, line[1], 0);
  posix_spawn_file_actions_adddup2(&a, line[1], 1);
  posix_spawn_file_actions_adddup2(&a, errors[1], 2);
  posix_spawn_file_actions_adddup2(&a, keys[0], 3);
  posix_spawn_file_actions_addchdir_np(&a, s.dir.c_str());
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back("KORVEX_KEYS=3");
  env.push_back("KORVEX_LINE_BPS=" + std::to_string(bps));
  env.push_back("KORVEX_SOUND=220=wav:" + in + "," + s.dir + "/out.wav,raw");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(qz7.c_str()), nullptr};
  const int rc = posix_spawn(&s.pid, qz7.c_str(), &a, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&a);
  if (rc != 0) {
    std::perror("qz7");
    std::exit(1);
  }
  close(line[1]);
  close(keys[0]);
  close(errors[1]);
  s.line = line[0];
  s.keys = keys[1];
  s.errors = errors[0];
  fcntl(s.line, F_SETFL, O_NONBLOCK);
  fcntl(s.errors, F_SETFL, O_NONBLOCK);
}

long file_size(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s QZ7 WORK-DIR O-IN.wav A-IN.wav LINE-BPS SECONDS\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const std::string qz7 = argv[1], work = argv[2];
  const long bps = std::atol(argv[5]);
  const double seconds = std::atof(argv[6]);
  std::random_device random;
  std::vector<int> stream(98);
  for (int& v : stream) v = int(random() & 255);
  Side o, a;
  o.dir = work + "/o";
  a.dir = work + "/a";
  for (Side* s : {&o, &a}) mkdir(s->dir.c_str(), 0700);
  write_parameters(o.dir + "/S.KEY", stream, 'O');
  write_parameters(a.dir + "/S.KEY", stream, 'A');

  const auto t0 = Clock::now();
  start(a, qz7, argv[4], bps);
  start(o, qz7, argv[3], bps);
  // The line: one byte every 10 / bps seconds each way at most.
  const double byte_time = 10.0 / double(bps);
  double o_free = 0, a_free = 0;  // when each direction can take the next byte
  double first_played = -1, talk_start = -1;
  long long o_bytes_talking = 0;
  bool esc_sent = false;
  const std::string out = a.dir + "/out.wav";
  while (!(o.ended && a.ended)) {
    pollfd p[4] = {
        {o.errors, POLLIN, 0}, {a.errors, POLLIN, 0}, {o.line, POLLIN, 0}, {a.line, POLLIN, 0}};
    poll(p, 4, 2);
    for (Side* s : {&o, &a}) {
      char text[512];
      const ssize_t n = read(s->errors, text, sizeof text);
      if (n > 0) {
        if (s->first_said < 0) s->first_said = since(t0);
        s->said.append(text, size_t(n));
      }
    }
    // Across, paced.
    const double now = since(t0);
    struct Way {
      Side* from;
      Side* to;
      double* free_at;
    };
    for (const Way& way : {Way{&o, &a, &o_free}, Way{&a, &o, &a_free}}) {
      Side* from = way.from;
      Side* to = way.to;
      double* free_at = way.free_at;
      while (*free_at <= now) {
        char c;
        if (read(from->line, &c, 1) != 1) break;
        if (write(to->line, &c, 1) != 1) break;
        ++from->bytes_out;
        if (from == &o && talk_start >= 0 && !esc_sent) ++o_bytes_talking;
        *free_at = std::max(*free_at, now) + byte_time;
      }
    }
    if (first_played < 0 && file_size(out) > 44) {
      first_played = now;
      talk_start = now;
    }
    if (!esc_sent && talk_start >= 0 && now - talk_start >= seconds) {
      const char esc = 27;
      if (write(o.keys, &esc, 1) != 1) std::perror("keys");
      esc_sent = true;
    }
    if (!esc_sent && now > seconds + 60) {
      std::fprintf(stderr, "no voice after %.0f s\n", now);
      kill(o.pid, SIGTERM);
      kill(a.pid, SIGTERM);
      esc_sent = true;
    }
    for (Side* s : {&o, &a}) {
      if (!s->ended && wait4(s->pid, &s->status, WNOHANG, &s->usage) == s->pid) s->ended = true;
    }
  }
  for (Side* s : {&o, &a}) {
    char text[512];
    ssize_t n;
    while ((n = read(s->errors, text, sizeof text)) > 0) s->said.append(text, size_t(n));
  }
  const double talked = seconds;
  auto cpu = [](const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  const double call = since(t0);
  std::printf("line %ld bit/s = %ld bytes/s capacity\n", bps, bps / 10);
  std::printf("first stderr line: O %.3f s, A %.3f s\n", o.first_said, a.first_said);
  std::printf("first sample played by A: %.3f s after both started\n", first_played);
  std::printf("O sent %.1f bytes/s while talking (%.1f %% of the line)\n",
              double(o_bytes_talking) / talked,
              100.0 * double(o_bytes_talking) / talked / (bps / 10.0));
  std::printf("bytes on the line: O->A %lld, A->O %lld over %.1f s\n", o.bytes_out, a.bytes_out,
              call);
  std::printf("CPU per second of call: O %.2f %%, A %.2f %% of one core\n",
              100 * cpu(o.usage) / call, 100 * cpu(a.usage) / call);
  std::printf("exit: O %d, A %d\n", WEXITSTATUS(o.status), WEXITSTATUS(a.status));
  std::printf("--- O said:\n%s--- A said:\n%s", o.said.c_str(), a.said.c_str());
  return 0;
}
