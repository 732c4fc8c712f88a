#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/channel/Channel.h"
#include "platform/clock/Clock.h"

namespace tool {

// The tool's end of the channel, for the sequence runner: it never waits. The runner writes a
// request and goes back to the window's event loop; when the channel's descriptor (or the
// runner's own time) says so, it takes what has arrived. One answer is awaited at a time.
//
// The plugin writes KeepAlive messages while it has heard nothing for a second; they pile up
// while the tool is idle, and taken for the answer to the next request they would shift every
// later answer onto the wrong request. They are dropped as they come, and so is every other
// message that is not the awaited answer: what arrives while no answer is awaited, and the late
// answers of requests given up on (the plugin answers every request, in order, so they are
// counted as owed). An awaited answer whose plugin has gone idle (a KeepAlive a second or more
// after the request) is not coming: the wait lapses.
class PipeClient {
 public:
  // A KeepAlive still arriving this long after the request cannot be a stale one: the plugin has
  // been idle for a second since it took the request, so the answer is not coming.
  static constexpr int64_t kAnswerLapseMs = 1000;

  PipeClient(platform::ClientChannel& channel, platform::Clock& clock);

  // Writes a request. expectAnswer: its answer is awaited from now on (messages that arrived
  // before are stale and thrown away first, so that neither they nor the socket space they hold
  // can stand in the way of the request's own answer). False when the channel refused the write:
  // then no answer is awaited either.
  bool Send(const uint8_t* buf, std::size_t size, bool expectAnswer);
  enum class Took : uint8_t {
    Nothing,  // no answer yet (or none awaited); everything that had arrived was taken off
    Answer,   // the awaited answer, in buf (cut at cap), its size in *size
    Lapsed,   // the plugin went idle without answering: the answer is not coming
    Failed,   // the channel failed (the plugin has gone): nothing more will come
  };
  // Takes off the channel what has arrived, without waiting. Only the bytes of the answer are
  // written into buf, so bytes preset by the caller beyond a short answer keep their values.
  Took Take(uint8_t* buf, std::size_t cap, std::size_t* size);
  bool awaiting() const { return awaiting_; }
  // When the awaited request was written.
  int64_t sentAtMs() const { return sentAtMs_; }
  // Gives up the awaited answer (a cancel while it was awaited): it is dropped when it comes.
  void Abandon();
  // The channel's descriptor for the event loop (-1: none; the runner then looks on its own).
  int readableHandle() const { return channel_.readableHandle(); }
  // The channel failed for good: the event loop stops watching it.
  bool failed() const { return failed_; }

  // Stale messages dropped since construction (for diagnostics and tests).
  std::size_t staleDropped() const { return staleDropped_; }
  // Answers of abandoned waits that have not come yet.
  int answersOwed() const { return owed_; }

 private:
  platform::ClientChannel& channel_;
  platform::Clock& clock_;
  std::vector<uint8_t> scratch_;  // one bulk message; allocated once
  std::size_t staleDropped_ = 0;
  int owed_ = 0;
  bool awaiting_ = false;
  int64_t sentAtMs_ = 0;
  bool failed_ = false;
};

}  // namespace tool
