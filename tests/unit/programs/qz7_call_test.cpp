#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "call_line.h"
#include "codec_mode.h"
#include "companion_keys.h"
#include "cpace_handshake.h"
#include "line_frames.h"
#include "read_aloud_words.h"
#include "secure_call.h"
#include "voice_codec.h"
#include "voice_io.h"

// Codec2's decoder draws the phases of unvoiced sounds from one generator
// for the whole process (the encoder draws nothing). Here each thread has
// its own, the same from the same start, so that what one call's decoder
// plays is repeated exactly by a fresh decoder on another thread, whatever
// the other call does meanwhile.
extern "C" int codec2_rand(void) {
  thread_local unsigned long next = 1;
  next = next * 1103515245 + 12345;
  return int((next / 65536) % 32768);
}

namespace korvex::qz7 {
namespace {

using Samples = std::vector<int16_t>;

// A card that captures a fixed piece of speech (then nothing) and keeps
// what it is given to play.
class FakeVoice : public VoiceIo {
 public:
  explicit FakeVoice(Samples speech) : speech_(std::move(speech)) {}

  void start_capture() override {
    std::lock_guard lock(mutex_);
    capturing_ = true;
  }
  void stop_capture() override {
    std::lock_guard lock(mutex_);
    capturing_ = false;
  }
  size_t capture(int16_t* samples, size_t n, int timeout_ms) override {
    std::unique_lock lock(mutex_);
    const size_t left = speech_.size() - taken_;
    if (!capturing_ || left == 0) {
      // As a device would: nothing more comes within the time-out.
      changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms));
      return 0;
    }
    const size_t give = std::min(n, left);
    std::copy(speech_.begin() + long(taken_), speech_.begin() + long(taken_ + give), samples);
    taken_ += give;
    return give;
  }
  void play(const int16_t* samples, size_t n) override {
    std::lock_guard lock(mutex_);
    played_.insert(played_.end(), samples, samples + n);
  }
  void drain(int) override {}
  std::string describe() override { return "fake card"; }

  Samples played() {
    std::lock_guard lock(mutex_);
    return played_;
  }
  bool capturing() {
    std::lock_guard lock(mutex_);
    return capturing_;
  }
  // The whole piece of speech has been captured (and the frame it ends
  // coded before the call looks at the keys again).
  bool all_taken() {
    std::lock_guard lock(mutex_);
    return taken_ == speech_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Samples speech_;
  size_t taken_ = 0;
  bool capturing_ = false;
  Samples played_;
};

// Deterministic speech-like samples: a few tones that glide.
Samples speech(size_t n, double pitch) {
  Samples s(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kVoiceRate;
    s[i] = int16_t(6000 * std::sin(2 * M_PI * pitch * (1 + t) * t) +
                   3000 * std::sin(2 * M_PI * 3.1 * pitch * t) * std::sin(2 * M_PI * 3 * t));
  }
  return s;
}

// What Codec2 makes of `samples` (whole frames) from a fresh start, on a
// thread of its own as a call's decoder is.
Samples coded(const Samples& samples, const CodecMode& mode) {
  Samples out(samples.size());
  std::thread([&] {
    VoiceCodec codec(mode);
    const size_t n = size_t(mode.samples_per_frame);
    std::vector<uint8_t> bytes(size_t(mode.bytes_per_frame));
    for (size_t at = 0; at + n <= samples.size(); at += n) {
      codec.encode(samples.data() + at, bytes.data());
      codec.decode(bytes.data(), out.data() + at);
    }
  }).join();
  return out;
}

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::array<uint8_t, 98> key_stream(uint8_t seed) {
  std::array<uint8_t, 98> k{};
  for (size_t i = 0; i < k.size(); ++i) k[i] = uint8_t(seed * 13 + i);
  return k;
}

// A line whose traffic the test sees as it goes, and that can be made to
// stop sending (its peer then hears nothing).
class WatchedLine : public CallLine {
 public:
  explicit WatchedLine(int fd) : line_(fd, fd) {}
  long read(uint8_t* data, size_t n, int timeout_ms) override {
    // The call reads again only once it has dealt with what it read before.
    handled_ = reads_.load();
    const long got = line_.read(data, n, timeout_ms);
    if (got > 0) ++reads_;
    return got;
  }
  bool write(const uint8_t* data, size_t n, int timeout_ms) override {
    const int count = ++writes_;
    if (muted_ || (lost_ && lost_(count, data))) return true;
    if (altered_) {
      std::vector<uint8_t> frame(data, data + n);
      altered_(frame);
      return line_.write(frame.data(), frame.size(), timeout_ms);
    }
    return line_.write(data, n, timeout_ms);
  }
  std::atomic<bool> muted_{false};
  // Which writes (counted from 1, by their first bytes) the line loses.
  std::function<bool(int, const uint8_t*)> lost_;
  // What a third party on the line makes of each write (one frame each).
  std::function<void(std::vector<uint8_t>&)> altered_;
  std::atomic<int> reads_{0};    // reads that brought bytes
  std::atomic<int> handled_{0};  // of them, those the call has dealt with
  std::atomic<int> writes_{0};

