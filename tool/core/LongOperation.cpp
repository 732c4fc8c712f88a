#include "tool/core/LongOperation.h"

namespace tool::core {

OperationEnd RunLongOperation(const OperationGuard& operation, const LongOperation& frame,
                              const std::function<void()>& body) {
  if (!operation) return OperationEnd::Refused;
  Session& session = operation.session();
  session.FlagCancel() = 0;
  session.view().showCancelOperation(true);
  if (frame.disable) session.DisableAll();
  body();
  const bool cancelled = session.StopRequested();
  session.view().showCancelOperation(false);
  // A lost gateway has logged its own line: neither "Cancelled" nor "complete" is true.
  const std::string_view end = session.GatewayLost() ? std::string_view{}
                               : cancelled           ? frame.cancelledText
                                                     : frame.completedText;
  if (!end.empty()) session.Log(end);
  // A close waits for the end: the table goes back to what it was, so the closing steps (the
  // reconciliation's questions among them) have nothing to do.
  if (frame.closing && !session.ClosePending()) frame.closing();
  if (frame.disable) session.EnableAll();
  return cancelled ? OperationEnd::Cancelled : OperationEnd::Completed;
}

OperationEnd RunLongOperation(Session& session, const LongOperation& frame,
                              const std::function<void()>& body) {
  const OperationGuard operation(session);
  return RunLongOperation(operation, frame, body);
}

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
