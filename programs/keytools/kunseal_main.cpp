// kunseal: opens a sealed session key with the user's private key. Run by
// the terminal in its directory: S.KEY holds the block received from the
// peer (session_key_box.h); the pass phrase of the private key file
// (PRIVATE.KEY, or --private FILE) is asked on the user's keys, three tries;
// afterwards S.KEY holds exactly the K session-key bytes. On any failure
// (a wrong pass phrase three times, a damaged block, one sealed for another
// key) S.KEY is left empty, the reason is shown on standard error, and the
// exit status is 1.
#include <sodium.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "companion_keys.h"
#include "companion_messages.h"
#include "key_files.h"
#include "pass_phrase_prompt.h"
#include "private_key_file.h"
#include "session_key_box.h"
#include "tool_options.h"

namespace {

using namespace korvex::keytools;
using korvex::companion::say;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kTries = 3;
// Private key files are of one size; a little room tells a wrong file.
constexpr size_t kLargestPrivateFile = 4096;

int fail(const std::string& why) {
  say("kunseal: " + why);
  std::string problem;
  if (!leave_empty(kSessionKeyFile, problem)) say("kunseal: " + problem);
  return kExitFailed;
}

int unseal(const KunsealOptions& options) {
  SecretBytes block;
  std::string problem;
  if (!read_bounded(kSessionKeyFile, kLargestBlock, block, problem)) return fail(problem + ".");
  if (block_key_length(block.span(), problem) == 0) return fail("S.KEY: " + problem + ".");
  SecretBytes file_bytes;
  if (!read_bounded(options.private_file, kLargestPrivateFile, file_bytes, problem)) {
    return fail(problem + ".");
  }
  const PrivateKeyFile file = read_private_key_file(file_bytes.span());
  if (!file.valid) return fail(options.private_file + ": " + file.problem + ".");
  if (file.key_size != block[0]) {
    return fail("the key was sealed for a " + std::to_string(block[0]) + "-byte key; yours is " +
                std::to_string(file.key_size) + " bytes.");
  }
  std::string error;
  std::unique_ptr<korvex::companion::KeySource> keys = korvex::companion::KeySource::open(error);
  if (!keys) return fail(error + ".");
  SecretBytes secret_key;
  std::string phrase;
  bool opened = false;
  for (int tries = 0; tries < kTries && !opened; ++tries) {
    if (!ask_pass_phrase(*keys, "Pass phrase for " + options.private_file + ": ", phrase)) {
      wipe(phrase);
      return fail("no pass phrase given.");
    }
    const OpenKey result = open_private_key(file, phrase, secret_key, problem);
    wipe(phrase);
    if (result == OpenKey::kFailed) return fail(options.private_file + ": " + problem + ".");
    opened = result == OpenKey::kOpened;
    if (!opened) say("Wrong pass phrase.");
  }
  if (!opened) return fail("the pass phrase was wrong " + std::to_string(kTries) + " times.");
  SecretBytes session_key;
  if (!unseal_session_key(block.span(), file.public_key, secret_key, session_key, problem)) {
    return fail(problem + ".");
  }
  secret_key.clear();
  // Written into S.KEY itself: a copy beside it would outlive a kill.
  if (!overwrite_owner_only(kSessionKeyFile, session_key.span(), problem)) {
    return fail(problem + ".");
  }
  say("Session key opened.");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  KunsealOptions options;
  std::string problem;
  if (!parse_kunseal_options(std::vector<std::string>(argv + 1, argv + argc), options, problem)) {
    std::fputs(kKunsealUsage, stderr);
    fail(problem + ".");
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(kKunsealUsage, stderr);
    return 0;
  }
  if (sodium_init() < 0) return fail("the cryptography library cannot start.");
  return unseal(options);
}
