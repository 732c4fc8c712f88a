#pragma once

#include "platform/channel/Channel.h"

namespace tool::ui {

// The channel when it could not be opened: every write and read fails, so the flows run their
// failure paths ("Fail", "Connect error", "ETS connect fail") without any special case.
class ClosedChannel final : public platform::ClientChannel {
 public:
  bool write(const uint8_t*, std::size_t) override { return false; }
  ssize_t read(uint8_t*, std::size_t) override { return -1; }
};

}  // namespace tool::ui
