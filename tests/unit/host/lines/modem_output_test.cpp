/*
 * Checks a queue that holds modem replies and line data in one byte stream yet knows how many of
 * its bytes are replies. The tests fill it through reply() and the data() helper, copy its front
 * with peek() and remove bytes with drop() or clear().
 */
#include "host/lines/modem_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::host {
namespace {

std::string text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

void data(ModemOutput& out, const std::string& s) {
  out.data(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(ModemOutput, KeepsOrderAndCountsRepliesApart) {
  ModemOutput out;
  data(out, "far ");
  out.reply("OK");
  data(out, " side");
  out.reply("\r\n");
  out.reply("RING");
  EXPECT_EQ(out.size(), 17u);
  EXPECT_EQ(out.replies(), 8u);
  std::vector<uint8_t> front;
  // Asking for 100 bytes when 17 are queued gives just the 17.
  out.peek(100, front);
  EXPECT_EQ(text(front), "far OK side\r\nRING");

  // Taken part-way into a reply, part-way into data, then to the end.
  struct Step {
    size_t drop;
    size_t replies_left;
    const char* rest;
  } steps[] = {{5, 7, "K side\r\nRING"}, {4, 6, "de\r\nRING"}, {3, 5, "\nRING"}, {5, 0, ""}};
  for (const Step& step : steps) {
    out.drop(step.drop);
    EXPECT_EQ(out.replies(), step.replies_left) << step.rest;
    out.peek(100, front);
    EXPECT_EQ(text(front), step.rest);
  }
  EXPECT_TRUE(out.empty());
}

TEST(ModemOutput, DropAndClearBeyondTheEndAreHarmless) {
  ModemOutput out;
  out.reply("abc");
  out.drop(10);
  EXPECT_EQ(out.replies(), 0u);
  EXPECT_TRUE(out.empty());
  data(out, "x");
  out.reply("y");
  out.clear();
  EXPECT_EQ(out.size(), 0u);
  EXPECT_EQ(out.replies(), 0u);
  out.reply("z");  // positions go on after a clear
  EXPECT_EQ(out.replies(), 1u);
  std::vector<uint8_t> front;
  out.peek(1, front);
  EXPECT_EQ(text(front), "z");
}

}  // namespace
}  // namespace korvex::host
