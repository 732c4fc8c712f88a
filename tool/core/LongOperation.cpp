#include "tool/core/LongOperation.h"

namespace tool::core {

Task<OperationEnd> RunLongOperation(Session& session, LongOperation frame, Task<void> body) {
  session.FlagCancel() = 0;
  session.view().showCancelOperation(true);
  if (frame.disable) session.DisableAll();
  co_await body;
  const bool cancelled = session.StopRequested();
  session.view().showCancelOperation(false);
  // A lost gateway has logged its own line: neither "Cancelled" nor "complete" is true.
  if (!session.GatewayLost()) {
    if (cancelled && frame.cancelledText == text::kCancelled)
      session.LogCancelled();
    else if (cancelled)
      session.Log(frame.cancelledText);
    else if (!frame.completedText.empty())
      session.Log(frame.completedText);
  }
  // A close waits for the end: the table goes back to what it was, so the closing steps (the
  // reconciliation's questions among them) have nothing to do.
  if (frame.closing && !session.ClosePending()) frame.closing();
  if (frame.disable) session.EnableAll();
  co_return cancelled ? OperationEnd::Cancelled : OperationEnd::Completed;
}

}  // namespace tool::core
