/*
 * Feeds argument lists to the keygen and kunseal option parsers and compares the filled-in
 * options, or the refusal, with what is expected. A parser returns false to refuse and explains
 * itself in the problem string. The table tests use fresh options for each case, while the cost
 * and kunseal tests pass one object through several calls, so there a later accepted value has to
 * replace the earlier one.
 */
#include "tool_options.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

namespace korvex::keytools {
namespace {

// Brackets keep argument boundaries visible in failure messages: an empty argument shows as [] and
// a name with spaces stays apart from separate words.
std::string line_of(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& a : args) line += "[" + a + "]";
  return line;
}

TEST(KeytoolsKeygenOptions, ReadsTheCommandLine) {
  // Two of these joined by a space make 35 characters, the longest name accepted here; the refusal
  // table tries 36.
  const std::string n17(17, 'n');
  // Options may come before or after the name, loose words are joined with single spaces, and "--"
  // lets a name begin with a dash.
  const struct {
    std::vector<std::string> args;
    int key_size;
    std::string name;
    std::string public_file;
    std::string private_file;
    bool force;
  } cases[] = {
      {{"Alice"}, 128, "Alice", "KEYLIST.PUB", "PRIVATE.KEY", false},
      {{"Alice", "B.", "Smith"}, 128, "Alice B. Smith", "KEYLIST.PUB", "PRIVATE.KEY", false},
      {{"--size", "64", "Bob"}, 64, "Bob", "KEYLIST.PUB", "PRIVATE.KEY", false},
      {{"Bob", "--size", "96", "--force"}, 96, "Bob", "KEYLIST.PUB", "PRIVATE.KEY", true},
      {{"--public", "K.PUB", "--private", "my.key", "Eve"}, 128, "Eve", "K.PUB", "my.key", false},
      {{"--", "-dash-"}, 128, "-dash-", "KEYLIST.PUB", "PRIVATE.KEY", false},
      {{n17, n17}, 128, n17 + " " + n17, "KEYLIST.PUB", "PRIVATE.KEY", false},
  };
  for (const auto& c : cases) {
    KeygenOptions options;
    std::string problem;
    ASSERT_TRUE(parse_keygen_options(c.args, options, problem)) << line_of(c.args) << problem;
    EXPECT_EQ(options.key_size, c.key_size) << line_of(c.args);
    EXPECT_EQ(options.name, c.name) << line_of(c.args);
    EXPECT_EQ(options.public_file, c.public_file) << line_of(c.args);
    EXPECT_EQ(options.private_file, c.private_file) << line_of(c.args);
    EXPECT_EQ(options.force, c.force) << line_of(c.args);
  }
}

TEST(KeytoolsKeygenOptions, RefusesWhatIsNotACommandLine) {
  // In order: no name, an unknown size, two options lacking their value, an empty file name, an
  // unknown option, an unknown cost, two names of 36 characters (the second is 18 + 1 + 17, so the
  // joining space counts), and a control character.
  const std::vector<std::string> refused[] = {
      {},
      {"--size", "100", "Bob"},
      {"--size"},
      {"Bob", "--public"},
      {"--private", "", "Bob"},
      {"--frobnicate", "Bob"},
      {"--cost", "none", "Bob"},
      {std::string(36, 'n')},
      {std::string(18, 'n'), std::string(17, 'm')},
      {"tab\tname"},
  };
  for (const auto& args : refused) {
    KeygenOptions options;
    std::string problem;
    EXPECT_FALSE(parse_keygen_options(args, options, problem)) << line_of(args);
    EXPECT_FALSE(problem.empty()) << line_of(args);
  }
}

TEST(KeytoolsKeygenOptions, CostIsModerateUnlessAskedAndTheTestCostIsNeverOffered) {
  KeygenOptions options;
  std::string problem;
  ASSERT_TRUE(parse_keygen_options({"Ann"}, options, problem));
  EXPECT_EQ(options.cost.opslimit, uint64_t(crypto_pwhash_argon2id_OPSLIMIT_MODERATE));
  EXPECT_EQ(options.cost.memlimit, uint64_t(crypto_pwhash_argon2id_MEMLIMIT_MODERATE));
  // The same options object still holds the moderate cost, so this also shows that the new choice
  // overwrites it.
  ASSERT_TRUE(parse_keygen_options({"--cost", "sensitive", "Ann"}, options, problem));
  EXPECT_EQ(options.cost.memlimit, uint64_t(crypto_pwhash_argon2id_MEMLIMIT_SENSITIVE));
  // The parser accepts this word although the help and the error text leave it out. It selects the
  // smallest memory limit libsodium allows for Argon2id.
  ASSERT_TRUE(parse_keygen_options({"--cost", "minimal", "Ann"}, options, problem));
  EXPECT_EQ(options.cost.memlimit, uint64_t(crypto_pwhash_argon2id_MEMLIMIT_MIN));
  // Neither the help nor the complaint about a wrong cost names it.
  EXPECT_FALSE(parse_keygen_options({"--cost", "interactive", "Ann"}, options, problem));
  EXPECT_EQ(problem.find("minimal"), std::string::npos) << problem;
  const std::string usage = kKeygenUsage;
  EXPECT_NE(usage.find("--cost moderate|sensitive"), std::string::npos) << usage;
  EXPECT_EQ(usage.find("minimal"), std::string::npos) << usage;
}

TEST(KeytoolsKunsealOptions, TakesOnlyThePrivateKeyFile) {
  KunsealOptions options;
  std::string problem;
  // An empty command line is valid here, unlike for keygen, because the file name has a default.
  ASSERT_TRUE(parse_kunseal_options({}, options, problem));
  EXPECT_EQ(options.private_file, "PRIVATE.KEY");
  ASSERT_TRUE(parse_kunseal_options({"--private", "/keys/mine"}, options, problem));
  EXPECT_EQ(options.private_file, "/keys/mine");
  EXPECT_FALSE(parse_kunseal_options({"--private"}, options, problem));
  EXPECT_FALSE(parse_kunseal_options({"--private", ""}, options, problem));
  // A bare argument is refused, not taken as the file to open.
  EXPECT_FALSE(parse_kunseal_options({"S.KEY"}, options, problem));
}

}  // namespace
}  // namespace korvex::keytools
