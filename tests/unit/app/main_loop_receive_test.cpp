// The main loop's side of the receive path: bytes taken in batches, keys
// served while the far side leaves a sequence unfinished, the screen drawn
// only between bursts, answers paced by the loop's own sleep.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/main_loop.h"
#include "unit/app/loop_rig.h"

namespace korvex::app {
namespace {

struct OpenLoopRig : LoopRig {
  OpenLoopRig() { open_port(); }
  int64_t now() { return fm.clock.monotonic_ms(); }
  // Offline passes until the virtual time; each byte sent meanwhile with
  // the time its pass began (a pass sends before it sleeps). `watch` is
  // asked after every pass, with that time.
  std::vector<std::pair<char, int64_t>> run_until(int64_t end_ms,
                                                  const std::function<void(int64_t)>& watch = {}) {
    std::vector<std::pair<char, int64_t>> sent_at;
    while (now() < end_ms) {
      const size_t before = line.sent.size();
      const int64_t began = now();
      offline_pass(s);
      for (size_t i = before; i < line.sent.size(); ++i)
        sent_at.emplace_back(char(line.sent[i]), began);
      if (watch) watch(began);
    }
    return sent_at;
  }
};

TEST(ReceivingLoop, AKeyTypedWhileASequenceIsUnfinishedGoesOutAtOnce) {
  OpenLoopRig rig;
  rig.at_cursor(3, 1);
  rig.line.inject_text("\x1b[");
  rig.fm.host.key("x", 300);
  rig.fm.host.then(5000, [](machine::Machine&) {});
  int64_t shown_at = -1;
  const auto sent = rig.run_until(4000, [&](int64_t at) {
    if (shown_at < 0 && rig.row(3) == "\x1b[") shown_at = at;
  });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_pair('x', int64_t(300)));
  // The sequence is still given up on time, as text.
  EXPECT_EQ(shown_at, 2600);
  // Meanwhile the loop slept instead of polling.
  EXPECT_LT(rig.fm.host.idles, 20);
}

TEST(ReceivingLoop, ABurstIsTakenWithOneLookAtTheKeyboardAndNeverDrawnHalfWay) {
  OpenLoopRig rig;
  rig.at_cursor(5, 1);
  std::string burst;
  for (int line = 0; line < 60; ++line)
    burst += "\x1b[1mline\x1b[0m " + std::to_string(line) + "\r\n";
  burst += "\x1b[5;1H\x1b[Kthe end";
  std::vector<std::string> drawn;
  rig.fm.host.on_draw = [&] { drawn.push_back(rig.row(5)); };
  rig.line.inject_text(burst);
  const int64_t polls = rig.fm.host.polls;
  offline_pass(rig.s);
  EXPECT_EQ(rig.s.serial.comm_bytes_waiting(), 0);
  EXPECT_EQ(rig.fm.host.polls - polls, 1);
  offline_pass(rig.s);
  ASSERT_EQ(rig.row(5), "the end");
  // Every moment the host could have drawn saw the screen before the burst
  // or after all of it.
  ASSERT_FALSE(drawn.empty());
  for (const std::string& row : drawn) EXPECT_TRUE(row.empty() || row == "the end") << row;
  EXPECT_EQ(drawn.back(), "the end");
}

TEST(ReceivingLoop, AnAnswerGoesOutPacedWhileTheLoopGoesOnAndTypingFollowsIt) {
  OpenLoopRig rig;
  rig.at_cursor(5, 10);
  rig.line.inject_text("\x1b[6n");
  rig.fm.host.key("k", 150);
  rig.fm.host.then(10, [&](machine::Machine& m) {
    // The key was taken at once, not after the answer.
    EXPECT_EQ(m.keyboard.count(), 0);
  });
  rig.fm.host.then(5000, [](machine::Machine&) {});
  const auto sent = rig.run_until(1500);
  std::string text;
  for (auto [ch, at] : sent) text += ch;
  ASSERT_EQ(text, "\x1b[5;10Rk");
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(sent[i].second, int64_t(i) * 100) << i;
  EXPECT_EQ(sent[7].second, 700);  // after the pause that ends the answer
  EXPECT_EQ(rig.row(5), "");
}

TEST(ReceivingLoop, ACommandKeyWaitsUntilTheAnswerIsOutWhole) {
  OpenLoopRig rig;
  rig.line.inject_text("\x1b[c");
  rig.fm.host.key(ext(0x48), 50);  // Up: its own paced send
  rig.fm.host.then(5000, [](machine::Machine&) {});
  const auto sent = rig.run_until(1500);
  std::string text;
  for (auto [ch, at] : sent) text += ch;
  EXPECT_EQ(text, "\x1b[?1;2c\x1b[A");
}

TEST(ReceivingLoop, AVoiceCommandInABurstIsCarriedOutAndTheRestShown) {
  OpenLoopRig rig;
  rig.at_cursor(5, 1);
  rig.line.inject_text("\x1b[0Vafter");
  offline_pass(rig.s);
  EXPECT_EQ(rig.sent().substr(0, 4), "\x1b[1;");
  EXPECT_NE(rig.row(1).find("request recognized"), std::string::npos) << rig.row(1);
  EXPECT_EQ(rig.row(5), "after");
}

TEST(ReceivingLoop, ASequenceLeftWhenThePortClosesStillEndsOnTime) {
  OpenLoopRig rig;
  rig.at_cursor(3, 1);
  rig.line.inject_text("\x1b[1");
  offline_pass(rig.s);
  rig.s.flags.PortOpen = 0;
  rig.fm.host.then(5000, [](machine::Machine&) {});
  rig.run_until(3000);
  EXPECT_EQ(rig.row(3), "\x1b[1");
  EXPECT_LT(rig.fm.host.idles, 10);
}

}  // namespace
}  // namespace korvex::app
