// keygen: makes a key pair for secure calls. The public key goes, as one
// record listed under the owner's name, to the end of KEYLIST.PUB (or
// --public FILE), which is handed to the people who call this user; the
// private key goes to PRIVATE.KEY (or --private FILE), owner-only, sealed
// under a pass phrase asked twice. An existing private key file is kept
// unless --force is given. Prints the entry the terminal will list.
//
// The phrase must have at least kMinPassPhrase characters: a shorter one is
// refused and asked again, until the keys end or Esc gives up (a phrase
// from a pipe that ends then fails the run). The private key file is open
// to offline guessing for as long as it lives: its phrase is stretched at
// libsodium's MODERATE cost unless asked otherwise.
#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "companion_keys.h"
#include "companion_messages.h"
#include "key_files.h"
#include "key_list_record.h"
#include "pass_phrase_prompt.h"
#include "private_key_file.h"
#include "secret_bytes.h"
#include "tool_options.h"
#include "voice/key_list.h"
#include "voice/key_record.h"

namespace {

using namespace korvex::keytools;
using korvex::companion::say;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// S.KEY gives kseal the key's position in one byte.
constexpr size_t kLastCallablePosition = korvex::voice::kMostKeys;
constexpr size_t kMinPassPhrase = 8;

int fail(const std::string& why) {
  say("keygen: " + why);
  return kExitFailed;
}

// Asks the new pass phrase into `phrase` until it is long enough; false
// when none was given.
bool long_enough_phrase(korvex::companion::KeySource& keys, std::string& phrase) {
  for (;;) {
    if (!ask_pass_phrase(keys, "Pass phrase for the new key: ", phrase)) return false;
    if (phrase.size() >= kMinPassPhrase) return true;
    say("keygen: that pass phrase is too short: it needs at least " +
        std::to_string(kMinPassPhrase) + " characters. Esc gives up.");
  }
}

// Asks the new pass phrase twice into `phrase`; false (after saying why)
// when it was not given or not the same twice.
bool new_pass_phrase(std::string& phrase) {
  std::string error;
  std::unique_ptr<korvex::companion::KeySource> keys = korvex::companion::KeySource::open(error);
  if (!keys) {
    say("keygen: " + error + ".");
    return false;
  }
  std::string again;
  bool ok = false;
  if (!long_enough_phrase(*keys, phrase)) {
    say("keygen: no pass phrase given; no key made.");
  } else if (!ask_pass_phrase(*keys, "The same pass phrase again: ", again)) {
    say("keygen: no pass phrase given; no key made.");
  } else if (phrase.size() != again.size() ||
             sodium_memcmp(phrase.data(), again.data(), phrase.size()) != 0) {
    say("keygen: the two pass phrases differ; no key made.");
  } else {
    ok = true;
  }
  wipe(again);
  if (!ok) wipe(phrase);
  return ok;
}

int make_key(const KeygenOptions& options) {
  std::string problem;
  struct stat info {};
  if (!options.force && lstat(options.private_file.c_str(), &info) == 0) {
    return fail(options.private_file +
                " exists already; give --force to replace it (its key is lost then).");
  }
  size_t count = 0;
  if (!count_key_list(options.public_file, count, problem)) return fail(problem + ".");

  std::string phrase;
  if (!new_pass_phrase(phrase)) return kExitFailed;

  PublicKey public_key{};
  SecretBytes secret_key(kSecretKeyBytes);
  crypto_box_keypair(public_key.data(), secret_key.data());
  say("Sealing the private key...");
  if (below_default_cost(options.cost)) {
    say("keygen: note: this key's pass phrase is cheap to guess (a cost for tests).");
  }
  const std::vector<uint8_t> sealed = seal_private_key(
      secret_key.span(), public_key, options.key_size, phrase, options.cost, problem);
  wipe(phrase);
  secret_key.clear();
  if (sealed.empty()) return fail(problem + ".");

  StagedFile private_file;
  if (!private_file.write(options.private_file, sealed, problem)) return fail(problem + ".");
  const KeyListRecord record = make_key_list_record(options.name, options.key_size, public_key);
  size_t position = 0;
  off_t old_size = 0;
  if (!append_key_list_record(options.public_file, record, position, old_size, problem)) {
    return fail(problem + "; no key made.");
  }
  // What the terminal will read back must be this key under this name.
  KeyListRecord written{};
  std::string undo_problem;
  CheckedRecord check;
  if (read_key_list_record(options.public_file, position, written, problem)) {
    check = check_key_list_record(written);
  }
  // The check ties the identifier to the key; the entry printed is the one
  // read back.
  if (!check.valid || check.listed.name != options.name || check.public_key != public_key ||
      check.key_size != options.key_size) {
    undo_append(options.public_file, old_size, undo_problem);
    return fail(options.public_file + " does not read back as written; no key made.");
  }
  if (!private_file.commit(options.force, problem)) {
    if (!undo_append(options.public_file, old_size, undo_problem)) {
      say("keygen: " + undo_problem + "; remove its last key by hand.");
    }
    return fail(problem + "; no key made.");
  }
  if (position > kLastCallablePosition) {
    say("keygen: note: a call can choose only the first " + std::to_string(kLastCallablePosition) +
        " keys of a list.");
  }
  std::printf("Key %zu of %s (the private key is in %s):\n%s\n", position,
              options.public_file.c_str(), options.private_file.c_str(),
              korvex::voice::key_entry_text(check.listed).c_str());
  return std::fflush(stdout) == 0 ? 0 : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  KeygenOptions options;
  std::string problem;
  if (!parse_keygen_options(std::vector<std::string>(argv + 1, argv + argc), options, problem)) {
    say("keygen: " + problem + ".");
    std::fputs(kKeygenUsage, stderr);
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(kKeygenUsage, stdout);
    return 0;
  }
  if (sodium_init() < 0) return fail("the cryptography library cannot start.");
  return make_key(options);
}
