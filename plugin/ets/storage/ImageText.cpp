#include "plugin/ets/storage/ImageText.h"

namespace plugin {

namespace {

// Character c of the image text, taken from the block slot that holds it.
char ImageChar(const BlockStore& store, std::size_t c) {
  const uint16_t id = kImageBlockIds[c / kImageBlockChars];
  const int slot = piping::BlockSlotOfId(id);
  return static_cast<char>(store.slots[static_cast<std::size_t>(slot)][c % kImageBlockChars]);
}

}  // namespace

void DecodeImage(const BlockStore& store, std::span<uint8_t, kImageSize> image) {
  static_assert(2 * kImageSize <= kImageBlocks * kImageBlockChars);
  for (std::size_t k = 0; k < kImageSize; ++k) {
    image[k] = stored::DecodeHexPair(ImageChar(store, 2 * k), ImageChar(store, 2 * k + 1));
  }
}

}  // namespace plugin
