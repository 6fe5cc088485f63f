/*
 * Lets a test play the user and the passing of time. The test queues steps on the host, each
 * delayed from the one before; poll runs those that are due, and idle either runs them or moves
 * the virtual clock on towards the next step or the deadline. The rest sets up the machine on a
 * temporary directory and reads characters and attributes back from its video page.
 */
#include "fakes/fake_machine.h"

#include "fakes/fake_sound.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace korvex::fakes {

machine::LocalTime VirtualClock::local_time() {
  // Days are not rolled over: tests run for minutes of virtual time, and a
  // test of midnight sets a start just before it and expects the hours to
  // wrap within the same date.
  int64_t hundredths = ((int64_t(start_.hour) * 60 + start_.minute) * 60 + start_.second) * 100 +
                       start_.hundredths + now_ms_ / 10;
  // From 23:59:59.99 another 10 ms makes 8640000 hundredths, which wraps to 00:00:00.00.
  hundredths %= int64_t(24) * 3600 * 100;
  machine::LocalTime t = start_;
  t.hundredths = int(hundredths % 100);
  int64_t seconds = hundredths / 100;
  t.second = int(seconds % 60);
  t.minute = int(seconds / 60 % 60);
  t.hour = int(seconds / 3600);
  return t;
}

void FakeHost::then(int64_t after_ms, std::function<void(machine::Machine&)> step) {
  script_.push_back({after_ms, std::move(step)});
}

void FakeHost::key(const std::string& key_string, int64_t gap_ms) {
  then(gap_ms, [key_string](machine::Machine& m) { m.keyboard.push_key_string(key_string); });
}

void FakeHost::type(const std::string& text, int64_t gap_ms) {
  for (char c : text) key(std::string(1, c), gap_ms);
}

void FakeHost::move_mouse(int row, int column, int64_t gap_ms) {
  then(gap_ms, [row, column](machine::Machine& m) { m.mouse.host_move(column - 1, row - 1); });
}

// Queues two steps, so the delay of whatever is queued next counts from the release, not from the
// press.
void FakeHost::click(int row, int column, uint16_t buttons, int64_t hold_ms, int64_t gap_ms) {
  then(gap_ms, [row, column, buttons](machine::Machine& m) {
    m.mouse.host_move(column - 1, row - 1);
    m.mouse.host_buttons(buttons);
  });
  then(hold_ms, [](machine::Machine& m) { m.mouse.host_buttons(0); });
}

// Step times count from 0 again, so the clock must be back at 0 too; otherwise new steps would be
// overdue at once.
void FakeHost::restart() {
  script_.clear();
  last_step_ms_ = 0;
  ran_dry_at_ms_ = -1;
  stepped_since_idle_ = false;
  idles = 0;
  presents = 0;
  wakes.store(0, std::memory_order_relaxed);
}

bool FakeHost::run_due_steps() {
  bool ran = false;
  // Due times add up from the scheduled time of the step before, not from when it ran: with two
  // steps 20 ms apart and the clock at 45, both run now and last_step_ms_ becomes 40.
  while (!script_.empty() && clock_.monotonic_ms() >= last_step_ms_ + script_.front().after_ms) {
    Step step = std::move(script_.front());
    script_.pop_front();
    last_step_ms_ += step.after_ms;
    if (machine_ != nullptr) step.act(*machine_);
    ran = true;
  }
  // Keeps the time the script was first found empty, or -1 while steps remain; idle measures the
  // stall limit from it.
  if (script_.empty() && ran_dry_at_ms_ < 0) ran_dry_at_ms_ = clock_.monotonic_ms();
  if (!script_.empty()) ran_dry_at_ms_ = -1;
  return ran;
}

void FakeHost::poll() {
  ++polls;
  if (on_draw) on_draw();
  if (run_due_steps()) stepped_since_idle_ = true;
}

void FakeHost::idle(int64_t deadline_ms) {
  ++idles;
  if (on_draw) on_draw();
  // What a step did is for the caller to look at before time moves on.
  const bool stepped = run_due_steps() || stepped_since_idle_;
  stepped_since_idle_ = false;
  if (stepped) return;
  const int64_t now = clock_.monotonic_ms();
  if (script_.empty() && ran_dry_at_ms_ >= 0 && now - ran_dry_at_ms_ > stall_limit_ms) {
    throw FakeStall();
  }
  int64_t next = deadline_ms;
  if (!script_.empty()) next = std::min(next, last_step_ms_ + script_.front().after_ms);
  if (next == machine::HostPort::kNoDeadline) {
    clock_.advance(1);
  } else {
    // At least 1 ms, so that a deadline already passed still moves time on. At 100, with a
    // deadline of 150 and a step due at 120, the clock moves by 20.
    clock_.advance(std::max<int64_t>(1, next - now));
  }
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvex-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write_file(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path p = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string TempDir::read_file(const std::string& relative) const {
  std::ifstream in(std::filesystem::path(path_) / relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool TempDir::exists(const std::string& relative) const {
  return std::filesystem::exists(std::filesystem::path(path_) / relative);
}

// The members are built in the order the struct declares them: dir must come before dos, and
// sound_device before sound_cards, which use them. The traps are set in the body because errors is
// built last.
FakeMachine::FakeMachine()
    : dos(host::DriveMap{{'C', dir.path()}}, dir.path()),
      host(clock),
      sound_device(std::make_unique<FakeSampleDevice>(clock)),
      sound_cards(std::make_unique<FakeSoundCards>(*sound_device)),
      machine(clock, dos, host, sound_cards.get(), &printer, &random) {
  host.bind(machine);
  dos.set_error_trap(&errors);
  printer.set_error_trap(&errors);
}

// Defined here because the unique_ptr needs the complete FakeSampleDevice, which the header only
// forward-declares.
FakeMachine::~FakeMachine() = default;

// A cell is two bytes, character then attribute, and a row is 160: row 2, column 3 has its
// character at offset 164 and its attribute at 165.
std::string FakeMachine::row_text(int row) const {
  std::string text;
  const uint8_t* page = machine.video.page();
  for (int c = 0; c < 80; ++c) text += char(page[(row - 1) * 160 + c * 2]);
  return text;
}

uint8_t FakeMachine::attr_at(int row, int column) const {
  return machine.video.page()[(row - 1) * 160 + (column - 1) * 2 + 1];
}

uint8_t FakeMachine::char_at(int row, int column) const {
  return machine.video.page()[(row - 1) * 160 + (column - 1) * 2];
}

}  // namespace korvex::fakes
