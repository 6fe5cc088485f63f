/*
 * Exercises the serve_key_event hook, which sees a key before the reader returns it and swallows
 * it by returning true. Keys are pushed straight into the fake keyboard or scripted for later,
 * then read through poll_key, read_key or ask_key, while served records what the hook was given. A
 * click turned into a key takes another path and must not reach the hook.
 */
#include "ui/key_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/read_key.h"
#include "ui/widgets.h"
#include "unit/ui/ui_fixture.h"

namespace korvex::ui {
namespace {

// The program's key events take F10; every other key goes to the reader.
struct KeyEventRig : UiRig {
  std::vector<std::string> served;
  KeyEventRig() {
    // The lambda keeps this rig's address, so a rig must not be copied or moved.
    ui.serve_key_event = [this](const std::string& key) {
      served.push_back(key);
      return key == extended_key(kScanF10);
    };
  }
};

TEST(KeyReadersServeKeyEvents, EveryReaderOfTheKeyboardServesThemFirst) {
  KeyEventRig rig;
  rig.fm.machine.keyboard.push_key_string(extended_key(kScanF10));
  rig.fm.machine.keyboard.push_key_string("a");
  // A swallowed key reads as an empty string; the next call gets the "a".
  EXPECT_EQ(poll_key(rig.ui), "");
  EXPECT_EQ(poll_key(rig.ui), "a");
  rig.fm.machine.keyboard.push_key_string(extended_key(kScanF10));
  rig.fm.machine.keyboard.push_key_string("b");
  EXPECT_EQ(terminal::read_key(rig.ui), "");
  EXPECT_EQ(terminal::read_key(rig.ui), "b");
  const std::vector<std::string> expected = {extended_key(kScanF10), "a", extended_key(kScanF10),
                                             "b"};
  EXPECT_EQ(rig.served, expected);
}

TEST(KeyReadersServeKeyEvents, AWidgetWaitingForAKeyGoesOnWaitingAfterAnEvent) {
  KeyEventRig rig;
  rig.fm.host.key(extended_key(kScanF10), 50);
  rig.fm.host.key("t", 50);
  EXPECT_EQ(ask_key(rig.ui, "IS YOUR PHONE TOUCH TONE OR PULSE (T/P)", 12, "TP"), "T");
  EXPECT_EQ(rig.served.front(), extended_key(kScanF10));
}

TEST(KeyReadersServeKeyEvents, AClickOnTheKeyBarIsNoKeyboardKeyAndIsNotServed) {
  KeyEventRig rig;
  rig.with_mouse();
  rig.press_now(25, 60, 1);  // the "10 QUIT" label
  std::string key;
  mouse_to_key(rig.ui, key);
  EXPECT_EQ(key, extended_key(kScanF10));
  EXPECT_TRUE(rig.served.empty());
}

}  // namespace
}  // namespace korvex::ui
