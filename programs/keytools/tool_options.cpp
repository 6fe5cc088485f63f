/*
 * Reads the argument lists of keygen and kunseal into option structs and holds the usage texts.
 * Each parser resets its struct to the defaults, then walks the arguments once from left to right,
 * with value_of moving the loop's index past a value. The first error ends the walk with false and
 * a reason in `problem`, and the struct keeps what was read up to there.
 */
#include "tool_options.h"

namespace korvex::keytools {

const char kKeygenUsage[] =
    "usage: keygen [--size 64|96|128] [--public FILE] [--private FILE] [--force]\n"
    "              [--cost moderate|sensitive] NAME...\n"
    "Makes a key pair: appends the public key, listed under NAME, to FILE (KEYLIST.PUB)\n"
    "and writes the private key, sealed under a pass phrase of at least 8 characters,\n"
    "to FILE (PRIVATE.KEY). --force replaces an existing private key file. --cost is\n"
    "what guessing the pass phrase costs (Argon2id): moderate, the default, takes\n"
    "256 MiB and about a second to seal or open the key; sensitive 1 GiB and longer.\n";
const char kKsealUsage[] =
    "usage: kseal\n"
    "Seals the session key in S.KEY (a key position in KEYLIST.PUB, then the key)\n"
    "with that public key; S.KEY then holds the sealed block.\n";
const char kKunsealUsage[] =
    "usage: kunseal [--private FILE]\n"
    "Opens the sealed block in S.KEY with the private key in FILE (PRIVATE.KEY);\n"
    "S.KEY then holds the session key.\n";

namespace {

// The value after option args[i]; false when there is none.
bool value_of(const std::vector<std::string>& args, size_t& i, std::string& value,
              std::string& problem) {
  if (i + 1 >= args.size()) {
    problem = args[i] + " needs a value";
    return false;
  }
  // Moves the caller's index onto the value, so the loop's own ++i goes on behind it: with "--size
  // 96 NAME", i goes 0 to 1 here and then to 2. The value is taken as it stands, even if it begins
  // with a dash.
  value = args[++i];
  return true;
}

}  // namespace

// Every element counts, from index 0, so the program's own name must not be in `args`. When an
// option is repeated, the last one holds.
bool parse_keygen_options(const std::vector<std::string>& args, KeygenOptions& options,
                          std::string& problem) {
  options = KeygenOptions{};
  options.cost = default_pass_phrase_cost();
  std::vector<std::string> words;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    // An empty argument and a lone "-" count as words of the name, as does everything after "--",
    // so a word of the name can begin with a dash.
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      words.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--force") {
      options.force = true;
    } else if (arg == "--size") {
      if (!value_of(args, i, value, problem)) return false;
      if (value == "64" || value == "96" || value == "128") {
        options.key_size = std::stoi(value);
      } else {
        problem = "the key size must be 64, 96 or 128, not " + value;
        return false;
      }
    } else if (arg == "--public") {
      if (!value_of(args, i, options.public_file, problem)) return false;
    } else if (arg == "--private") {
      if (!value_of(args, i, options.private_file, problem)) return false;
    } else if (arg == "--cost") {
      if (!value_of(args, i, value, problem)) return false;
      if (!pass_phrase_cost(value, options.cost)) {
        problem = "the cost must be moderate or sensitive, not " + value;
        return false;
      }
    } else {
      problem = "unknown option " + arg;
      return false;
    }
  }
  // Help is looked at before the names are checked, so "--help" alone succeeds without a NAME; the
  // caller must test `help` before it uses the rest.
  if (options.help) return true;
  if (options.public_file.empty() || options.private_file.empty()) {
    problem = "a file name is empty";
    return false;
  }
  for (const std::string& word : words) {
    if (!options.name.empty()) options.name += ' ';
    options.name += word;
  }
  // The joined name is checked as a whole, also when no word was given and it is empty.
  if (const std::string why = name_problem(options.name); !why.empty()) {
    problem = why;
    return false;
  }
  return true;
}

// Takes no bare words and no "--". The file name is checked on the spot, so an empty one fails
// even when --help follows, unlike in keygen.
bool parse_kunseal_options(const std::vector<std::string>& args, KunsealOptions& options,
                           std::string& problem) {
  options = KunsealOptions{};
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      options.help = true;
    } else if (args[i] == "--private") {
      if (!value_of(args, i, options.private_file, problem)) return false;
      if (options.private_file.empty()) {
        problem = "the private key file name is empty";
        return false;
      }
    } else {
      problem = "unknown argument " + args[i];
      return false;
    }
  }
  return true;
}

}  // namespace korvex::keytools
