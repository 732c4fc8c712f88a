#pragma once

// What a sequence of the tool needs of the channel to the plugin, whoever runs it: one request
// and its answer, a message without an answer, and time. The tool's sequence runner
// (tool/core/SequenceRunner.h) is the one Link of the program: it writes the request and goes
// back to the window's event loop, and the sequence goes on when the answer is there. Tests give
// their own (a stand-in for the plugin that answers at once, or the whole chain).

#include <cstddef>
#include <cstdint>
#include <span>

#include "tool/link/Task.h"

namespace tool {

// What one request on the channel came back with.
struct Exchanged {
  enum class Got : uint8_t {
    Answer,     // the answer, in the caller's buffer
    Failed,     // no answer: the channel failed, the write was refused, or the plugin went idle
    Abandoned,  // the wait was given up after a cancel (the late answer is dropped when it comes)
  };
  Got got = Got::Failed;
  std::size_t size = 0;     // bytes of the answer written into the buffer
  int64_t roundTripMs = 0;  // from the write to the answer
  bool answered() const { return got == Got::Answer; }
};

class Link {
 public:
  virtual ~Link() = default;
  // Writes the request and waits for its answer, which is written into `answer` (cut at its size;
  // bytes beyond a short answer keep what the caller put there).
  virtual Task<Exchanged> Exchange(std::span<const uint8_t> request, std::span<uint8_t> answer) = 0;
  // A message without an answer. False when the channel refused it.
  virtual bool Post(std::span<const uint8_t> message) = 0;
  // Time on the link's clock.
  virtual Task<void> Pause(int64_t ms) = 0;
};

}  // namespace tool
