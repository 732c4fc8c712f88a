#include "tool/link/ShortRequest.h"

namespace tool {

ShortRequest::ShortRequest(piping::PipeMessageType type) {
  bytes_[piping::kTypeOffset] = static_cast<uint8_t>(type);
}

ShortRequest& ShortRequest::set(std::size_t offset, uint8_t value) {
  if (offset < bytes_.size()) bytes_[offset] = value;
  return *this;
}

}  // namespace tool
