#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/image/ProjectImage.h"

// The sixteen text blocks that carry the stored images: each is known by a 16-bit block id, which
// is also the key of the text-block parameter that keeps it in the project. The ProjectImage and
// the ScriptImage each travel as eight blocks of 2048 characters of hex text, always in the order
// of the tables below; block b of an image holds characters b * 2048 .. b * 2048 + 2047 of its
// text.

namespace stored {

inline constexpr std::size_t kTextBlockChars = 2048;
inline constexpr std::size_t kImageBlockCount = 8;
inline constexpr std::size_t kTextAreaSize = kTextBlockChars * kImageBlockCount;  // 16384

// Both images fit their eight blocks with their terminator.
static_assert(2 * kImageSize + 1 <= kTextAreaSize);
static_assert(2 * kScriptSize + 1 <= kTextAreaSize);

// All sixteen ids in ascending order: the order of the text-block parameters and of the
// plugin's block slots.
inline constexpr std::array<uint16_t, 2 * kImageBlockCount> kTextBlockIds{
    482, 483, 484, 485, 1210, 1211, 1212, 1213, 1214, 1215, 1216, 1217, 1218, 1219, 1220, 1221};

// The ProjectImage: 482, 483, then 1210 + 4i and 1211 + 4i for i = 0, 1, 2.
inline constexpr std::array<uint16_t, kImageBlockCount> kProjectBlockIds{
    kTextBlockIds[0], kTextBlockIds[1], kTextBlockIds[4],  kTextBlockIds[5],
    kTextBlockIds[8], kTextBlockIds[9], kTextBlockIds[12], kTextBlockIds[13]};
// The ScriptImage: 484, 485, then 1212 + 4i and 1213 + 4i for i = 0, 1, 2.
inline constexpr std::array<uint16_t, kImageBlockCount> kScriptBlockIds{
    kTextBlockIds[2],  kTextBlockIds[3],  kTextBlockIds[6],  kTextBlockIds[7],
    kTextBlockIds[10], kTextBlockIds[11], kTextBlockIds[14], kTextBlockIds[15]};
static_assert(kProjectBlockIds[2] == 1210 && kProjectBlockIds[7] == 1219);
static_assert(kScriptBlockIds[0] == 484 && kScriptBlockIds[7] == 1221);

// Position of a block id in kTextBlockIds, or -1 for an id that is no text block.
constexpr int TextBlockIndexOf(uint16_t id) {
  if (id >= 482 && id <= 485) return id - 482;
  if (id >= 1210 && id <= 1221) return id - 1206;
  return -1;
}
constexpr bool IsTextBlockId(int32_t key) {
  return key >= 0 && key <= 0xFFFF && TextBlockIndexOf(static_cast<uint16_t>(key)) >= 0;
}

// The mapping and the table agree, and the ids around the two ranges map nowhere.
constexpr bool TextBlockTableAgrees() {
  for (std::size_t i = 0; i < kTextBlockIds.size(); ++i) {
    if (TextBlockIndexOf(kTextBlockIds[i]) != static_cast<int>(i)) return false;
  }
  for (uint16_t id : {0, 481, 486, 1209, 1222, 0xFFFF}) {
    if (TextBlockIndexOf(id) != -1) return false;
  }
  return true;
}
static_assert(TextBlockTableAgrees());

}  // namespace stored
