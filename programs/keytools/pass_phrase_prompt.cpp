#include "pass_phrase_prompt.h"

#include "secret_bytes.h"

namespace korvex::keytools {

bool ask_pass_phrase(companion::KeySource& keys, const std::string& prompt, std::string& phrase) {
  wipe(phrase);
  // Room for the longest phrase up front: the text never moves while typed.
  phrase.reserve(kMaxPassPhrase + 1);
  return companion::read_secret(keys, stderr, prompt, kMaxPassPhrase, phrase);
}

}  // namespace korvex::keytools
