#pragma once

#include <functional>
#include <string_view>

#include "tool/core/Session.h"
#include "tool/link/Task.h"

namespace tool::core {

// The frame every long operation puts around its transactions:
//
//   clear FlagCancel, show "Cancel Operation", DisableAll,
//   run the body (a sequence: it sends its frames and tests FlagCancel between them),
//   hide "Cancel Operation", log "Cancelled" or the operation's completion text (nothing when
//   the gateway was lost: the session has logged that),
//   the operation's closing steps (reconcile, tree), EnableAll.
//
// It runs inside the operation's sequence, which holds the line from its start to its end, so
// nothing else is started meanwhile. The body runs on the session's clock, so on a FakeClock a
// whole operation runs in no time.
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
};

// The frame as a step of a sequence on the runner (which keeps every other sequence out while it
// runs): the body is the operation's own sequence.
//   co_await RunLongOperation(s, {.completedText = "Detection process is complete"}, Scan(s));
// "Cancelled" is logged once per operation, whoever else logs it (Session::LogCancelled).
Task<OperationEnd> RunLongOperation(Session& session, LongOperation frame, Task<void> body);

}  // namespace tool::core
