#include "tool/link/PipeClient.h"

#include <algorithm>
#include <cstring>

#include "common/pipe/PipeMessage.h"

namespace tool {

PipeClient::PipeClient(platform::ClientChannel& channel, platform::Clock& clock)
    : channel_(channel), clock_(clock), scratch_(piping::kBulkSize) {}

bool PipeClient::write(const uint8_t* buf, std::size_t size) {
  staleDropped_ += channel_.discardPending();
  return channel_.write(buf, size);
}

ssize_t PipeClient::read(uint8_t* buf, std::size_t cap) {
  const int64_t start = clock_.nowMs();
  const std::size_t want = std::min(cap, scratch_.size());
  for (;;) {
    ssize_t n = channel_.read(scratch_.data(), want);
    if (n < 0) return -1;
    // A channel reports at most what it was asked for; one that reports more has still filled
    // no more than that, and no more may be copied.
    if (static_cast<std::size_t>(n) > want) n = static_cast<ssize_t>(want);
    const bool keepAlive = n > 0 && scratch_[piping::kTypeOffset] ==
                                        static_cast<uint8_t>(piping::PipeMessageType::KeepAlive);
    if (!keepAlive) {
      if (n > 0) std::memcpy(buf, scratch_.data(), static_cast<std::size_t>(n));
      return n;
    }
    ++staleDropped_;
    if (clock_.nowMs() - start >= kAnswerLapseMs) return -1;
  }
}

}  // namespace tool
