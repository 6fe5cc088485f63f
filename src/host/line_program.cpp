#include "host/line_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace korvex::host {

ChildOutcome run_line_program(machine::HostPort& host, const LineProgramRun& run) {
  ChildCommand command = run.command;
  int key_pipe[2] = {-1, -1};
  if (run.keys) {
    // The program's end blocks as a terminal would; ours never waits.
    if (pipe2(key_pipe, O_CLOEXEC) != 0 || fcntl(key_pipe[1], F_SETFL, O_NONBLOCK) != 0) {
      for (int fd : key_pipe) {
        if (fd >= 0) ::close(fd);
      }
      ChildOutcome failed;
      failed.error = "no pipe for the program's keys";
      return failed;
    }
    command.keys = key_pipe[0];
    command.environment.push_back("KORVEX_KEYS=3");
  }
  std::mutex mutex;
  std::string errors;
  std::atomic<bool> done{false};
  LineChild child(run.line, run.resume, [&](std::string_view text) {
    {
      std::lock_guard lock(mutex);
      errors.append(text);
    }
    host.wake();
  });
  ChildOutcome outcome;
  std::thread worker([&] {
    outcome = child.run(command);
    done = true;
    host.wake();
  });
  bool stop_pending = false;
  bool stopped = false;
  for (;;) {
    host.poll();
    std::string text;
    {
      std::lock_guard lock(mutex);
      text.swap(errors);
    }
    if (!text.empty() && run.show) run.show(text);
    if (done) break;
    if (run.keys) {
      const std::string typed = run.keys();
      if (!typed.empty() && ::write(key_pipe[1], typed.data(), typed.size()) < 0) {
        // A full pipe: the program is not reading its keys; these are let go.
      }
    } else if (!stop_pending && run.stop_wanted && run.stop_wanted()) {
      stop_pending = true;
    }
    if (stop_pending && !stopped) {
      // Until the program is running there is nothing to signal yet; that
      // moment wakes nobody, so it is looked for in short steps.
      if (!child.running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      stopped = true;
      child.stop();
    }
    host.idle(machine::HostPort::kNoDeadline);
  }
  worker.join();
  for (int fd : key_pipe) {
    if (fd >= 0) ::close(fd);
  }
  std::string rest;
  {
    std::lock_guard lock(mutex);
    rest.swap(errors);
  }
  if (!rest.empty() && run.show) run.show(rest);
  return outcome;
}

}  // namespace korvex::host
