#pragma once

#include <cstdint>

#include "tool/core/Session.h"
#include "tool/link/Transaction.h"

namespace tool::operations {

// How the device operations put one frame on the line: D from the header edit (Edit2) right
// before each call, the trace line of the request when the frame trace is on, then SendFrame.
// The caller reads the answer from the returned fields (D1 = 0xFF: the device answered).
class FrameSender {
 public:
  explicit FrameSender(tool::core::Session& session) : session_(session) {}

  // restore: up to three attempts until the device answers, and the request back in the fields
  // after a final failure. trace: the request's trace line when the frame trace is on (the
  // broadcast buttons never trace).
  GatewayFrame send(const dali::Request& request, bool restore, bool trace = true) {
    GatewayFrame frame = session_.Frame(request);
    if (trace) session_.transaction().traceRequest(frame);
    session_.SendFrame(frame, restore);
    return frame;
  }

 private:
  tool::core::Session& session_;
};

// Set while one of the multi-frame sequences of the panels runs (the parameter and emergency
// readings, "Send Command", a test command): a blink frame slipped in between ENABLE DEVICE
// TYPE 1 and its query, or between the DTR and its STORE, would change what the device does.
struct SequenceGuard {
  bool running = false;
};

// Marks a sequence as running for its scope (a sequence started between the exchanges of another
// leaves the outer one marked when it ends).
class SequenceScope {
 public:
  explicit SequenceScope(SequenceGuard& guard) : guard_(guard), before_(guard.running) {
    guard_.running = true;
  }
  ~SequenceScope() { guard_.running = before_; }
  SequenceScope(const SequenceScope&) = delete;
  SequenceScope& operator=(const SequenceScope&) = delete;

 private:
  SequenceGuard& guard_;
  bool before_;
};

}  // namespace tool::operations
