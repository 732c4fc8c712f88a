#pragma once

#include <functional>

#include "tool/ui/WindowNames.h"

namespace tool::ui {

// The end of a run: O.K. (Button35: save what changed, then close), Cancel (Button36), every
// way of closing (the "Save changes?" question, then Finish), and "Clear log".
class CloseFlow {
 public:
  explicit CloseFlow(tool::core::Session& session);

  void button35Click();
  void button36Click();
  // Runs when the window is about to close (every way); false keeps it open.
  bool formClose();
  void clearClick();
  // Sends Finish when the run ends without the close flow having sent it (the plugin must not
  // wait for ever).
  void endRun();
  bool finished() const { return finished_; }

 private:
  // Saves what changed, as a sequence on the runner; then, when it went through, closes the
  // window (O.K., the close box's "Save changes?"): the close flow runs again and finds nothing
  // to ask.
  tool::Task<void> OkFlow();
  // While a long operation runs: cancels it and has `close` run once it has ended (true); false
  // when none runs.
  bool waitForOperation(std::function<void()> close);
  // Before the tool leaves the line: the steps that leave the lights and the gateway as the
  // window showed them (Session::onLeave) run as a sequence, and the close comes back when it
  // has ended (true). False when nothing is due or it has run.
  bool leaveLine();
  bool modified() const { return s_.model.FlagModificado() || s_.model.FlagModificadoScript(); }

  tool::core::Session& session_;
  tool::core::SessionState& s_;
  Form& form_;
  tool::ToolView& view_;
  bool finished_ = false;
  bool left_ = false;  // the leave steps have run
};

}  // namespace tool::ui
