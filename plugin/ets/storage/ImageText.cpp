#include "plugin/ets/storage/ImageText.h"

namespace plugin {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%2x" pads with the space character only; the tool's reader skips nothing else, and the two
// sides must read the same text as the same bytes. A tab, line feed or other control character
// before a digit is no blank: the pair stops there.
bool IsBlank(char c) {
  return c == ' ';
}

// Character c of the image text, taken from the block slot that holds it.
char ImageChar(const BlockStore& store, std::size_t c) {
  const uint16_t id = kImageBlockIds[c / kImageBlockChars];
  const int slot = piping::BlockSlotOfId(id);
  return static_cast<char>(store.slots[static_cast<std::size_t>(slot)][c % kImageBlockChars]);
}

}  // namespace

uint8_t HexPairValue(char first, char second) {
  const char pair[2] = {first, second};
  std::size_t i = 0;
  while (i < 2 && IsBlank(pair[i])) ++i;
  unsigned value = 0;
  for (; i < 2; ++i) {
    const int d = HexDigit(pair[i]);
    if (d < 0) break;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return static_cast<uint8_t>(value);
}

void DecodeImage(const BlockStore& store, std::array<uint8_t, kImageSize>& image) {
  static_assert(2 * kImageSize <= kImageBlocks * kImageBlockChars);
  for (std::size_t k = 0; k < kImageSize; ++k) {
    image[k] = HexPairValue(ImageChar(store, 2 * k), ImageChar(store, 2 * k + 1));
  }
}

}  // namespace plugin
