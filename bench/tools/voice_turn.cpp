// One talking turn of voice at 20000 samples a second over a 115200 line,
// measured: the CPU the talk and listen loops take per second of audio, the
// delay from the talker's first voice byte to the listener's first played
// sample, and the listener's underruns. For bench/voice_turn.sh.
//
// One process holds two sides, each a machine of its own (host clock, DOS on
// a temporary directory, a small host port whose keyboard gets one key at a
// chosen time) with a serial driver on a virtual modem (paced at the line
// speed) and a Sound Blaster over a WAV device in its normal, real-time mode.
// The talker records from the speech file; the listener plays into a file
// that is read back afterwards. The modems call each other over loopback.
//
// The listener opens its card and listens with an empty ring; the talker
// opens its card, plays the signal tone as a talking turn does (meanwhile
// its card's capture queue fills) and then talks until its key comes after
// the given seconds. t0 is the start of sound_talk: its first byte goes out
// at once. With --no-tone the talker talks straight after opening its card,
// so its first byte waits for the card's first samples.
//
// The delay ends when the listener's device first plays a level instead of
// holding one (a watch polls its counters every 0.1 ms), and the first
// frame of its record that is not the silence of the held level is shown
// beside it; the pieces on the way are stamped by thin wrappers around the
// talker's line and the listener's card and by the listener's host port. The main thread samples
// both cards' counters every 10 ms: the underruns are the ticks the listener's card held its level
// with the speaker on, while the stream ran.
//
//   korvex_voice_turn --in SPEECH.wav [--seconds N] [--out LISTENED.wav] [--no-tone]
//
// Prints the figures; exit status 1 when the sides could not be set up.
#include <sndfile.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/sampling_driver.h"
#include "drivers/serial_driver.h"
#include "fakes/fake_line.h"
#include "host/audio/wav_device.h"
#include "host/host_clock.h"
#include "host/lines/virtual_modem.h"
#include "host/posix_dos.h"
#include "machine/machine.h"
#include "machine/sound_blaster.h"

namespace {

using namespace korvex;
using SteadyClock = std::chrono::steady_clock;

constexpr uint16_t kCardBase = 0x220;
constexpr uint16_t kPortBase = 0x3F8;
constexpr uint32_t kBaud = 115200;
// 20000 samples a second as the rate negotiation turns it into a divisor.
constexpr uint16_t kDivisor = 1193000 / 20000;
// Step 3 from level 0, as a volume word.
constexpr uint16_t kVolume = 0x0300;
constexpr int64_t kQuietMs = 2000;
constexpr uint16_t kEnterKey = 0x1C0D;
// The window the underruns are counted in: from a second after t0 to this
// long before the talker stops.
constexpr int64_t kSettleNs = 1'000'000'000;
constexpr int64_t kTailNs = 200'000'000;
constexpr auto kSampleEvery = std::chrono::milliseconds(10);
// How often the first played level is looked for.
constexpr auto kPlayWatchEvery = std::chrono::microseconds(100);

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch())
      .count();
}

int64_t cpu_ns(clockid_t which) {
  timespec t{};
  clock_gettime(which, &t);
  return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The threads of this process, and the CPU time one has had (schedstat's
// first field); 0 once it has ended.
std::vector<int> task_ids() {
  std::vector<int> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.push_back(std::atoi(entry.path().filename().c_str()));
  std::sort(ids.begin(), ids.end());
  return ids;
}
int64_t task_cpu_ns(int tid) {
  long long ns = 0;
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/schedstat";
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    if (std::fscanf(f, "%lld", &ns) != 1) ns = 0;
    std::fclose(f);
  }
  return ns;
}
// The threads that are in `after` and not in `before`.
std::vector<int> new_tasks(const std::vector<int>& before, const std::vector<int>& after) {
  std::vector<int> added;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(added));
  return added;
}

// Threads that a step of the set-up started, and their CPU time over the
// turn.
struct Helpers {
  const char* what;
  std::vector<int> ids;
  int64_t cpu_at_t0 = 0;
  int64_t cpu_at_end = 0;
  int64_t cpu_now() const {
    int64_t sum = 0;
    for (int id : ids) sum += task_cpu_ns(id);
    return sum;
  }
};

