#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/channel/Channel.h"
#include "platform/clock/Clock.h"

namespace tool {

// The tool's end of the channel, as every sender of the tool uses it (gateway transaction, connect,
// block load and save). It sits over the real client channel and drops the KeepAlive messages that
// the plugin writes while it has heard nothing for a second: those pile up while the tool is idle,
// and taken as the answer to the next request they shift every later answer onto the wrong request.
// With them dropped, each request gets its own answer and the round-trip rule of the gateway
// transaction measures the real answer.
class PipeClient final : public platform::ClientChannel {
 public:
  // A KeepAlive still arriving this long after the read began cannot be a stale one: the plugin
  // has been idle for a second since it took the request, so the answer is not coming and the read
  // fails instead of waiting for ever.
  static constexpr int64_t kAnswerLapseMs = 1000;

  // While an answer is awaited the window goes on: it is pumped at this interval.
  static constexpr int kPumpSliceMs = 20;

  PipeClient(platform::ClientChannel& channel, platform::Clock& clock);

  // What the tool does while it waits for an answer. pump: let the window repaint, answer the
  // window manager and take the "Cancel Operation" click (nothing else may start meanwhile).
  // giveUp: true when the wait for the answer to a gateway frame or a connect is to be abandoned
  // (the operation was cancelled while it waited); the read then fails at once, and the answer,
  // when it comes, is dropped as stale.
  struct Waiting {
    std::function<void()> pump;
    std::function<bool()> giveUp;
  };
  void setWaiting(Waiting waiting) { waiting_ = std::move(waiting); }

  // Every message already waiting when a request goes out is stale (KeepAlives written while the
  // tool was idle, or an answer that came too late): it is thrown away first, so that neither it
  // nor the socket space it holds can stand in the way of the request's own answer.
  bool write(const uint8_t* buf, std::size_t size) override;
  // One message other than a KeepAlive, cut at cap; -1 when the channel fails or the answer lapsed.
  // Only the bytes of that message are written into buf, so bytes preset by the caller beyond a
  // short answer, and the whole buffer after a failure, keep their values.
  ssize_t read(uint8_t* buf, std::size_t cap) override;

  // Stale messages dropped since construction, before requests and while reading answers (for
  // diagnostics and tests).
  std::size_t staleDropped() const { return staleDropped_; }
  // Answers of abandoned waits that have not come yet: the plugin answers every gateway frame and
  // every connect, in order, so that many of the next answers belong to requests given up on.
  int answersOwed() const { return owed_; }

 private:
  // Waits until a message is there, pumping the window; false when a frame's wait is given up.
  bool awaitMessage();
  // Takes the owed answers that have already come off the channel.
  void settleOwed();

  platform::ClientChannel& channel_;
  platform::Clock& clock_;
  std::vector<uint8_t> scratch_;  // one bulk message; allocated once
  std::size_t staleDropped_ = 0;
  Waiting waiting_;
  uint8_t lastType_ = 0xFF;  // type of the last request written
  int owed_ = 0;
};

}  // namespace tool
