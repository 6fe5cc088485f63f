/*
 * Checks that read_key hands out waiting keys in order before it looks at the mouse, turns a click
 * into the character under it, and adds one to PollCounter per call even when it returns nothing.
 */
#include "terminal/read_key.h"

#include <gtest/gtest.h>

#include "ui/key_input.h"
#include "unit/ui/ui_fixture.h"

namespace korvex::terminal {
namespace {

class ReadKeyTest : public ui::UiFixture {};

TEST_F(ReadKeyTest, ReturnsWaitingKeysAndCountsOnePollPerCall) {
  fm.machine.keyboard.push_key_string("a");
  fm.machine.keyboard.push_key_string(ui::extended_key(ui::kScanF1));
  const uint8_t before = tb.PollCounter;
  EXPECT_EQ(read_key(ui), "a");
  EXPECT_EQ(read_key(ui), ui::extended_key(ui::kScanF1));
  EXPECT_EQ(read_key(ui), "");
  // The cast takes the difference modulo 256, so a counter going from 254 to 1 still gives 3.
  EXPECT_EQ(uint8_t(tb.PollCounter - before), 3);
}

TEST_F(ReadKeyTest, ClickBecomesAKeyWhenNoKeyWaits) {
  with_mouse();
  put_text(5, 10, "Q");
  press_now(5, 10, 1);
  EXPECT_EQ(read_key(ui), "Q");
}

TEST_F(ReadKeyTest, KeyWinsOverAClick) {
  with_mouse();
  put_text(5, 10, "Q");
  fm.machine.keyboard.push_key_string("k");
  press_now(5, 10, 1);
  EXPECT_EQ(read_key(ui), "k");
}

}  // namespace
}  // namespace korvex::terminal