 private:
  FdCallLine line_;
};

// One side of a call, run on its own thread over one end of a socket pair.
class Side {
 public:
  Side(int line_fd, bool originator, uint8_t seed, uint32_t bps, Samples to_say,
       CallClock clock = {})
      : line_fd_(line_fd), voice_(std::move(to_say)), line_(line_fd) {
    int keys[2];
    EXPECT_EQ(pipe2(keys, O_CLOEXEC), 0);
    key_writer_ = keys[1];
    keys_ = std::make_unique<companion::KeySource>(keys[0]);
    settings_.key_stream = key_stream(seed);
    settings_.originator = originator;
    settings_.line_bps = bps;
    if (!clock) {
      clock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
      };
    }
    clock_ = std::move(clock);
  }
  ~Side() {
    // A test that failed half-way: end the call by ending its line.
    if (thread_.joinable()) {
      shutdown(line_fd_, SHUT_RDWR);
      thread_.join();
    }
    close(key_writer_);
    close(line_fd_);
  }

  void start() {
    thread_ = std::thread([this] {
      SecureCall call(settings_, line_, *keys_, voice_, clock_, [this](const std::string& s) {
        std::lock_guard lock(mutex_);
        status_.push_back(s);
      });
      exit_ = call.run();
      counts_ = call.counts();
      done_ = true;
    });
  }
  void press(char key) { ASSERT_EQ(::write(key_writer_, &key, 1), 1); }
  int finish() {
    EXPECT_TRUE(eventually([this] { return done_.load(); }));
    if (thread_.joinable()) thread_.join();
    return exit_;
  }
  bool said(const std::string& text) {
    std::lock_guard lock(mutex_);
    for (const std::string& s : status_) {
      if (s.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The words of the "Read aloud:" line, empty when none was said.
  std::string words() {
    std::lock_guard lock(mutex_);
    const std::string mark = "Read aloud: ";
    for (const std::string& s : status_) {
      if (s.rfind("Secure line up (Codec2 ", 0) == 0 && s.find(mark) != std::string::npos) {
        return s.substr(s.find(mark) + mark.size());
      }
    }
    return "";
  }
  std::string all_said() {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const std::string& s : status_) all += s + " | ";
    return all;
  }

  int line_fd_;
  FakeVoice voice_;
  WatchedLine line_;
  CallCounts counts_;
  std::atomic<bool> done_{false};

 private:
  CallSettings settings_;
  CallClock clock_;
  int key_writer_ = -1;
  std::unique_ptr<companion::KeySource> keys_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> status_;
  int exit_ = -1;
};

struct Pair {
  int o = -1;
  int a = -1;
  Pair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    o = fds[0];
    a = fds[1];
  }
};

constexpr char kNotSecuredText[] =
    "The call could not be secured: a different key or a damaged line.";

std::vector<std::string> split_words(const std::string& words) {
  std::istringstream in(words);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Nothing left unread on a descriptor.
size_t left_on(int fd) {
  uint8_t buffer[4096];
  const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  return n > 0 ? size_t(n) : 0;
}

// A clock the test moves.
struct TestClock {
  std::atomic<int64_t> now{0};
  CallClock clock() {
    return [this] { return now.load(); };
  }
};

TEST(qz7Call, SpeechBothWaysTurnAndEscEndBothSides) {
  // O proposes 57600 and A 4800: both take 1300 (6 frames of 320 a packet).
  const CodecMode mode = codec_mode_for_line(4800);
  const size_t frame = size_t(mode.samples_per_frame);
  const Samples o_speech = speech(frame * 15, 220);  // two packets and three frames
  const Samples a_speech = speech(frame * 6, 310);   // one packet
  Pair pair;
  // The far terminal's last words, before O has the line.
  const std::string noise = "GO\r\n\xA7\x5C\x01\x2A junk";
  ASSERT_EQ(::write(pair.o, noise.data(), noise.size()), ssize_t(noise.size()));
  Side o(pair.o, true, 1, 57600, o_speech);
  Side a(pair.a, false, 1, 4800, a_speech);
  a.start();
  o.start();
  ASSERT_TRUE(eventually([&] { return o.said("You talk: any key hands over, Esc ends."); }))
      << o.all_said();
  ASSERT_TRUE(eventually([&] { return a.said("Listening: Esc ends."); })) << a.all_said();
  // Both read the same four words of the list, on the line that says the
  // line is up.
  EXPECT_TRUE(o.said("Secure line up (Codec2 1300). Read aloud: " + o.words())) << o.all_said();
  ASSERT_EQ(split_words(o.words()).size(), 4u) << o.all_said();
  for (const std::string& w : split_words(o.words())) {
    const auto& list = read_aloud_word_list();
    EXPECT_NE(std::find(list.begin(), list.end(), w), list.end()) << w;
  }
  EXPECT_EQ(a.words(), o.words()) << a.all_said();

  // Two whole packets come through; the three frames left go with the turn.
  ASSERT_TRUE(eventually([&] { return a.voice_.played().size() >= frame * 12; }));
  EXPECT_FALSE(a.voice_.capturing());
  ASSERT_TRUE(eventually([&] { return o.voice_.all_taken(); }));
  o.press(' ');
  ASSERT_TRUE(eventually([&] { return a.said("You talk"); })) << a.all_said();
  EXPECT_TRUE(eventually([&] { return o.said("Listening: Esc ends."); })) << o.all_said();
  ASSERT_TRUE(eventually([&] { return o.voice_.played().size() >= frame * 6; }));
  EXPECT_EQ(a.voice_.played(), coded(o_speech, mode));
  EXPECT_EQ(o.voice_.played(), coded(a_speech, mode));

  // The listener presses Esc: both end, nothing of the call left in flight.
  o.press(27);
  EXPECT_EQ(o.finish(), kEnded);
  EXPECT_EQ(a.finish(), kEnded);
  EXPECT_TRUE(o.said("Call ended.")) << o.all_said();
  EXPECT_TRUE(a.said("The other side ended the call.")) << a.all_said();
  EXPECT_EQ(a.counts_.played, 3u);
  EXPECT_EQ(o.counts_.played, 1u);
  EXPECT_EQ(o.counts_.dropped, 0u);
  EXPECT_EQ(a.counts_.dropped, 0u);
  // 3 voice packets and a turn at least; then end-ack.
  EXPECT_GE(o.counts_.sent, 4u);
  EXPECT_TRUE(o.said("Packets sent " + std::to_string(o.counts_.sent) + ", played 1, dropped 0."))
      << o.all_said();
  EXPECT_FALSE(o.voice_.capturing());
  EXPECT_FALSE(a.voice_.capturing());
  EXPECT_EQ(left_on(pair.o), 0u);
  EXPECT_EQ(left_on(pair.a), 0u);
}

TEST(qz7Call, EachCallOfOneKeyReadsItsOwnWordsTheSameOnBothSides) {
  std::set<std::string> seen;
  for (int call = 0; call < 3; ++call) {
    Pair pair;
    Side o(pair.o, true, 6, 9600, {});
    Side a(pair.a, false, 6, 9600, {});
    o.start();
    a.start();
    ASSERT_TRUE(eventually([&] { return !o.words().empty() && !a.words().empty(); }))
        << o.all_said() << a.all_said();
    EXPECT_EQ(o.words(), a.words()) << call;
    seen.insert(o.words());
    o.press(27);
    EXPECT_EQ(o.finish(), kEnded);
    EXPECT_EQ(a.finish(), kEnded);
  }
  // Fresh secrets each call: 32 bits of words, the same three times once in
  // 2^64 runs.
  EXPECT_GT(seen.size(), 1u);
}

TEST(qz7Call, ADifferentKeyEndsBothSidesWithoutBlameAndNothingIsPlayed) {
  Pair pair;
  Side o(pair.o, true, 1, 9600, speech(3200, 200));
  Side a(pair.a, false, 2, 9600, speech(3200, 300));
  o.start();
  a.start();
  EXPECT_EQ(o.finish(), kNotSecured);
  EXPECT_EQ(a.finish(), kNotSecured);
  EXPECT_TRUE(o.said(kNotSecuredText)) << o.all_said();
  EXPECT_TRUE(a.said(kNotSecuredText)) << a.all_said();
  EXPECT_TRUE(o.words().empty());
  EXPECT_TRUE(a.words().empty());
  EXPECT_TRUE(o.voice_.played().empty());
  EXPECT_TRUE(a.voice_.played().empty());
  EXPECT_EQ(left_on(pair.o), 0u);
  EXPECT_EQ(left_on(pair.a), 0u);
}

// A handshake frame as a third party rewrites it on the line: its body
// changed, its check made good again.
void rewrite(std::vector<uint8_t>& frame,
             const std::function<void(std::vector<uint8_t>&)>& change) {
  std::vector<uint8_t> body(frame.begin() + kFrameHeaderBytes, frame.end() - kFrameCheckBytes);
  change(body);
  frame = make_checked_frame(frame_kind(frame), body);
}

TEST(qz7Call, WhatAThirdPartyDoesToTheHandshakeEndsItWithoutBlame) {
  const struct {
    const char* name;
    bool o_altered;  // else A's frames are
    FrameKind kind;  // of the frames altered
    std::function<void(std::vector<uint8_t>&)> alter;
    bool o_secured;  // O took A's tag and has the line up
  } cases[] = {
      {"A's hello with another speed", false, FrameKind::hello,
       [](std::vector<uint8_t>& f) { rewrite(f, [](std::vector<uint8_t>& b) { b[3] ^= 0x01; }); },
       false},
      {"A's point changed", false, FrameKind::hello,
       [](std::vector<uint8_t>& f) {
         rewrite(f, [](std::vector<uint8_t>& b) {
           // Another valid point: the one of another key stream's hello.
           const CpaceHandshake other(key_stream(99), false, 9600);
           const std::vector<uint8_t> hello = other.hello_frame();
           std::copy(hello.begin() + kFrameHeaderBytes + 6, hello.begin() + kFrameHeaderBytes + 38,
                     b.begin() + 6);
         });
       },
       false},
      {"O's tag damaged", true, FrameKind::confirm,
       [](std::vector<uint8_t>& f) { rewrite(f, [](std::vector<uint8_t>& b) { b[0] ^= 0x01; }); },
       true},
      {"O's tag replaced by a forged notice", true, FrameKind::confirm,
       [](std::vector<uint8_t>& f) { f = make_checked_frame(FrameKind::different_key, {}); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair;
    TestClock time;
    Side o(pair.o, true, 3, 57600, {}, time.clock());
    Side a(pair.a, false, 3, 57600, {}, time.clock());
    (c.o_altered ? o : a).line_.altered_ = [&c](std::vector<uint8_t>& frame) {
      if (frame_kind(frame) == c.kind) c.alter(frame);
    };
    o.start();
    a.start();
    ASSERT_TRUE(eventually([&] { return a.said(kNotSecuredText); })) << a.all_said();
    // A waits a while for O's notice, which O sends only when it failed too.
    time.now += 2000;
    EXPECT_EQ(a.finish(), kNotSecured);
    EXPECT_TRUE(a.words().empty());
    if (c.o_secured) {
      EXPECT_TRUE(eventually([&] { return !o.words().empty(); })) << o.all_said();
      shutdown(pair.a, SHUT_RDWR);
      EXPECT_EQ(o.finish(), kLineLost);
    } else {
      EXPECT_EQ(o.finish(), kNotSecured);
      EXPECT_TRUE(o.said(kNotSecuredText)) << o.all_said();
      EXPECT_TRUE(o.words().empty());
    }
    for (Side* side : {&o, &a}) {
      EXPECT_FALSE(side->said("The other side has")) << side->all_said();
      EXPECT_TRUE(side->voice_.played().empty());
    }
  }
}

TEST(qz7Call, ARefusedHelloAndThenNothingIsACallNotSecured) {
  Pair pair;
  TestClock time;
  Side a(pair.a, false, 1, 9600, {}, time.clock());
  a.start();
  // A hello of another version, from somebody on the line.
  CpaceHandshake forger(key_stream(1), true, 9600);
  std::vector<uint8_t> hello = forger.hello_frame();
  rewrite(hello, [](std::vector<uint8_t>& b) { b[0] = 2; });
  ASSERT_EQ(::write(pair.o, hello.data(), hello.size()), ssize_t(hello.size()));
  ASSERT_TRUE(eventually([&] {
    return a.said("A hello from the line was refused: it is of version 2");
  })) << a.all_said();
  time.now += 30000;
  EXPECT_EQ(a.finish(), kNotSecured);
  EXPECT_TRUE(a.said(kNotSecuredText)) << a.all_said();
  EXPECT_FALSE(a.said("No answer")) << a.all_said();
  close(pair.o);
}

TEST(qz7Call, LostHandshakeMessagesAreMadeGoodFor) {
  const CodecMode mode = codec_mode_for_line(9600);
  const Samples o_speech = speech(size_t(mode.samples_per_frame * mode.frames_per_packet), 180);
  Pair pair;
  TestClock time;
  Side o(pair.o, true, 7, 9600, o_speech, time.clock());
  Side a(pair.a, false, 7, 9600, {}, time.clock());
  // A's first answer (hello and tag) is lost, and so is O's tag.
  a.line_.lost_ = [](int count, const uint8_t*) { return count <= 2; };
  o.line_.lost_ = [](int, const uint8_t* data) { return data[2] == uint8_t(FrameKind::confirm); };
  a.start();
  o.start();
  ASSERT_TRUE(eventually([&] { return a.line_.writes_ == 2; }));
  EXPECT_FALSE(o.said("Secure line up"));
  // O says hello again; A answers again; O's speech proves the key to A.
  time.now += 1000;
  ASSERT_TRUE(eventually([&] { return a.voice_.played().size() == o_speech.size(); }))
      << a.all_said();
  EXPECT_EQ(a.voice_.played(), coded(o_speech, mode));
  EXPECT_TRUE(a.said("Secure line up (Codec2 3200). Read aloud: "));
  EXPECT_EQ(a.words(), o.words());
  o.press(27);
  EXPECT_EQ(o.finish(), kEnded);
  EXPECT_EQ(a.finish(), kEnded);
}

TEST(qz7Call, OSaysHelloEverySecondAndGivesUpAfterThirtyWithoutAnswer) {
  for (const bool originator : {true, false}) {
    Pair pair;
    TestClock time;
    Side side(pair.o, originator, 1, 9600, {}, time.clock());
    side.start();
    FrameReader reader;
    std::vector<std::vector<uint8_t>> hellos;
    const auto read_hellos = [&] {
      uint8_t buffer[512];
      const ssize_t n = recv(pair.a, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) reader.feed(buffer, size_t(n));
      for (auto f = reader.next(); !f.empty(); f = reader.next()) {
        reader.accept();
        hellos.emplace_back(f.begin(), f.end());
      }
      return hellos.size();
    };
    if (originator) {
      ASSERT_TRUE(eventually([&] { return read_hellos() == 1; }));
      for (size_t second = 1; second < 30; ++second) {
        time.now += 1000;
        ASSERT_TRUE(eventually([&] { return read_hellos() == second + 1; })) << second;
      }
      for (const auto& hello : hellos) {
        EXPECT_EQ(hello, hellos[0]);
        EXPECT_EQ(frame_kind(hello), FrameKind::hello);
      }
    } else {
      // Its clock is read before it says this.
      ASSERT_TRUE(eventually([&] { return side.said("Agreeing on a key"); }));
      time.now += 29000;
    }
    EXPECT_FALSE(side.done_);
    time.now += 1000;
    EXPECT_EQ(side.finish(), kNoAnswer) << originator;
    EXPECT_TRUE(side.said("No answer from the other side")) << side.all_said();
    read_hellos();
    EXPECT_EQ(hellos.size(), originator ? 30u : 0u);
    close(pair.a);
  }
}

TEST(qz7Call, KeepAlivesHoldTheCallAQuietLineEndsItAndSoDoesTheLineEnding) {
  Pair pair;
  TestClock time;
  Side o(pair.o, true, 4, 9600, {}, time.clock());
  Side a(pair.a, false, 4, 9600, {}, time.clock());
  o.start();
  a.start();
  ASSERT_TRUE(eventually([&] { return o.said("Secure line up") && a.said("Secure line up"); }));
  // Two seconds at a time, each taken in by both sides before the next:
  // `talker` sends a keep-alive and `listener` reads it and takes it in.
  const auto two_seconds = [&](Side& talker, Side& listener) {
    const int wrote = talker.line_.writes_;
    const int read = listener.line_.reads_;
    time.now += 2000;
    return eventually([&] {
      return talker.done_ || (talker.line_.writes_ > wrote && listener.line_.handled_ > read);
    });
  };
  for (int step = 0; step < 10; ++step) {
    ASSERT_TRUE(two_seconds(o, a));
    ASSERT_TRUE(two_seconds(a, o));
  }
  EXPECT_FALSE(o.done_);
  EXPECT_FALSE(a.done_);
  // Now O hears nothing more from A, while A goes on hearing O.
  a.line_.muted_ = true;
  for (int step = 0; step < 7; ++step) ASSERT_TRUE(two_seconds(o, a));
  EXPECT_FALSE(o.done_);
  time.now += 2000;
  EXPECT_EQ(o.finish(), kLineLost);
  EXPECT_TRUE(o.said("The line is quiet: call ended.")) << o.all_said();
  EXPECT_FALSE(a.done_);
  shutdown(pair.o, SHUT_RDWR);
  EXPECT_EQ(a.finish(), kLineLost);
  EXPECT_TRUE(a.said("The line has ended: call ended.")) << a.all_said();
}

}  // namespace
}  // namespace korvex::qz7
