#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/pipe/PipeMessage.h"
#include "platform/channel/Channel.h"

namespace fakes {

// A server channel without any allocation: one message waits in a fixed inbox until the next
// read takes it, and the last write is kept in a fixed buffer. For the allocation test and the
// benchmarks, where the in-memory pair's queues would allocate themselves.
class FixedServerChannel final : public platform::ServerChannel {
 public:
  bool connects = true;
  ssize_t emptyRead = 0;  // what a read returns when nothing waits (0 or -1)

  void deliver(const uint8_t* msg, std::size_t size) {
    inboxSize_ = std::min(size, inbox_.size());
    std::memcpy(inbox_.data(), msg, inboxSize_);
    pending_ = true;
  }

  bool tryConnect() override { return connects; }
  ssize_t tryRead(uint8_t* buf, std::size_t cap) override {
    if (!pending_) return emptyRead;
    pending_ = false;
    const std::size_t n = std::min(cap, inboxSize_);
    std::memcpy(buf, inbox_.data(), n);
    return static_cast<ssize_t>(n);
  }
  bool write(const uint8_t* buf, std::size_t size) override {
    ++writes_;
    lastWriteSize_ = size;
    std::memcpy(lastWrite_.data(), buf, std::min(size, lastWrite_.size()));
    return true;
  }
  bool clientGone() const override { return false; }

  std::size_t writes() const { return writes_; }
  std::size_t lastWriteSize() const { return lastWriteSize_; }
  const uint8_t* lastWrite() const { return lastWrite_.data(); }

 private:
  std::array<uint8_t, piping::kBulkSize> inbox_{};
  std::size_t inboxSize_ = 0;
  bool pending_ = false;
  std::array<uint8_t, piping::kBulkSize> lastWrite_{};
  std::size_t lastWriteSize_ = 0;
  std::size_t writes_ = 0;
};

}  // namespace fakes
