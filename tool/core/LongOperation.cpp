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
  const bool cancelled = session.FlagCancel() != 0;
  session.view().showCancelOperation(false);
  const std::string_view end = cancelled ? frame.cancelledText : frame.completedText;
  if (!end.empty()) session.Log(end);
  if (frame.closing) frame.closing();
  if (frame.disable) session.EnableAll();
  return cancelled ? OperationEnd::Cancelled : OperationEnd::Completed;
}

OperationEnd RunLongOperation(Session& session, const LongOperation& frame,
                              const std::function<void()>& body) {
  const OperationGuard operation(session);
  return RunLongOperation(operation, frame, body);
}

}  // namespace tool::core
