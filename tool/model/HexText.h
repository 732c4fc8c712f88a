#pragma once

#include "common/image/HexText.h"

// The hex text of the stored images, under the tool model's names.

namespace tool::model {

using stored::DecodeHex;
using stored::DecodeHexPair;
using stored::EncodeHex;

}  // namespace tool::model
