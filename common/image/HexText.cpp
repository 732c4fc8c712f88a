/*
 * Converts between bytes and two-character hex pairs; decoding runs on the one-pair reader, which
 * skips the blank the encoder pads with.
 */
#include "common/image/HexText.h"

namespace stored {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Value of a hex digit, or -1.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool EncodeHex(std::span<const uint8_t> bytes, std::span<char> text) {
  if (text.size() < 2 * bytes.size() + 1) return false;
  std::size_t out = 0;
  for (uint8_t b : bytes) {
    // 0x0A becomes " a" and 0xA0 becomes "a0"; the blank keeps pairs two wide, so byte i starts at
    // 2 * i.
    text[out++] = b < 0x10 ? ' ' : kDigits[b >> 4];
    text[out++] = kDigits[b & 0x0F];
  }
  text[out] = '\0';
  return true;
}

uint8_t DecodeHexPair(char first, char second) {
  const char pair[2] = {first, second};
  std::size_t i = 0;
  while (i < 2 && pair[i] == ' ') ++i;
  unsigned value = 0;
  for (; i < 2; ++i) {
    const int d = DigitValue(pair[i]);
    // Digits taken so far still count: "7 " gives 7, just as " 7" does.
    if (d < 0) break;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return static_cast<uint8_t>(value & 0xFF);
}

bool DecodeHex(std::span<const char> text, std::span<uint8_t> bytes) {
  if (text.size() < 2 * bytes.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = DecodeHexPair(text[2 * i], text[2 * i + 1]);
  return true;
}

}  // namespace stored
