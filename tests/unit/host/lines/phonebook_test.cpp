/*
 * Parses phonebook text and checks that lookup() finds an address by the digits of a number,
 * ignoring punctuation on both sides.
 */
#include "host/lines/phonebook.h"

#include <gtest/gtest.h>

namespace korvex::host {
namespace {

TEST(Phonebook, LooksNumbersUpByTheirDigits) {
  Phonebook book = Phonebook::parse(
      "# boards\n"
      "555-1234  bbs.example.org:23\n"
      "\n"
      "  5550000\t127.0.0.1:2323/raw  trailing words\n"
      "justonefield\n"
      "---- nothing\n");
  EXPECT_EQ(book.lookup("5551234"), "bbs.example.org:23");
  EXPECT_EQ(book.lookup("(555) 1234"), "bbs.example.org:23");
  EXPECT_EQ(book.lookup("5550000"), "127.0.0.1:2323/raw");
  EXPECT_EQ(book.lookup("555"), std::nullopt);
  // The "---- nothing" line has no digits, so an empty number must not match it.
  EXPECT_EQ(book.lookup(""), std::nullopt);
}

TEST(Phonebook, AMissingFileIsAnEmptyBook) {
  EXPECT_EQ(Phonebook::load("/nonexistent/phonebook.txt").lookup("1"), std::nullopt);
}

}  // namespace
}  // namespace korvex::host
