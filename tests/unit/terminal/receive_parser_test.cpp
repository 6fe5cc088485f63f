// The receive parser fed in blocks split anywhere gives what the receive
// step gives byte by byte; an unfinished sequence waits for its deadline
// without any wait inside the parser.
#include "terminal/receive_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "unit/terminal/terminal_rig.h"

namespace korvex::terminal {
namespace {

std::string welcome_art() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "data" / "ansi" /
                    "bbs_welcome.ans";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Everything the receive path has to tell apart, then a real welcome screen.
std::string mixed_bytes() {
  static constexpr char kBytes[] =
      "plain text\r\nwrapping past the edge: 0123456789012345678901234567890123456789"
      "01234567890123456789012345678901234567890123456789\r\n"
      "\ttab\t\x1b[1;33;44mbright\x1b[0m \x1b[2Jcleared\x1b[5;10H\x1b[6nreported"
      "\x1b(Bdesignated\x1b)0x\x1b[2Lkept as text\x1b\x1b[3Cesc esc\x1b"
      "7saved\x1b[10;20r\x1b[Hregion\x1b"
      "8back\x1b[s\x1b[2A\x1b[u\x1b[K\x1b[1K\x1b[2K\x1b[J\x1b[1J\x1b[3P\x1b[2X\x1b[4@"
      "\x1b[c\x1bZ\x1b[1Z\x1b[ \x1b[0V\x1b[1;80V\x1b[2V\x1b[3V\x1b[9V\x1b[7mrev\x1b[8m"
      "\x1b[22;24;25;27m\x1b[5m\x0e\x0f\x07\x08\x0b\x0c\x1e\x1f\x7f\x80\xb0\xdb\xff"
      "\x00nul**\x18"
      "B00000000000000\r\n\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22m"
      "\x1b[=7h\x1b[?25l\x1b[>1c\x1b[{\x1b[|\x1b[}\x1b[/x\x1b[24;80Hcorner\r\n\n\nend";
  return std::string(kBytes, sizeof kBytes - 1) + welcome_art();
}

// What the received bytes did, all of it.
struct Outcome {
  std::string page;
  uint16_t bios_cursor = 0;
  uint16_t cursor = 0;
  uint8_t attr = 0;
  int top = 0;
  int rows = 0;
  std::string history;
  int16_t escape_state = 0;
  int saved_row = 0, saved_column = 0, saved_attr = 0, saved_top = 0, saved_rows = 0;
  bool blink = false;
  uint32_t bells = 0;
  std::string texts;
  std::string answers;
  std::vector<std::string> voice;
  int transfers = 0;
  bool operator==(const Outcome&) const = default;
};

struct ParserRig : TerminalRig {
  std::string texts;
  std::string answers;

  explicit ParserRig(uint8_t mask = 0xFF) { state.HighBitMask = mask; }

  // As new, with the high bit mask given.
  void reset(uint8_t mask) {
    fm.machine.video = machine::Video{};
    screen = ui::ScreenState{};
    screen.TextAttr = 7;
    at(1, 1);
    state = TerminalState{};
    state.HighBitMask = mask;
    voice.calls.clear();
    transfer.runs = 0;
    texts.clear();
    answers.clear();
  }

  // Feeds the bytes as one block, carrying out what they ask for.
  void feed(std::string_view bytes, int64_t now = 0) {
    auto rest = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    while (!rest.empty()) {
      ReceiveRequest request;
      rest = rest.subspan(receive_feed(t, rest, now, request, &texts));
      if (request.kind == ReceiveRequest::Kind::Answer) {
        answers += request.answer;
      } else {
        carry_out(t, request);
      }
    }
  }

