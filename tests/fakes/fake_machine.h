// The fake machine for tests: a virtual clock that advances only when the
// program waits, a scripted keyboard and mouse, and the POSIX DOS layer on a
// fresh temporary directory mapped as drive C:.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "fakes/fake_printer.h"
#include "fakes/fake_random.h"
#include "host/posix_dos.h"
#include "machine/machine.h"

namespace korvex::fakes {

class FakeSampleDevice;

// Local time 13:45:30.57 on Wednesday 12-23-2026 at virtual time 0.
class VirtualClock : public machine::Clock {
 public:
  machine::LocalTime local_time() override;
  int64_t monotonic_ms() override { return now_ms_; }

  void advance(int64_t ms) { now_ms_ += ms; }
  // The local time at virtual time 0.
  void set_start(const machine::LocalTime& start) { start_ = start; }

 private:
  machine::LocalTime start_{2026, 12, 23, 3, 13, 45, 30, 57};
  int64_t now_ms_ = 0;
};

// Thrown when the program waits for input that the script no longer supplies,
// so that a test fails instead of hanging.
struct FakeStall : std::runtime_error {
  FakeStall() : std::runtime_error("the program waited with no scripted input left") {}
};

class FakeHost : public machine::HostPort {
 public:
  explicit FakeHost(VirtualClock& clock) : clock_(clock) {}
  void bind(machine::Machine& machine) { machine_ = &machine; }

  void poll() override;
  // Runs the steps that are due; with none due, moves the virtual clock on to
  // whichever comes first, the deadline or the next step. A wait with neither
  // creeps on a millisecond at a time, so that bytes another thread injects
  // can arrive, until the stall limit.
  void idle(int64_t deadline_ms) override;
  void present() override {
    ++presents;
    if (on_draw) on_draw();
  }
  void wake() override { wakes.fetch_add(1, std::memory_order_relaxed); }

  // Script: each step happens `after_ms` after the previous step happened.
  void then(int64_t after_ms, std::function<void(machine::Machine&)> step);
  // Keys: one event per key string, `gap_ms` apart.
  void key(const std::string& key_string, int64_t gap_ms = 20);
  void type(const std::string& text, int64_t gap_ms = 20);  // one key per character
  // Mouse: move to the 1-based cell, press the buttons, release after hold_ms.
  void click(int row, int column, uint16_t buttons = 1, int64_t hold_ms = 50, int64_t gap_ms = 20);
  void move_mouse(int row, int column, int64_t gap_ms = 20);
  bool script_done() const { return script_.empty(); }
  // Forgets the script and the counts, for a machine used again with its
  // clock set back to 0 (a fuzz target keeps one machine for all inputs).
  void restart();

  // How long the program may wait after the script ran out before FakeStall.
  int64_t stall_limit_ms = 60'000;
  int64_t idles = 0;
  int64_t presents = 0;
  int64_t polls = 0;
  // Called wherever a host may draw the screen: every poll, idle and present.
  std::function<void()> on_draw;
  std::atomic<int64_t> wakes{0};

 private:
  bool run_due_steps();  // true when a step ran

  struct Step {
    int64_t after_ms;
    std::function<void(machine::Machine&)> act;
  };
  VirtualClock& clock_;
  machine::Machine* machine_ = nullptr;
  std::deque<Step> script_;
  int64_t last_step_ms_ = 0;
  int64_t ran_dry_at_ms_ = -1;
  bool stepped_since_idle_ = false;
};

// A temporary directory removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes or reads a file below the directory (host path relative to it).
  void write_file(const std::string& relative, const std::string& bytes) const;
  std::string read_file(const std::string& relative) const;
  bool exists(const std::string& relative) const;

 private:
  std::string path_;
};

// Records every run-time error reported, and answers nothing.
class RecordingErrors : public machine::RunTimeErrors {
 public:
  void report(int error_number) override { errors.push_back(error_number); }
  std::vector<int> errors;
};

struct FakeMachine {
  FakeMachine();
  ~FakeMachine();
  TempDir dir;
  VirtualClock clock;
  host::PosixDos dos;
  FakeHost host;
  // A card at 0x220 (FakeSoundCards::kBase); see fakes/fake_sound.h.
  std::unique_ptr<FakeSampleDevice> sound_device;
  std::unique_ptr<machine::SoundCards> sound_cards;
  FakePrinter printer;
  FakeRandom random;
  machine::Machine machine;
  RecordingErrors errors;

  // The text of a screen row (1-based), 80 characters.
  std::string row_text(int row) const;
  uint8_t attr_at(int row, int column) const;  // 1-based
  uint8_t char_at(int row, int column) const;  // 1-based
};

}  // namespace korvex::fakes
