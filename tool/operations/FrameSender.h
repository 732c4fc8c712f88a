#pragma once

#include <cstdint>
#include <functional>

#include "tool/link/Transaction.h"

namespace tool::operations {

// How the device operations put one frame on the line: D from the header edit (Edit2) right
// before each call, the trace line of the request when the frame trace is on, then SendFrame.
// The caller reads the answer from the returned fields (D1 = 0xFF: the device answered).
class FrameSender {
 public:
  FrameSender(Transaction& transaction, std::function<int32_t()> headerValue)
      : transaction_(transaction), headerValue_(std::move(headerValue)) {}

  // restore: up to three attempts until the device answers, and the request back in the fields
  // after a final failure. trace: the request's trace line when the frame trace is on (the
  // broadcast buttons never trace).
  GatewayFrame send(uint8_t c, uint8_t d1, uint8_t d2, bool restore, bool trace = true) {
    GatewayFrame frame =
        MakeFrame(c, d1, d2, headerValue_ ? headerValue_() : gateway::kHeaderValue);
    if (trace) transaction_.traceRequest(frame);
    transaction_.SendFrame(frame, restore);
    return frame;
  }

  Transaction& transaction() { return transaction_; }

 private:
  Transaction& transaction_;
  std::function<int32_t()> headerValue_;
};

}  // namespace tool::operations
