// The command lines of the key tools.
//   keygen [--size 64|96|128] [--public FILE] [--private FILE] [--force]
//          [--cost moderate|sensitive] NAME...
//   kseal
//   kunseal [--private FILE]
// NAME is the owner's name: the words joined by single spaces. keygen also
// takes "--cost minimal", the least libsodium allows, so that tests run
// fast; the help never lists it.
#pragma once

#include <string>
#include <vector>

#include "private_key_file.h"
#include "voice/key_list.h"
#include "voice/secure_key_file.h"

namespace korvex::keytools {

// The files the terminal hands the tools are the ones it names.
using voice::kKeyListFile;
using voice::kSessionKeyFile;
inline constexpr char kPrivateKeyFile[] = "PRIVATE.KEY";

struct KeygenOptions {
  int key_size = 128;
  std::string public_file = kKeyListFile;
  std::string private_file = kPrivateKeyFile;
  bool force = false;
  bool help = false;
  PassPhraseCost cost;  // default_pass_phrase_cost() unless asked
  std::string name;
};
// False, with the reason in `problem`, for a command line that is not one.
bool parse_keygen_options(const std::vector<std::string>& args, KeygenOptions& options,
                          std::string& problem);

struct KunsealOptions {
  std::string private_file = kPrivateKeyFile;
  bool help = false;
};
bool parse_kunseal_options(const std::vector<std::string>& args, KunsealOptions& options,
                           std::string& problem);

extern const char kKeygenUsage[];
extern const char kKsealUsage[];
extern const char kKunsealUsage[];

}  // namespace korvex::keytools
