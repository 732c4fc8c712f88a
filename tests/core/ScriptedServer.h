#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "common/pipe/PipeMessage.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"

namespace coretest {

// A tiny stand-in for the plugin, polled by the test's event loop (fakes::RunLoop): each poll takes
// the waiting request (if any) at the current time and schedules its scripted answer on the
// FakeClock after the reply's delay.
class ScriptedServer {
 public:
  struct Reply {
    int64_t delayMs = 160;                             // after the request was taken
    std::vector<std::pair<std::size_t, uint8_t>> set;  // bytes put over the echoed request
    std::size_t size = piping::kDaliAnswerSize;
  };
  struct Seen {
    int64_t atMs;
    std::vector<uint8_t> bytes;
  };

  ScriptedServer(platform::InMemoryChannelPair& pair, platform::FakeClock& clock)
      : pair_(pair), clock_(clock) {}

  // Answers for the next requests, in order; once they run out, requests stay unanswered.
  void script(Reply r) { replies_.push_back(std::move(r)); }
  // A DaliFrame answer with D1 = d1 and D2 = d2 after delayMs.
  void answerFrame(uint8_t d1, uint8_t d2, int64_t delayMs = 160) {
    script({delayMs, {{11, d1}, {12, d2}}, piping::kDaliAnswerSize});
  }

  const std::vector<Seen>& requests() const { return requests_; }
  const std::vector<int64_t>& answerTimes() const { return answerTimes_; }

  // One poll at the present time: the waiting request (if any) is taken and its scripted answer
  // scheduled; past the script, KeepAlives once the plugin has been idle for a second, as the
  // plugin writes them, when keepAlives is set.
  bool keepAlives = false;
  void serve() {
    // The plugin makes the exchange inside its poll: it takes nothing more until it has answered.
    if (clock_.nowMs() < busyUntilMs_) return;
    const ssize_t n = pair_.server().tryRead(buf_.data(), buf_.size());
    if (n <= 0) {
      if (keepAlives && idlePolls_++ > 100) {
        std::vector<uint8_t> k(piping::kShortSize, 0);
        k[0] = static_cast<uint8_t>(piping::PipeMessageType::KeepAlive);
        pair_.server().write(k.data(), k.size());
      }
      return;
    }
    idlePolls_ = 0;
    std::vector<uint8_t> buf(buf_.begin(), buf_.begin() + n);
    requests_.push_back({clock_.nowMs(), buf});
    // Only a request that has an answer takes one of the script.
    const piping::PipeMessageInfo* info = piping::FindPipeMessage(buf[0]);
    const bool answered = info != nullptr && info->answerSize > 0;
    if (answered && !replies_.empty()) {
      Reply r = std::move(replies_.front());
      replies_.pop_front();
      std::vector<uint8_t> answer = buf;
      answer.resize(std::max(answer.size(), r.size));
      for (auto [offset, value] : r.set) answer[offset] = value;
      answer.resize(r.size);
      busyUntilMs_ = clock_.nowMs() + r.delayMs;
      clock_.scheduleAfter(r.delayMs, [this, answer] {
        answerTimes_.push_back(clock_.nowMs());
        pair_.server().write(answer.data(), answer.size());
      });
    }
  }

 private:
  platform::InMemoryChannelPair& pair_;
  platform::FakeClock& clock_;
  std::vector<uint8_t> buf_ = std::vector<uint8_t>(piping::kBulkSize);
  std::deque<Reply> replies_;
  std::vector<Seen> requests_;
  std::vector<int64_t> answerTimes_;
  int idlePolls_ = 0;
  int64_t busyUntilMs_ = 0;
};

}  // namespace coretest
