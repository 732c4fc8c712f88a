#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "platform/channel/Channel.h"
#include "platform/clock/Clock.h"
#include "tool/link/Link.h"
#include "tool/link/Task.h"

namespace fakes {

// A Link that makes each exchange in a straight line over a channel that blocks (an in-memory
// pair whose read pumps a stand-in for the plugin, or a hostile channel): a sequence over it
// never waits, so starting it runs it to its end at once (fakes::RunNow, RunNow.h). For the tests
// of a sequence's bytes and lines (the project load and save, the search step against a line); the
// tool's own link is its runner.
class StraightLink final : public tool::Link {
 public:
  StraightLink(platform::ClientChannel& channel, platform::Clock& clock)
      : channel_(channel), clock_(clock) {}

  tool::Task<tool::Exchanged> Exchange(std::span<const uint8_t> request,
                                       std::span<uint8_t> answer) override {
    tool::Exchanged x;
    const int64_t sent = clock_.nowMs();
    if (!channel_.write(request.data(), request.size())) co_return x;
    const ssize_t n = channel_.read(answer.data(), answer.size());
    if (n < 0) co_return x;
    x.got = tool::Exchanged::Got::Answer;
    x.size = static_cast<std::size_t>(n);
    x.roundTripMs = clock_.nowMs() - sent;
    co_return x;
  }
  bool Post(std::span<const uint8_t> message) override {
    return channel_.write(message.data(), message.size());
  }
  tool::Task<void> Pause(int64_t ms) override {
    clock_.sleepMs(ms);
    co_return;
  }

 private:
  platform::ClientChannel& channel_;
  platform::Clock& clock_;
};

}  // namespace fakes
