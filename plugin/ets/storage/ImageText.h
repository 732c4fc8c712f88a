#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "plugin/pipe/PipeServer.h"

namespace plugin {

// The configuration image as the projection reads it back from the block slots.
inline constexpr std::size_t kImageSize = 6378;
inline constexpr std::size_t kImageBlockChars = 2048;  // each block contributes this much text
inline constexpr std::size_t kImageBlocks = 8;

// Block ids of the image text, in the order the blocks are laid end to end.
inline constexpr std::array<uint16_t, kImageBlocks> kImageBlockIds{482,  483,  1210, 1211,
                                                                   1214, 1215, 1218, 1219};
// Block ids of the script text, stored in this order.
inline constexpr std::array<uint16_t, kImageBlocks> kScriptBlockIds{484,  485,  1212, 1213,
                                                                    1216, 1217, 1220, 1221};

// The byte written by one two-character pair of "%2x" text: leading space characters (' ' only,
// as the tool reads them) are skipped, reading stops at the first character that is not a hex
// digit, and no digit gives 0.
uint8_t HexPairValue(char first, char second);

// Decodes the image from the first 2048 characters of each image block, in block order.
void DecodeImage(const BlockStore& store, std::array<uint8_t, kImageSize>& image);

}  // namespace plugin