// The host port of one side: no screen; its keyboard gets one key once the
// chosen time has come; idle() sleeps until wake() or the deadline. It also
// notes when bytes were first seen in the ring after arm_first_bytes().
class BenchHost : public machine::HostPort {
 public:
  explicit BenchHost(machine::Clock& clock) : clock_(clock) {}
  void attach(machine::Keyboard& keyboard, drivers::SerialDriver& serial) {
    keyboard_ = &keyboard;
    serial_ = &serial;
  }
  void key_at(int64_t ns) {
    key_due_ns_.store(ns);
    wake();
  }
  void arm_first_bytes() { bytes_armed_.store(true); }
  int64_t first_bytes_ns() const { return first_bytes_ns_.load(); }

  void poll() override {
    if (!key_pushed_ && now_ns() >= key_due_ns_.load()) key_pushed_ = keyboard_->push(kEnterKey);
  }
  void idle(int64_t deadline_ms) override {
    auto until = SteadyClock::time_point::max();
    if (deadline_ms != kNoDeadline)
      until = SteadyClock::now() + std::chrono::milliseconds(deadline_ms - clock_.monotonic_ms());
    const int64_t key_due = key_due_ns_.load();
    if (!key_pushed_ && key_due != kNever)
      until = std::min(until, SteadyClock::time_point(std::chrono::nanoseconds(key_due)));
    std::unique_lock lock(mutex_);
    if (until == SteadyClock::time_point::max())
      woken_cv_.wait(lock, [&] { return woken_; });
    else
      woken_cv_.wait_until(lock, until, [&] { return woken_; });
    woken_ = false;
  }
  void present() override {}
  void wake() override {
    if (bytes_armed_.load() && first_bytes_ns_.load() == 0 && serial_ != nullptr &&
        serial_->comm_bytes_waiting() > 0) {
      int64_t none = 0;
      first_bytes_ns_.compare_exchange_strong(none, now_ns());
    }
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    woken_cv_.notify_one();
  }

 private:
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  machine::Clock& clock_;
  machine::Keyboard* keyboard_ = nullptr;
  drivers::SerialDriver* serial_ = nullptr;
  std::atomic<int64_t> key_due_ns_{kNever};
  bool key_pushed_ = false;  // the machine's thread only
  std::atomic<bool> bytes_armed_{false};
  std::atomic<int64_t> first_bytes_ns_{0};
  std::mutex mutex_;
  std::condition_variable woken_cv_;
  bool woken_ = false;
};

// The card's device as the DSP sees it, counting what the program does with
// it: samples read and levels written, when the device was started, when the
// speaker went on and when the first level was written with it on.
class CountingDevice : public machine::SampleDevice {
 public:
  explicit CountingDevice(machine::SampleDevice& device) : device_(device) {}
  bool ready() override { return device_.ready(); }
  void start(uint16_t divisor) override {
    started_ns = now_ns();
    device_.start(divisor);
  }
  void stop() override { device_.stop(); }
  void wait_tick() override { device_.wait_tick(); }
  uint8_t input() override {
    inputs.fetch_add(1, std::memory_order_relaxed);
    return device_.input();
  }
  void output(uint8_t level) override {
    if (speaker_on.load(std::memory_order_relaxed)) {
      if (first_output_ns == 0) first_output_ns = now_ns();
      outputs.fetch_add(1, std::memory_order_relaxed);
    }
    device_.output(level);
  }
  void speaker(bool on) override {
    speaker_on.store(on);
    device_.speaker(on);
  }
  std::string describe() override { return device_.describe(); }

  int64_t started_ns = 0;
  int64_t first_output_ns = 0;  // the program's thread
  std::atomic<bool> speaker_on{false};
  std::atomic<uint64_t> inputs{0};
  std::atomic<uint64_t> outputs{0};  // with the speaker on

 private:
  machine::SampleDevice& device_;
};

class OneCard : public machine::SoundCards {
 public:
  explicit OneCard(machine::SoundCard& card) : card_(card) {}
  machine::SoundCard& card_at(uint16_t base) override { return base == kCardBase ? card_ : none_; }

 private:
  machine::SoundCard& card_;
  machine::NoSoundCard none_;
};

