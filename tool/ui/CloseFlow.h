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
  // window (O.K.), or sends Finish and closes (the close box's "Save changes?").
  tool::Task<void> OkFlow(bool fromCloseBox);
  // While a long operation runs: cancels it and has `close` run once it has ended (true); false
  // when none runs.
  bool waitForOperation(std::function<void()> close);
  bool modified() const { return s_.model.FlagModificado() || s_.model.FlagModificadoScript(); }

  tool::core::Session& session_;
  tool::core::SessionState& s_;
  Form& form_;
  tool::ToolView& view_;
  bool finished_ = false;
};

}  // namespace tool::ui
