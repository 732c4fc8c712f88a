/*
 * Builds a configuration image in memory, writes it out as hex text and cuts that text into the
 * blocks of a BlockStore, ready for a projection to read.
 */
#pragma once

// The saved configuration both projection benchmarks project: a typical installation.
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/pipe/PipeMessage.h"
#include "plugin/ets/storage/ImageText.h"
#include "plugin/pipe/PipeServer.h"

namespace bench {

inline constexpr std::size_t kRecord = 73;

// 48 ballasts, 8 emergency units and 12 groups; the other slots empty; FullRebuild 0.
inline void WriteTypicalImage(plugin::BlockStore& store) {
  std::array<uint8_t, plugin::kImageSize> image{};
  // Marks all 80 records empty first; the loops below leave 56 to 63 and 76 to 79 at 0xFF.
  for (std::size_t s = 0; s < 80; ++s) image[s * kRecord] = 0xFF;
  for (std::size_t s = 0; s < 56; ++s) {
    image[s * kRecord] = static_cast<uint8_t>(s);
    image[s * kRecord + 14] = s < 48 ? 0 : 1;
  }
  for (std::size_t g = 0; g < 12; ++g) {
    image[(64 + g) * kRecord] = static_cast<uint8_t>(g);
    image[(64 + g) * kRecord + 1] = 1;
  }
  std::memcpy(&image[6192], "Dali Balast ", 12);
  std::memcpy(&image[6207], "Dali group ", 11);
  std::memcpy(&image[6222], "Dali Emergency ", 15);
  const uint8_t dp[6] = {0xB7, 0x4F, 0xB7, 0x4F, 0xB7, 0x4F};
  std::memcpy(&image[6372], dp, 6);

  std::vector<char> text(plugin::kImageBlocks * plugin::kImageBlockChars + 1, 0);
  // Pads with a space, not a zero: 5 becomes " 5", 255 "ff". Each call's terminator is overwritten
  // by the next byte's text, so k must ascend.
  for (std::size_t k = 0; k < image.size(); ++k) std::snprintf(&text[2 * k], 3, "%2x", image[k]);
  for (std::size_t b = 0; b < plugin::kImageBlocks; ++b) {
    // The block's id picks the slot, not its index b.
    auto& slot =
        store.slots[static_cast<std::size_t>(piping::BlockSlotOfId(plugin::kImageBlockIds[b]))];
    std::memcpy(slot.data(), &text[b * plugin::kImageBlockChars], plugin::kImageBlockChars);
  }
  store.BlocksWritten = store.ImageBlocksWritten = true;
}

}  // namespace bench
