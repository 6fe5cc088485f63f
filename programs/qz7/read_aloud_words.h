// The words the two sides of a secure call read to each other once the line
// is up ("Read aloud: ..."). Both derive them from the call's key, so they
// match exactly when both hold the same key; a party in the middle that
// made a key of its own with each side makes each side show other words.
//
// The words: the first kReadAloudWords bytes of a 16-byte crypto_kdf subkey
// (id 1, context "qz7 word") of the 32-byte call key, each byte picking one
// word of the fixed list below (byte value b: word b of the list, counted
// from 0). The key itself never shows. 32 bits: a party in the middle that
// wants both sides to read the same words has one chance in 2^32 per call.
//
// The list (read_aloud_words.cpp) holds 256 English words of 3 to 7
// letters, in alphabetical order, shown in upper case; no two of them are
// one letter apart, and none that sound alike (no rhymes such as KITTEN and
// MITTEN), so that words read over a poor line are still told apart. The
// list is part of the call's contract: a change makes two versions of qz7
// show different words for the same call.
#pragma once

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace korvex::qz7 {

constexpr size_t kReadAloudWords = 4;
constexpr size_t kWordListSize = 256;
constexpr size_t kCallKeyBytes = crypto_kdf_KEYBYTES;

// The fixed list, word b for byte value b.
const std::array<const char*, kWordListSize>& read_aloud_word_list();

// The words for a call key: kReadAloudWords of the list, in upper case,
// separated by single spaces.
std::string read_aloud_words(std::span<const uint8_t, kCallKeyBytes> call_key);

}  // namespace korvex::qz7
