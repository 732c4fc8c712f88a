#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/image/HexText.h"
#include "common/image/ProjectImage.h"
#include "common/image/TextBlocks.h"
#include "plugin/pipe/PipeServer.h"

namespace plugin {

// The configuration image as the projection reads it back from the block slots, in the layout
// and block order of the stored configuration.
using stored::kImageSize;
inline constexpr std::size_t kImageBlockChars = stored::kTextBlockChars;
inline constexpr std::size_t kImageBlocks = stored::kImageBlockCount;
inline constexpr const auto& kImageBlockIds = stored::kProjectBlockIds;
inline constexpr const auto& kScriptBlockIds = stored::kScriptBlockIds;

// Decodes the image from the first 2048 characters of each image block, in block order, with the
// tool's own reader of the hex pairs.
void DecodeImage(const BlockStore& store, std::span<uint8_t, kImageSize> image);

}  // namespace plugin