// The modem as the serial driver sees it, noting when the first byte was
// sent after arm() and how many were.
class StampedLine : public machine::SerialLine {
 public:
  explicit StampedLine(machine::SerialLine& line) : line_(line) {}
  void arm() {
    sent = 0;
    first_send_ns = 0;
    armed_ = true;
  }
  void open(uint32_t baud, machine::LineReceiver* receiver) override { line_.open(baud, receiver); }
  void close() override { line_.close(); }
  bool wait_transmitter(int max_wait_us) override { return line_.wait_transmitter(max_wait_us); }
  void send(uint8_t byte) override {
    if (armed_ && sent++ == 0) first_send_ns = now_ns();
    line_.send(byte);
  }
  uint8_t modem_control() override { return line_.modem_control(); }
  void set_modem_control(uint8_t mcr) override { line_.set_modem_control(mcr); }
  uint8_t modem_status() override { return line_.modem_status(); }
  void set_break(bool on) override { line_.set_break(on); }
  void receiver_ready() override { line_.receiver_ready(); }
  void divert(machine::LineReceiver* receiver) override { line_.divert(receiver); }
  std::string describe() override { return line_.describe(); }

  uint64_t sent = 0;  // the program's thread
  int64_t first_send_ns = 0;

 private:
  machine::SerialLine& line_;
  bool armed_ = false;
};

host::VirtualModemSettings modem_settings() {
  host::VirtualModemSettings s;
  s.listen_address = "127.0.0.1";
  s.listen_port = 0;
  s.pacing = true;
  return s;
}

struct Side {
  Side(const std::string& dir, host::WavFiles files)
      : dos({{'C', dir}}, dir), wav(std::move(files)) {
    host.attach(machine.keyboard, serial);
  }
  host::HostClock clock;
  host::PosixDos dos;
  BenchHost host{clock};
  host::WavDevice wav;
  CountingDevice device{wav};
  machine::SoundBlaster dsp{device};
  OneCard cards{dsp};
  machine::Machine machine{clock, dos, host, &cards};
  host::VirtualModem modem{modem_settings()};
  StampedLine line{modem};
  fakes::OneLine ports{line};
  drivers::SerialDriver serial{ports, &host};
  drivers::SamplingDriver sampler{machine, serial};
};

bool send_text(drivers::SerialDriver& serial, const std::string& text) {
  for (char c : text)
    if (serial.comm_send_byte(uint8_t(c)) == 0) return false;
  return true;
}

// Reads the ring until the text has come and a line has ended after it, or
// the seconds have passed.
bool await_line(Side& side, const std::string& what, int seconds) {
  const int64_t deadline = side.clock.monotonic_ms() + seconds * 1000;
  std::string text;
  for (;;) {
    for (int16_t v; (v = side.serial.comm_read_byte()) < -1;) text += char(v & 0xFF);
    const size_t at = text.find(what);
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) return true;
    if (side.clock.monotonic_ms() >= deadline) {
      std::fprintf(stderr, "korvex_voice_turn: no \"%s\" within %d s; got \"%s\"\n", what.c_str(),
                   seconds, text.c_str());
      return false;
    }
    side.host.idle(std::min(deadline, side.clock.monotonic_ms() + 50));
  }
}

struct Sample {
  int64_t at_ns;
  host::TickStream::Counters listener, talker;
  uint64_t levels;  // written to the listener's card with the speaker on
  uint16_t ring_waiting;
  int64_t main_cpu_ns;
};

// The first sample at or after t, and the last at or before it.
const Sample& sample_from(const std::vector<Sample>& samples, int64_t t) {
  for (const Sample& s : samples)
    if (s.at_ns >= t) return s;
  return samples.back();
}
const Sample& sample_until(const std::vector<Sample>& samples, int64_t t) {
  for (size_t i = samples.size(); i-- > 0;)
    if (samples[i].at_ns <= t) return samples[i];
  return samples.front();
}

struct Record {
  uint32_t rate = 0;
  int64_t frames = 0;
  int64_t first_sound = -1;  // the first frame that is not silence
};

Record read_record(const std::string& path) {
  Record r;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return r;
  r.rate = uint32_t(info.samplerate);
  std::vector<short> block(4096 * size_t(info.channels));
  for (sf_count_t got; (got = sf_readf_short(f, block.data(), 4096)) > 0;) {
    for (sf_count_t i = 0; i < got && r.first_sound < 0; ++i)
      if (block[size_t(i * info.channels)] != 0) r.first_sound = r.frames + i;
    r.frames += got;
  }
  sf_close(f);
  return r;
}

double ms(int64_t ns) {
  return double(ns) / 1e6;
}

int usage() {
  std::fprintf(stderr,
               "usage: korvex_voice_turn --in SPEECH.wav [--seconds N] [--out LISTENED.wav] "
               "[--no-tone]\n");
  return 2;
}

struct Options {
  std::string in;
  std::string out;
  double seconds = 60;
  bool tone = true;
};

