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
  ssize_t tryRead(uint8_t* buf, std::size_t cap) override { return channel_.tryRead(buf, cap); }
  // The channel's descriptor for the event loop (-1: none; the runner then looks on its own).
  int readableHandle() const override { return channel_.readableHandle(); }

  // Stale messages dropped since construction, before requests and while reading answers (for
  // diagnostics and tests).
  std::size_t staleDropped() const { return staleDropped_; }
  // Answers of abandoned waits that have not come yet: the plugin answers every gateway frame and
  // every connect, in order, so that many of the next answers belong to requests given up on.
  int answersOwed() const { return owed_; }

  // ---- without waiting: the tool's sequence runner ------------------------------------------
  // The runner writes a request and goes back to the window's event loop; when the channel's
  // descriptor (or its own time) says so, it takes what has arrived. One answer is awaited at a
  // time. KeepAlives are dropped as they come, and so is every other message that is not the
  // awaited answer: what arrives while no answer is awaited, and the late answers of requests
  // given up on. An awaited answer whose plugin has gone idle (a KeepAlive a second or more after
  // the request) will not come: the wait lapses.

  // Writes a request. expectAnswer: its answer is awaited from now on (messages that arrived
  // before are stale and thrown away first). False when the channel refused the write: then no
  // answer is awaited either.
  bool Send(const uint8_t* buf, std::size_t size, bool expectAnswer);
  enum class Took : uint8_t {
    Nothing,  // no answer yet (or none awaited); everything that had arrived was taken off
    Answer,   // the awaited answer, in buf (cut at cap), its size in *size
    Lapsed,   // the plugin went idle without answering: the answer is not coming
    Failed,   // the channel failed (the plugin has gone): nothing more will come
  };
  // Takes off the channel what has arrived, without waiting.
  Took Take(uint8_t* buf, std::size_t cap, std::size_t* size);
  bool awaiting() const { return awaiting_; }
  // When the awaited request was written.
  int64_t sentAtMs() const { return sentAtMs_; }
  // Gives up the awaited answer (a cancel while it was awaited): it is dropped when it comes.
  void Abandon();
  // The channel failed for good: the event loop stops watching it.
  bool failed() const { return failed_; }
  // A read that waits inside a handler is in progress: the channel is its own until it returns.
  bool readingInHandler() const { return readingInHandler_; }

 private:
  ssize_t readWaiting(uint8_t* buf, std::size_t cap);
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
  bool awaiting_ = false;
  int64_t sentAtMs_ = 0;
  bool failed_ = false;
  bool readingInHandler_ = false;
};

}  // namespace tool
