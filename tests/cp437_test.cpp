/*
 * Checks the conversion between code page 437 and UTF-8 in both directions, including input that
 * has no counterpart.
 */
#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace {

// The count of 256 code points shows that each byte becomes exactly one character, control codes
// included.
TEST(Cp437Test, EveryCodeSurvivesTheTripThroughUtf8) {
  std::string all;
  for (int code = 0; code < 256; ++code) all += static_cast<char>(code);
  const std::string utf8 = Cp437ToUtf8(all);
  EXPECT_EQ(Utf8ToCp437(utf8), all);
  EXPECT_EQ(DecodeUtf8(utf8).size(), 256u);
}

TEST(Cp437Test, KnownCharacters) {
  // The literal is split after \xE1 because the hex escape would otherwise take in the following
  // e.
  EXPECT_EQ(Cp437ToUtf8("Gr\x94\xE1" "e \x84\x81\x8E\x99\x9A"), "Größe äüÄÖÜ");
  EXPECT_EQ(Cp437CharToUtf8(0x01), "☺");
  EXPECT_EQ(Cp437CharToUtf8(0x7F), "⌂");
  EXPECT_EQ(Cp437CharToUtf8(0xB0), "░");
  EXPECT_EQ(Cp437CharToUtf8(0xDB), "█");
  EXPECT_EQ(Cp437ToUnicode(0xE1), U'ß');
  EXPECT_EQ(UnicodeToCp437(U'\n'), 0x0A);
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
}

// Bad sequences are dropped without a substitute, and decoding resumes at the next usable byte: in
// C3 61 the a survives.
TEST(Cp437Test, SkipsWhatTheCodePageLacksAndInvalidUtf8) {
  const struct {
    std::string utf8, cp437;
  } cases[] = {
      {"a€b", "ab"},
      {"a\xFF" "b", "ab"},                 // not a lead byte
      {"a\xC3", "a"},                      // cut short at the end
      {"\xC3" "a", "a"},                   // cut short by the next character
      {"\xC0\x81x", "x"},                  // overlong
      {"\xED\xA0\x80x", "x"},              // surrogate
      {"\xF4\x90\x80\x80x", "x"},          // beyond U+10FFFF
      {"\xF0\x9F\x98\x80 Stra\xC3\x9F" "e", " Stra\xE1" "e"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
}

}  // namespace
