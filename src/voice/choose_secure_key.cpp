// The caller's choice of how the session key is agreed.
#include "ui/list_picker.h"
#include "ui/screen_save.h"
#include "ui/widgets.h"
#include "voice/key_list.h"
#include "voice/secure_steps.h"
#include "voice/secure_voice.h"

namespace korvex::voice {

namespace {

constexpr int kQuestionRow = 12;
constexpr uint8_t kKeyListAttr = 0x3F;

// The screen attribute is kept on entry and put back at the end, so the list colours don't reach
// the caller. An empty key list leaves the earlier SecureChoice as it was.
void choose_public_key(SecureContext& c) {
  ui::UiContext& ui = c.t.ui;
  const uint8_t attr = ui.screen.TextAttr;
  ui.screen.TextAttr = kKeyListAttr;
  const std::vector<KeyEntry> keys = read_key_list(ui);
  if (!keys.empty()) {
    std::vector<std::string> titles = {"", "SELECT KEY FOR THIS DIAL AND CONNECT", ""};
    // This blank line takes index 0, so key i of the vector is item i + 1.
    std::vector<std::string> items = {""};
    for (const KeyEntry& key : keys) items.push_back(key.text);
    items.push_back("QUIT");
    items.push_back("");
    int selection = 1;
    const int chosen = ui::pick_from_list(ui, titles, items, selection);
    // With two keys the items are 0 blank, 1 and 2 the keys, 3 QUIT and 4 blank: only 1 and 2
    // pass, and anything else clears an earlier choice.
    if (chosen <= 0 || size_t(chosen) > keys.size()) {
      c.state.SecureChoice = kNoSecureChoice;
    } else {
      const KeyEntry& key = keys[size_t(chosen - 1)];
      // The key's position in the file: the list leaves out records that
      // cannot be read, so it is not always the line chosen.
      c.state.SecureChoice = int16_t(key.position);
      // Must be set together with SecureChoice: sealed_block takes the session key length from it
      // and checks the size of the wrapped block against it.
      c.state.KeySize = int16_t(key.key_size);
    }
  }
  ui.screen.TextAttr = attr;
}

void choose_pass_phrase(SecureContext& c) {
  ui::UiContext& ui = c.t.ui;
  ui::clear_work_area(ui);
  std::vector<std::string> lines = {"", "ENTER PASS PHRASE", ""};
  std::string phrase;
  ui::prompt_for_text(ui, lines, kMaxPhraseLength, c.TextChars, false, phrase, true);
  // An empty phrase changes nothing: the earlier choice and phrase stay in force.
  if (phrase.empty()) return;
  forget(c.state.SecurePhrase);
  c.state.SecurePhrase = phrase;
  forget(phrase);
  c.state.SecureChoice = kPassPhraseChoice;
}

}  // namespace

void choose_secure_key(SecureContext& c) {
  ui::UiContext& ui = c.t.ui;
  ui::SavedScreen screen = ui::save_screen(ui);
  const std::string answer = ui::ask_key(ui, "public KEY or pass PHRASE (K/P)", kQuestionRow, "KP");
  if (answer == "K") {
    choose_public_key(c);
  } else if (answer == "P") {
    choose_pass_phrase(c);
  }
  ui::restore_screen(ui, screen);
}

}  // namespace korvex::voice
