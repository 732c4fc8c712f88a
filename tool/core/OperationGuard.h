#pragma once

#include "tool/core/Session.h"

namespace tool::core {

// "A long operation runs": held from the click that starts an operation to its end, so that a
// second one is never entered. The events the window processes between two exchanges could
// otherwise start another operation on top of the running one, and their frames would mix on the
// line. The one place that sets and clears SessionState::InLongOperation.
//
//   void SomeClick(Session& s) {
//     const OperationGuard op(s);
//     if (!op || !s.AskConnectFirst()) return;  // another operation runs: the click does nothing
//     RunLongOperation(op, {...}, [&] { ... });
//   }
class OperationGuard {
 public:
  explicit OperationGuard(Session& session)
      : session_(session), held_(!session.state.InLongOperation && !session.runner().busy()) {
    if (held_) {
      session_.state.InLongOperation = true;
      session_.OperationStarted();
    }
  }
  ~OperationGuard() {
    if (!held_) return;
    session_.state.InLongOperation = false;
    session_.OperationEnded();
  }
  OperationGuard(const OperationGuard&) = delete;
  OperationGuard& operator=(const OperationGuard&) = delete;

  // False when another operation was running at construction: the caller does nothing.
  explicit operator bool() const { return held_; }
  Session& session() const { return session_; }

  // Whether some operation holds its guard now (a timer that must not slip a frame in between).
  static bool Running(const Session& session) {
    return session.state.InLongOperation || session.runner().busy();
  }

 private:
  Session& session_;
  bool held_;
};

}  // namespace tool::core
