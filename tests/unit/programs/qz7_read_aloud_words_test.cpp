#include "read_aloud_words.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace korvex::qz7 {
namespace {

using CallKey = std::array<uint8_t, kCallKeyBytes>;

std::vector<std::string> split(const std::string& words) {
  std::istringstream in(words);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Levenshtein distance: words one letter apart are too easily confused.
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Call keys that have nothing in common: BLAKE2b of a counter.
CallKey key_number(uint32_t n) {
  CallKey key{};
  crypto_generichash(key.data(), key.size(), reinterpret_cast<const uint8_t*>(&n), sizeof n,
                     nullptr, 0);
  return key;
}

TEST(qz7ReadAloudWords, TheListHas256DistinctWordsThatAreToldApart) {
  const auto& list = read_aloud_word_list();
  ASSERT_EQ(list.size(), 256u);
  std::set<std::string> seen;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string word = list[i];
    EXPECT_TRUE(seen.insert(word).second) << "twice: " << word;
    EXPECT_GE(word.size(), 3u) << word;
    EXPECT_LE(word.size(), 7u) << word;
    for (const char c : word) EXPECT_TRUE(c >= 'A' && c <= 'Z') << word;
    if (i > 0) {
      EXPECT_LT(std::string(list[i - 1]), word) << "out of order at " << i;
    }
    for (size_t j = 0; j < i; ++j) {
      EXPECT_GE(edit_distance(list[j], word), 2u) << list[j] << " and " << word;
    }
  }
}

TEST(qz7ReadAloudWords, AreFourWordsOfTheListAndAPureFunctionOfTheKey) {
  const CallKey key = key_number(1);
  const std::string words = read_aloud_words(key);
  EXPECT_EQ(words, read_aloud_words(key));
  const std::vector<std::string> each = split(words);
  ASSERT_EQ(each.size(), kReadAloudWords) << words;
  EXPECT_EQ(words, each[0] + " " + each[1] + " " + each[2] + " " + each[3]);
  const auto& list = read_aloud_word_list();
  for (const std::string& w : each) {
    EXPECT_NE(std::find(list.begin(), list.end(), w), list.end()) << w;
  }
  // Any change of the key changes the words.
  for (size_t at = 0; at < key.size(); ++at) {
    for (const uint8_t bit : {uint8_t(0x01), uint8_t(0x80)}) {
      CallKey other = key;
      other[at] ^= bit;
      EXPECT_NE(read_aloud_words(other), words) << "byte " << at << " bit " << int(bit);
    }
  }
  // The words are not the key's own bytes.
  CallKey counting{};
  for (size_t i = 0; i < counting.size(); ++i) counting[i] = uint8_t(i);
  EXPECT_NE(read_aloud_words(counting), "ACORN ADMIRAL ALMOND ALPACA");
  // Two versions of qz7 must show the same words for the same call (this
  // is what BLAKE2b keyed with the key, salt 1 and person "qz7 word" gives).
  EXPECT_EQ(read_aloud_words(counting), "PUZZLE BAGEL INDIGO ELBOW");
}

TEST(qz7ReadAloudWords, EveryWordOfTheListComesUp) {
  // 2048 keys draw 8192 words, 32 of each on average: a word never drawn
  // means that part of the list (or of each byte) is never used.
  std::set<std::string> drawn;
  for (uint32_t n = 0; n < 2048; ++n) {
    for (const std::string& w : split(read_aloud_words(key_number(n)))) drawn.insert(w);
  }
  EXPECT_EQ(drawn.size(), 256u);
}

}  // namespace
}  // namespace korvex::qz7
