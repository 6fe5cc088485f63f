/*
 * Walks through the question of how a call is secured: K picks a key from the list, P asks for a
 * pass phrase. Key presses and looks at the screen are queued first and play out while
 * choose_secure_key waits. The outcome is then read from the rig's state, where 0 means no choice,
 * a key's position means that key and kPassPhraseChoice means the phrase.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "unit/voice/secure_rig.h"
#include "voice/secure_voice.h"

namespace korvex::voice {
namespace {

TEST(SecureChoice, KPicksAKeyByItsPositionInTheFile) {
  SecureRig rig;
  rig.put_text(5, 1, "terminal text");
  // Record 1 cannot be read and is left out: the list's first line is the
  // file's second key.
  rig.fm.dir.write_file("KEYLIST.PUB", key_record("Broken", 300, 1, 1) +
                                           key_record("Anna", 43, 0x31F, 0x00A) +
                                           key_record("Bo", 86, 2, 3));
  std::string title, first, quit;
  rig.fm.host.key("K");
  rig.fm.host.key("x", 200);  // past the message about record 1
  rig.fm.host.then(200, [&](machine::Machine&) {
    // The rows are searched because the place of the list box is not part of the check.
    for (int r = 1; r <= 24; ++r) {
      const std::string text = rig.row(r);
      if (text.find("SELECT KEY FOR THIS DIAL AND CONNECT") != std::string::npos) title = text;
      if (text.find("Anna") != std::string::npos) first = text;
      if (text.find("QUIT") != std::string::npos) quit = text;
    }
  });
  rig.fm.host.key("A", 0);
  choose_secure_key(rig.secure);
  EXPECT_NE(title, "");
  // The record's last number leads in the display: 00A comes before 31F. Its 43 limbs make the
  // size 64.
  EXPECT_NE(first.find("00A31F 64"), std::string::npos) << first;
  EXPECT_NE(quit, "");
  EXPECT_EQ(rig.state.SecureChoice, 2);
  EXPECT_EQ(rig.state.KeySize, 64);
  EXPECT_EQ(rig.row(5), "terminal text");  // the screen is back
  EXPECT_EQ(rig.screen.TextAttr, 7);
}

TEST(SecureChoice, QuitChoosesNothing) {
  SecureRig rig;
  // Starts from a choice other than 0, so the 0 at the end shows that QUIT clears it.
  rig.state.SecureChoice = 5;
  rig.fm.dir.write_file("KEYLIST.PUB", key_record("Anna", 86, 1, 2));
  rig.fm.host.key("K");
  rig.fm.host.key("B", 200);  // the line after the one key: QUIT
  choose_secure_key(rig.secure);
  EXPECT_EQ(rig.state.SecureChoice, 0);
}

TEST(SecureChoice, KWithoutKeysSaysSoAndLeavesTheChoiceAsItWas) {
  // Unlike QUIT, a list without keys keeps the earlier choice, whether none or a pass phrase.
  for (const int16_t before : {int16_t(0), kPassPhraseChoice}) {
    SecureRig rig;
    rig.state.SecureChoice = before;
    std::string shown;
    rig.fm.host.key("K");
    rig.fm.host.then(200, [&](machine::Machine&) { shown = rig.row(12); });
    rig.fm.host.key("x", 50);
    choose_secure_key(rig.secure);
    EXPECT_EQ(shown, "NO KEY FILE");
    EXPECT_EQ(rig.state.SecureChoice, before);
  }
}

TEST(SecureChoice, PTakesAMaskedPhraseOfAtMost31Characters) {
  struct Case {
    std::string typed;
    std::string phrase;  // empty: nothing chosen
  };
  const Case cases[] = {
      {"open sesame!\r", "open sesame!"},
      {std::string(40, 'w') + "\r", std::string(31, 'w')},
      {"\r", ""},
      {"abc\x1b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SecureRig rig;
    std::string field;
    rig.fm.host.key("P");
    // Holds the last key back until the screen has been looked at. A lone Enter gives min(3, 0) =
    // 0, so nothing is typed before the look and the mask is not checked.
    const size_t split = std::min<size_t>(3, c.typed.size() - 1);
    rig.fm.host.type(c.typed.substr(0, split));
    rig.fm.host.then(20, [&](machine::Machine&) {
      for (int r = 1; r <= 24; ++r) {
        // The input field is two rows under its title.
        if (rig.row(r) == "ENTER PASS PHRASE") field = rig.row(r + 2);
      }
    });
    rig.fm.host.type(c.typed.substr(split));
    choose_secure_key(rig.secure);
    EXPECT_EQ(rig.state.SecurePhrase, c.phrase);
    EXPECT_EQ(rig.state.SecureChoice, c.phrase.empty() ? 0 : kPassPhraseChoice);
    if (split == 3) {
      EXPECT_EQ(field.substr(0, 3), "***") << field;
    }
  }
}

}  // namespace
}  // namespace korvex::voice
