#pragma once

#include <functional>
#include <string_view>

#include "tool/core/OperationGuard.h"
#include "tool/core/Session.h"
#include "tool/link/Task.h"

namespace tool::core {

// The frame every long operation puts around its transactions:
//
//   clear FlagCancel, show "Cancel Operation", DisableAll,
//   run the body (it calls SendFrame and tests FlagCancel between the exchanges),
//   hide "Cancel Operation", log "Cancelled" or the operation's completion text (nothing when
//   the gateway was lost: the session has logged that),
//   the operation's closing steps (reconcile, tree), EnableAll.
//
// The frame is never entered twice: an operation started while another runs (a click that the
// events processed between two exchanges let through) does nothing. The body runs on the
// session's clock, so on a FakeClock a whole operation runs in no time.
struct LongOperation {
  // Logged at the end when the operation was not cancelled; empty logs nothing.
  std::string_view completedText = {};
  // Logged at the end when FlagCancel is set.
  std::string_view cancelledText = text::kCancelled;
  // DisableAll before the body and EnableAll at the very end.
  bool disable = true;
  // Runs after the end line and before EnableAll, cancelled or not.
  std::function<void()> closing = nullptr;
};

enum class OperationEnd {
  Completed,  // the body ran to its end with FlagCancel clear
  Cancelled,  // FlagCancel was set, or the gateway was lost, when the body ended
  Refused,    // another long operation was running: nothing was done
};

// Runs body in the frame under the guard of an operation that has already started (its
// questions asked, its first frames sent); Refused when the guard was not entered.
OperationEnd RunLongOperation(const OperationGuard& operation, const LongOperation& frame,
                              const std::function<void()>& body);
// Takes the guard for the frame alone: Refused when another operation runs.
OperationEnd RunLongOperation(Session& session, const LongOperation& frame,
                              const std::function<void()>& body);

// The frame as a step of a sequence on the runner (which keeps every other sequence out while it
// runs): the body is the operation's own sequence.
//   co_await RunLongOperation(s, {.completedText = "Detection process is complete"}, Scan(s));
// "Cancelled" is logged once per operation, whoever else logs it (Session::LogCancelled).
Task<OperationEnd> RunLongOperation(Session& session, LongOperation frame, Task<void> body);

}  // namespace tool::core
