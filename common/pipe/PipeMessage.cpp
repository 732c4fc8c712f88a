/*
 * Finds a type's row by scanning, because gaps in the numbering rule out indexing.
 */
#include "common/pipe/PipeMessage.h"

namespace piping {

const PipeMessageInfo* FindPipeMessage(uint8_t type) {
  for (const auto& info : kPipeMessages) {
    if (static_cast<uint8_t>(info.type) == type) return &info;
  }
  return nullptr;
}

}  // namespace piping