  Outcome outcome(const std::string& sent_answers) const {
    const machine::Video& v = fm.machine.video;
    const TerminalState& st = state;
    return {std::string(reinterpret_cast<const char*>(v.page()), machine::kPageBytes),
            v.cursor(),
            screen.CursorPos,
            screen.TextAttr,
            screen.ScrollTop,
            screen.TerminalRows,
            st.ReceiveHistory.text(),
            st.EscapeState,
            st.SavedCursor.row,
            st.SavedCursor.column,
            st.SavedTerminalState.attr,
            st.SavedTerminalState.top,
            st.SavedTerminalState.rows,
            v.blink(),
            v.bells(),
            texts,
            sent_answers,
            voice.calls,
            transfer.runs};
  }
};

// The receive step, byte by byte through the ring: the behaviour to match.
Outcome stepped(const std::string& bytes, uint8_t mask) {
  ParserRig rig(mask);
  rig.texts = rig.push(bytes);
  return rig.outcome(rig.sent());
}

Outcome fed_in(ParserRig& rig, const std::string& bytes, uint8_t mask,
               const std::vector<size_t>& cuts) {
  rig.reset(mask);
  size_t from = 0;
  for (size_t cut : cuts) {
    rig.feed(std::string_view(bytes).substr(from, cut - from));
    from = cut;
  }
  rig.feed(std::string_view(bytes).substr(from));
  return rig.outcome(rig.answers);
}

class SplitFeeds : public ::testing::TestWithParam<uint8_t> {};

TEST_P(SplitFeeds, ABurstSplitAtEveryByteGivesTheScreenOfTheWholeAndOfTheReceiveStep) {
  const uint8_t mask = GetParam();
  const std::string bytes = mixed_bytes();
  const Outcome expected = stepped(bytes, mask);
  // The bytes did reach everything they should.
  ASSERT_EQ(expected.transfers, 1);
  ASSERT_EQ(expected.voice.size(), 4u);
  ASSERT_NE(expected.answers.find("\x1b[?1;2c"), std::string::npos);

  ParserRig rig;
  EXPECT_TRUE(fed_in(rig, bytes, mask, {}) == expected) << "whole";
  std::vector<size_t> every;
  for (size_t cut = 1; cut < bytes.size(); ++cut) every.push_back(cut);
  EXPECT_TRUE(fed_in(rig, bytes, mask, every) == expected) << "byte by byte";
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    if (!(fed_in(rig, bytes, mask, {cut}) == expected)) {
      ADD_FAILURE() << "split after byte " << cut;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HighBit, SplitFeeds, ::testing::Values(uint8_t(0xFF), uint8_t(0x7F)));

class ParserTime : public ::testing::Test, public ParserRig {};

TEST_F(ParserTime, AnUnfinishedSequenceWaitsAcrossFeedsUntilItsDeadline) {
  feed("ab\x1b[1", 0);
  EXPECT_TRUE(gathering(state));
  EXPECT_EQ(gathering_deadline_ms(state), 2600);
  EXPECT_FALSE(give_up_if_due(t, 25, &texts));  // 2.5 s: not yet past
  feed("m", 24);                                // still in time: interpreted
  EXPECT_FALSE(gathering(state));
  EXPECT_EQ(screen.TextAttr, 0x0F);
  EXPECT_EQ(texts, "ab");
  EXPECT_EQ(gathering_deadline_ms(state), std::nullopt);
}

TEST_F(ParserTime, ASequenceWhoseTimeRanOutIsTextAndWhatFollowsIsOrdinary) {
  feed("\x1b[1", 0);
  EXPECT_TRUE(give_up_if_due(t, 26, &texts));
  EXPECT_EQ(fm.row_text(1).substr(0, 4), "\x1b[1 ");
  EXPECT_EQ(texts, "\x1b[1");
  EXPECT_TRUE(state.ReceiveHistory.ends_with("\x1b[1"));

  // Bytes that come once the time is up end the sequence before they are
  // taken, in the same feed.
  feed("\x1b[", 100);
  feed("4m!", 125);
  EXPECT_EQ(fm.row_text(1).substr(0, 9), "\x1b[1\x1b[4m! ");
  EXPECT_EQ(screen.TextAttr, 0x07);
  EXPECT_EQ(texts, "\x1b[1\x1b[4m!");
}

TEST_F(ParserTime, TheCharacterAfterADesignationIsDroppedForOneSecondOnly) {
  feed("\x1b(", 0);
  feed("B", 10);
  EXPECT_EQ(state.EscapeState, 1);
  EXPECT_EQ(fm.row_text(1).substr(0, 1), " ");
  feed("\x1b)", 20);
  EXPECT_EQ(gathering_deadline_ms(state), 3100);
  EXPECT_TRUE(give_up_if_due(t, 31, &texts));  // nothing shown
  feed("C", 31);
  EXPECT_EQ(fm.row_text(1).substr(0, 2), "C ");
  EXPECT_EQ(texts, "C");
}

TEST_F(ParserTime, ARequestEndsTheFeedRightAfterItsByte) {
  const std::string bytes = "x\x1b[2Vvoice samples";
  ReceiveRequest request;
  const size_t used = receive_feed(
      t, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0, request);
  EXPECT_EQ(used, 5u);
  EXPECT_EQ(request.kind, ReceiveRequest::Kind::Voice);
  EXPECT_EQ(request.p1, 2);
  EXPECT_EQ(fm.row_text(1).substr(0, 2), "x ");
}

TEST_F(ParserTime, TheReceiveStepAwaitsASequenceThatAFeedLeftUnfinished) {
  feed("\x1b[", 0);
  fm.host.then(500, [&](machine::Machine&) { line.inject_text("1mA"); });
  EXPECT_EQ(receive_step(t), "");
  EXPECT_EQ(screen.TextAttr, 0x0F);
  EXPECT_EQ(receive_step(t), "A");
}

// The main loop's block reads keep one start pattern to one download, as
// the receive step does: patterns queued behind a download, or coming while
// it starts, are text.
TEST(BlockReads, StartPatternsBehindADownloadAreText) {
  const std::string pattern =
      "\x18"
      "B00";
  std::string burst;
  for (int i = 0; i < 200; ++i) burst += pattern;
  TerminalRig rig;
  rig.transfer.while_running = [&] {
    if (rig.transfer.runs == 1) rig.line.inject_text(pattern + pattern);
  };
  auto take_all = [&] {
    std::string texts;
    for (;;) {
      const ReceivedBatch batch = receive_waiting(rig.t, INT64_MAX, &texts);
      carry_out(rig.t, batch.request);
      if (!batch.took) return texts;
    }
  };
  EXPECT_EQ(take_all(), "");
  rig.line.inject_text(burst);
  EXPECT_EQ(take_all(), burst + pattern + pattern);
  EXPECT_EQ(rig.transfer.runs, 1);
  EXPECT_EQ(rig.fm.row_text(1), burst.substr(0, 80));
  // A header that comes afterwards starts the next download.
  rig.line.inject_text(pattern);
  take_all();
  EXPECT_EQ(rig.transfer.runs, 2);
}

}  // namespace
}  // namespace korvex::terminal
