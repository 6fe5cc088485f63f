/*
 * Checks how key words turn into strings, and that a Keyboard hands keys back in order, with 0
 * once it is empty.
 */
#include "machine/keyboard.h"

#include <gtest/gtest.h>

namespace korvex::machine {
namespace {

TEST(Keyboard, KeyWordsBecomeKeyStrings) {
  EXPECT_EQ(key_string(0x1E61), "a");
  EXPECT_EQ(key_string(0x4400), std::string("\0\x44", 2));  // F10
  EXPECT_EQ(key_string(0), "");
}

TEST(Keyboard, BufferKeepsOrderFlushesAndDropsWhenFull) {
  Keyboard kb;
  kb.push_key_string(std::string("\0\x48", 2));
  kb.push_key_string("x");
  EXPECT_TRUE(kb.key_waiting());
  EXPECT_EQ(kb.take_key(), 0x4800);
  EXPECT_EQ(kb.take_key(), 'x');
  EXPECT_EQ(kb.take_key(), 0);

  for (int i = 0; i < Keyboard::kCapacity + 10; ++i) kb.push('k');
  // Ten pushes too many are dropped, and the buffer holds one key fewer than kCapacity.
  EXPECT_EQ(kb.count(), Keyboard::kCapacity - 1);
  kb.flush();
  EXPECT_FALSE(kb.key_waiting());
}

}  // namespace
}  // namespace korvex::machine
