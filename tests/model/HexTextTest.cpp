/*
 * Pins the two-character text form of bytes in both directions: single bytes and character pairs
 * against fixed results, random images through a round trip, and buffers that are too small. A
 * byte is written as printf's "%2x" writes it, so a leading zero digit becomes a blank, and the
 * decoder has to turn blanks, zero characters and junk into numbers. Encoding needs two characters
 * a byte and one more for the terminator; decoding needs the pairs alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tool/model/HexText.h"

namespace {

using tool::model::DecodeHex;
using tool::model::DecodeHexPair;
using tool::model::EncodeHex;

TEST(HexTextTest, EveryByteEncodesAsPrintfTwoXAndReadsBack) {
  for (int v = 0; v < 256; ++v) {
    const uint8_t b = static_cast<uint8_t>(v);
    // The '?' filler shows that the terminator at index 2 comes from EncodeHex.
    char text[3] = {'?', '?', '?'};
    ASSERT_TRUE(EncodeHex(std::span<const uint8_t>(&b, 1), text));
    char expected[3];
    std::snprintf(expected, sizeof expected, "%2x", v);
    EXPECT_EQ(std::string(text, 2), std::string(expected, 2)) << v;
    EXPECT_EQ(text[2], '\0');
    EXPECT_EQ(DecodeHexPair(text[0], text[1]), v);
  }
  const uint8_t five = 0x05;
  char text[3];
  ASSERT_TRUE(EncodeHex(std::span<const uint8_t>(&five, 1), text));
  EXPECT_EQ(std::string(text, 2), " 5");
}

struct PairCase {
  const char* name;
  char first, second;
  int value;
};

class HexPairTest : public ::testing::TestWithParam<PairCase> {};

// Bad input gives a number too: reading stops at the first character that is no digit, so "5 "
// gives 5 and "g5" gives 0.
TEST_P(HexPairTest, Decodes) {
  EXPECT_EQ(DecodeHexPair(GetParam().first, GetParam().second), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexPairTest,
    ::testing::Values(PairCase{"ZeroF", '0', 'f', 15}, PairCase{"BlankF", ' ', 'f', 15},
                      PairCase{"Blanks", ' ', ' ', 0}, PairCase{"ZeroChars", '\0', '\0', 0},
                      PairCase{"Zeros", '0', '0', 0}, PairCase{"Upper", 'B', '7', 0xB7},
                      PairCase{"Lower", 'f', 'f', 255},
                      // A character that is no hex digit ends the number.
                      PairCase{"TrailingBlank", '5', ' ', 5},
                      PairCase{"TrailingJunk", 'a', 'x', 10},
                      PairCase{"TrailingZeroChar", 'c', '\0', 12},
                      PairCase{"LeadingJunk", 'g', '5', 0}, PairCase{"ZeroCharFirst", '\0', '5', 0},
                      PairCase{"BlankJunk", ' ', 'z', 0}, PairCase{"Minus", '-', '1', 0},
                      PairCase{"Plus", '+', 'f', 0}, PairCase{"BlankZeroChar", ' ', '\0', 0},
                      // Only the blank that "%2x" writes is skipped; other white space is
                      // no digit and ends the number.
                      PairCase{"TabIsNoBlank", '\t', 'f', 0},
                      PairCase{"HighBitChar", '\xE9', '5', 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HexTextTest, RandomImagesSurviveARoundTrip) {
  std::mt19937 rng(1234);
  for (std::size_t size : {std::size_t{6378}, std::size_t{6144}, std::size_t{1}}) {
    std::vector<uint8_t> image(size);
    for (auto& b : image) b = static_cast<uint8_t>(rng());
    std::vector<char> text(2 * size + 1, '?');
    ASSERT_TRUE(EncodeHex(image, text));
    EXPECT_EQ(text.back(), '\0');
    // A byte that DecodeHex skipped would keep 0xEE and show up in the comparison.
    std::vector<uint8_t> back(size, 0xEE);
    ASSERT_TRUE(DecodeHex(std::span<const char>(text.data(), 2 * size), back));
    EXPECT_EQ(back, image);
  }
}

TEST(HexTextTest, RefusesBuffersThatAreTooSmall) {
  std::array<uint8_t, 4> bytes{1, 2, 3, 4};
  std::array<char, 8> text{};  // no room for the terminator
  EXPECT_FALSE(EncodeHex(bytes, text));
  EXPECT_EQ(text, (std::array<char, 8>{}));

  // Four bytes need eight characters. With seven, the decoder must refuse before its first store,
  // or bytes would be changed by a call that failed.
  std::array<char, 7> shortText{};
  EXPECT_FALSE(DecodeHex(shortText, bytes));
  EXPECT_EQ(bytes, (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

}  // namespace
