#include "tool/link/ShortRequest.h"

namespace tool {

ShortRequest::ShortRequest(piping::PipeMessageType type) {
  bytes_[piping::kTypeOffset] = static_cast<uint8_t>(type);
}

ShortRequest& ShortRequest::set(std::size_t offset, uint8_t value) {
  if (offset < bytes_.size()) bytes_[offset] = value;
  return *this;
}

bool ShortRequest::send(platform::ClientChannel& channel) {
  return channel.write(bytes_.data(), bytes_.size());
}

ssize_t ShortRequest::exchange(platform::ClientChannel& channel) {
  // A failed write still reads: the answer (or its absence) decides, and the preset shows it.
  (void)channel.write(bytes_.data(), bytes_.size());
  // Read into a copy so that a channel which fails half-way cannot leave a torn buffer.
  std::array<uint8_t, piping::kShortSize> answer = bytes_;
  const ssize_t n = channel.read(answer.data(), answer.size());
  if (n >= 0) bytes_ = answer;
  return n;
}

}  // namespace tool