int run(const Options& options, const std::string& dir) {
  const std::string& out = options.out;
  const double seconds = options.seconds;
  const bool tone = options.tone;
  int status = 0;
  Side talker(dir + "/talker", host::WavFiles{options.in, "", false});
  Side listener(dir + "/listener", host::WavFiles{"", out, false});

  std::vector<int> tasks = task_ids();
  listener.serial.comm_open(kBaud, kPortBase, 4);
  Helpers listener_modem{"the listener's modem", new_tasks(tasks, task_ids())};
  tasks = task_ids();
  talker.serial.comm_open(kBaud, kPortBase, 4);
  Helpers talker_modem{"the talker's modem", new_tasks(tasks, task_ids())};
  Helpers listener_card{"the listener's card (its device thread)", {}};
  Helpers talker_card{"the talker's card (its device thread)", {}};
  const uint16_t port = listener.modem.listening_port();
  const bool connected = port != 0 && send_text(listener.serial, "ATS0=1\r") &&
                         await_line(listener, "OK", 5) &&
                         send_text(talker.serial, "ATDT127.0.0.1:" + std::to_string(port) + "\r") &&
                         await_line(talker, "CONNECT", 20) && await_line(listener, "CONNECT", 20);
  if (!connected) return 1;
  talker.serial.comm_flush();
  listener.serial.comm_flush();

  // The listener, first: it waits with an empty ring.
  int64_t listen_cpu_ns = 0;
  std::atomic<bool> listening_done{false}, listen_failed{false};
  std::thread listen_thread([&] {
    const std::vector<int> before = task_ids();
    const bool opened = listener.sampler.sound_open(kCardBase, kDivisor) == -1;
    listener_card.ids = new_tasks(before, task_ids());
    if (!opened) {
      listen_failed = true;
      listening_done = true;
      return;
    }
    const int64_t cpu0 = cpu_ns(CLOCK_THREAD_CPUTIME_ID);
    listener.sampler.sound_listen(kVolume, drivers::TurnWatch{true, kQuietMs});
    listen_cpu_ns = cpu_ns(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    listening_done = true;
  });
  while (!listener.device.speaker_on.load() && !listening_done.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

  int64_t t0 = 0, talk_end_ns = 0, talk_cpu_ns = 0, process_cpu_ns = 0;
  uint16_t stray_bytes = 0;
  std::atomic<bool> talking_done{false}, talk_failed{false};
  std::atomic<int64_t> first_played_ns{0};
  std::thread play_watch;
  std::thread talk_thread([&] {
    const std::vector<int> before = task_ids();
    const bool opened =
        !listening_done.load() && talker.sampler.sound_open(kCardBase, kDivisor) == -1;
    talker_card.ids = new_tasks(before, task_ids());
    if (!opened) {
      talk_failed = true;
      talking_done = true;
      listener.host.key_at(now_ns());
      return;
    }
    if (tone) talker.sampler.play_tone(kVolume);
    stray_bytes = listener.serial.comm_bytes_waiting();
    talker.line.arm();
    listener.host.arm_first_bytes();
    // Since the speaker went on, every tick of the listener's card has been
    // held; the first that is not played the first level.
    const host::TickStream::Counters quiet = listener.wav.counters();
    play_watch = std::thread([&, unplayed = quiet.ticks - quiet.held] {
      while (!talking_done.load()) {
        const host::TickStream::Counters c = listener.wav.counters();
        if (c.ticks - c.held != unplayed) {
          first_played_ns = now_ns();
          return;
        }
        std::this_thread::sleep_for(kPlayWatchEvery);
      }
    });
    for (Helpers* h : {&talker_card, &listener_card, &talker_modem, &listener_modem})
      h->cpu_at_t0 = h->cpu_now();
    const int64_t process0 = cpu_ns(CLOCK_PROCESS_CPUTIME_ID);
    const int64_t cpu0 = cpu_ns(CLOCK_THREAD_CPUTIME_ID);
    t0 = now_ns();
    talker.host.key_at(t0 + int64_t(seconds * 1e9));
    talker.sampler.sound_talk(drivers::TurnWatch{true, 0});
    talk_end_ns = now_ns();
    talk_cpu_ns = cpu_ns(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    process_cpu_ns = cpu_ns(CLOCK_PROCESS_CPUTIME_ID) - process0;
    for (Helpers* h : {&talker_card, &listener_card, &talker_modem, &listener_modem})
      h->cpu_at_end = h->cpu_now();
    talking_done = true;
    // Once what is on its way has arrived.
    listener.host.key_at(talk_end_ns + 500'000'000);
    talker.sampler.sound_close();
  });

  std::vector<Sample> samples;
  samples.reserve(size_t(seconds * 100) + 1000);
  auto next = SteadyClock::now();
  for (;;) {
    const bool done = talking_done.load() && listening_done.load();
    samples.push_back(Sample{now_ns(), listener.wav.counters(), talker.wav.counters(),
                             listener.device.outputs.load(), listener.serial.comm_bytes_waiting(),
                             cpu_ns(CLOCK_THREAD_CPUTIME_ID)});
    if (done) break;
    next += kSampleEvery;
    std::this_thread::sleep_until(next);
  }
  talk_thread.join();
  if (play_watch.joinable()) play_watch.join();
  listen_thread.join();
  if (talk_failed || listen_failed) {
    std::fprintf(stderr, "korvex_voice_turn: a card did not answer: %s / %s\n",
                 talker.wav.describe().c_str(), listener.wav.describe().c_str());
    return 1;
  }

  const double tick_rate = machine::tick_rate(kDivisor);
  const double talk_s = double(talk_end_ns - t0) / 1e9;
  const double talked_s = double(talker.device.inputs.load()) / tick_rate;
  const double played_s = double(listener.device.outputs.load()) / tick_rate;
  const Sample& at_t0 = sample_from(samples, t0);
  const Sample& at_end = sample_until(samples, talk_end_ns);
  const int64_t main_cpu = at_end.main_cpu_ns - at_t0.main_cpu_ns;
  const double window_s = double(at_end.at_ns - at_t0.at_ns) / 1e9;

  std::printf("voice turn: %.1f s talked at %.1f samples a second (divisor %u) over a %u line\n",
              talk_s, tick_rate, unsigned(kDivisor), unsigned(kBaud));
  std::printf("  talker: %s%s\n  listener: %s\n", talker.wav.describe().c_str(),
              tone ? ", signal tone first" : "", listener.wav.describe().c_str());

  // As a share of one core: CPU time over the seconds of audio.
  const auto cpu_line = [](const char* what, int64_t cpu, double audio_s) {
    std::printf("  %-50s %7.3f %%  (%.1f ms for %.2f s)\n", what,
                100.0 * double(cpu) / 1e9 / audio_s, ms(cpu), audio_s);
  };
  std::printf("CPU per second of audio, %% of one core:\n");
  cpu_line("talk loop (the talker's thread)", talk_cpu_ns, talked_s);
  cpu_line("listen loop (the listener's thread)", listen_cpu_ns, played_s);
  cpu_line("whole process while talking", process_cpu_ns, talk_s);
  cpu_line("  of which this program's sampling", main_cpu, window_s);
  for (const Helpers* h : {&talker_card, &listener_card, &talker_modem, &listener_modem})
    cpu_line((std::string("  of which ") + h->what).c_str(), h->cpu_at_end - h->cpu_at_t0, talk_s);

  const int64_t sent = talker.line.first_send_ns;
  const int64_t arrived = listener.host.first_bytes_ns();
  const int64_t written = listener.device.first_output_ns;
  const int64_t played = first_played_ns.load();
  if (played == 0) {
    std::printf("delay: the listener's card played no level while the talker talked\n");
    status = 1;
  } else {
    std::printf("delay, talker's first voice byte -> listener's first played sample: %.2f ms\n",
                ms(played - t0));
    std::printf("  talker: sound_talk start -> first byte to the line      %8.3f ms\n",
                ms(sent - t0));
    std::printf("  line: -> first byte in the listener's ring              %8.3f ms\n",
                ms(arrived - sent));
    std::printf("  listener: -> first level written to the card            %8.3f ms\n",
                ms(written - arrived));
    std::printf("  card: -> the device step that plays it                  %8.3f ms\n",
                ms(played - written));
  }
  // The device's thread makes the frames of the time just past, a step
  // (or, when it was late, more) at a time: the frame is placed in the
  // real-time record up to a step before it was made.
  const Record record = read_record(out);
  if (record.first_sound >= 0 && record.rate != 0) {
    const int64_t placed = listener.device.started_ns +
                           int64_t(double(record.first_sound) * 1e9 / double(record.rate));
    std::printf("  (its place in the listener's record: %.2f ms after t0)\n", ms(placed - t0));
  } else {
    std::printf("  the listener's record holds no sound (%lld frames)\n",
                static_cast<long long>(record.frames));
    status = 1;
  }
  if (stray_bytes > 0)
    std::printf("  note: %u bytes were in the listener's ring before t0\n", unsigned(stray_bytes));

  const Sample& from = sample_from(samples, t0 + kSettleNs);
  const Sample& until = sample_until(samples, talk_end_ns - kTailNs);
  uint64_t held = 0, worst = 0, events = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1].at_ns < from.at_ns || samples[i].at_ns > until.at_ns) continue;
    const uint64_t d = samples[i].listener.held - samples[i - 1].listener.held;
    held += d;
    worst = std::max(worst, d);
    events += d > 0;
  }
  const uint64_t start_held = from.listener.held - at_t0.listener.held;
  const double counted_s = double(until.at_ns - from.at_ns) / 1e9;
  std::printf("underruns: ticks the listener's card held its level with the speaker on\n");
  std::printf(
      "  t0 + 1 s to the end - 0.2 s (%.1f s): %llu ticks = %.2f ms, in %llu of the 10 ms "
      "samples, at most %llu in one\n",
      counted_s, static_cast<unsigned long long>(held), 1e3 * double(held) / tick_rate,
      static_cast<unsigned long long>(events), static_cast<unsigned long long>(worst));
  std::printf("  goal (none over the stream): %s\n", held == 0 ? "met" : "missed");
  std::printf("  in the first second after t0: %llu ticks\n",
              static_cast<unsigned long long>(start_held));
  // The listener's cushion: levels written to its card and not yet played.
  // Until the first level every tick with the speaker on is held; after it
  // a tick plays a level unless it is held.
  const Sample& before = sample_until(samples, t0);
  const int64_t unplayed_base = int64_t(before.listener.ticks - before.listener.held);
  uint16_t most_waiting = 0;
  int64_t least_queued = std::numeric_limits<int64_t>::max(), most_queued = 0, sum_queued = 0;
  int64_t counted = 0;
  for (const Sample& s : samples) {
    if (s.at_ns < from.at_ns || s.at_ns > until.at_ns) continue;
    most_waiting = std::max(most_waiting, s.ring_waiting);
    const int64_t taken = int64_t(s.listener.ticks - s.listener.held) - unplayed_base;
    const int64_t queued = int64_t(s.levels) - taken;
    least_queued = std::min(least_queued, queued);
    most_queued = std::max(most_queued, queued);
    sum_queued += queued;
    ++counted;
  }
  if (counted > 0) {
    const auto queue_ms = [&](double levels) { return 1e3 * levels / tick_rate; };
    std::printf(
        "  the listener's cushion (levels written to its card, not yet played): %.1f ms on "
        "average, %.1f ms at least, %.1f ms at most\n",
        queue_ms(double(sum_queued) / double(counted)), queue_ms(double(least_queued)),
        queue_ms(double(most_queued)));
  }
  std::printf(
      "talker: %llu bytes sent, %u overwritten (the line could not take them), %llu capture "
      "samples let go while talking\n",
      static_cast<unsigned long long>(talker.line.sent),
      unsigned(talker.serial.bytes_overwritten()),
      static_cast<unsigned long long>(at_end.talker.let_go - at_t0.talker.let_go));
  std::printf(
      "listener: %llu bytes played, %u dropped by the ring, at most %u waiting in it; turn "
      "ended by %s\n",
      static_cast<unsigned long long>(listener.device.outputs.load() / 8),
      unsigned(listener.serial.ring().dropped.load()), unsigned(most_waiting),
      listener.sampler.last_turn_end() == drivers::TurnEnd::Key           ? "the key"
      : listener.sampler.last_turn_end() == drivers::TurnEnd::CarrierLost ? "carrier loss"
                                                                          : "quiet");
  talker.serial.comm_close();
  listener.serial.comm_close();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--in" && i + 1 < argc) {
      options.in = argv[++i];
    } else if (a == "--out" && i + 1 < argc) {
      options.out = argv[++i];
    } else if (a == "--seconds" && i + 1 < argc) {
      options.seconds = std::atof(argv[++i]);
    } else if (a == "--no-tone") {
      options.tone = false;
    } else {
      return usage();
    }
  }
  if (options.in.empty() || !(options.seconds >= 2)) return usage();

  char dir_template[] = "/tmp/korvex_voice_turn.XXXXXX";
  if (mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template;
  std::filesystem::create_directories(dir + "/talker");
  std::filesystem::create_directories(dir + "/listener");
  if (options.out.empty()) options.out = dir + "/listened.wav";
  const int status = run(options, dir);
  std::filesystem::remove_all(dir);
  return status;
}
