// kseal: seals a session key with a public key from KEYLIST.PUB. Run by the
// terminal in its directory with no arguments: S.KEY holds the key's
// position in KEYLIST.PUB (one byte, 1 = the first key) and the K
// session-key bytes; afterwards it holds the sealed block
// (session_key_box.h). On any failure S.KEY is left empty, never with the
// plain key, the reason is shown on standard error, and the exit status is 1.
#include <sodium.h>

#include <cstdio>
#include <string>
#include <vector>

#include "companion_messages.h"
#include "key_files.h"
#include "key_list_record.h"
#include "session_key_box.h"
#include "tool_options.h"
#include "voice/key_record.h"

namespace {

using namespace korvex::keytools;
using korvex::companion::say;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// The position byte and the longest session key.
constexpr size_t kLargestInput = 1 + 31;

int fail(const std::string& why) {
  say("kseal: " + why);
  std::string problem;
  if (!leave_empty(kSessionKeyFile, problem)) {
    say("kseal: " + problem);
    say("kseal: delete S.KEY by hand: it may still hold the session key.");
  }
  return kExitFailed;
}

int seal() {
  SecretBytes input;
  std::string problem;
  if (!read_bounded(kSessionKeyFile, kLargestInput, input, problem)) return fail(problem + ".");
  if (input.empty()) return fail("S.KEY is empty: no key to seal.");
  const size_t position = input[0];
  KeyListRecord record{};
  if (!read_key_list_record(kKeyListFile, position, record, problem)) return fail(problem + ".");
  const CheckedRecord key = check_key_list_record(record);
  if (!key.valid) {
    return fail("key " + std::to_string(position) + " of " + kKeyListFile +
                " cannot be used: " + key.problem + ".");
  }
  const size_t length = size_t(korvex::voice::session_key_length(key.key_size));
  if (input.size() != 1 + length) {
    return fail("S.KEY holds " + std::to_string(input.size()) + " bytes; a " +
                std::to_string(key.key_size) + "-byte key takes 1 + " + std::to_string(length) +
                ".");
  }
  const std::vector<uint8_t> block =
      seal_session_key(input.span().subspan(1), key.public_key, key.key_size, problem);
  input.clear();
  if (block.empty()) return fail(problem + ".");
  if (!replace_owner_only(kSessionKeyFile, block, problem)) return fail(problem + ".");
  say("Session key sealed for " + key.listed.name + " (" + key.listed.identifier + ").");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kKsealUsage, stderr);
    return 0;
  }
  if (argc > 1) {
    std::fputs(kKsealUsage, stderr);
    fail("it takes no arguments.");
    return kExitUsage;
  }
  if (sodium_init() < 0) return fail("the cryptography library cannot start.");
  return seal();
}
