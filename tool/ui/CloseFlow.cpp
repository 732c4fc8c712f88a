#include "tool/ui/CloseFlow.h"

#include "common/pipe/PipeMessage.h"
#include "tool/link/ShortRequest.h"

namespace tool::ui {

CloseFlow::CloseFlow(tool::core::Session& session)
    : session_(session), s_(session.state), form_(session.form()), view_(session.view()) {
  auto& ev = session_.events();
  ev.onClick(ctl::Ok, [this] { button35Click(); });
  ev.onClick(ctl::Cancel, [this] { button36Click(); });
  ev.onClick(ctl::ClearLog, [this] { clearClick(); });
}

void CloseFlow::endRun() {
  if (finished_) return;
  finished_ = true;
  session_.runner().Post(ShortRequest(piping::PipeMessageType::Finish).bytes());
}

tool::Task<void> CloseFlow::OkFlow() {
  form_.setEnabled(ctl::GroupMatrix, false);
  session_.transaction().setProgressVisible(true);
  // "Saving data..." / "Saving script..." and the writes; a block that did not reach the plugin
  // keeps its flag, and the window stays open so the user does not lose the changes believing
  // they were stored.
  const bool saved = co_await session_.persistence().SaveChanges();
  if (!saved) {
    view_.ask(text::kSaveFailed, BoxButtons::Ok);
    form_.setEnabled(ctl::GroupMatrix, true);
    session_.transaction().setProgressVisible(false);
    co_return;
  }
  // The window closes once the save has ended and the line is free (the close flow then finds
  // nothing to ask and leaves the line as the window shows it).
  session_.AfterSequence([this] { form_.closeWindow(); });
}

bool CloseFlow::waitForOperation(std::function<void()> close) {
  if (!session_.runner().busy()) return false;
  // The close comes back when the operation has ended and the table is the one from before it.
  session_.CloseAfterOperation(std::move(close));
  return true;
}

void CloseFlow::button35Click() {
  if (waitForOperation([this] { button35Click(); })) return;
  session_.runner().Start(OkFlow(), "Save");
}

void CloseFlow::button36Click() {
  if (waitForOperation([this] { button36Click(); })) return;
  // Yes throws the changes away: only a deliberate Yes does, never Return or Escape.
  if (modified()) {
    if (view_.ask("Exit without save changes?", BoxButtons::YesNoDestructive) != BoxAnswer::Yes)
      return;
  }
  s_.FlagExitNoSave = true;
  form_.closeWindow();
}

bool CloseFlow::formClose() {
  if (finished_) return true;
  if (waitForOperation([this] { form_.closeWindow(); })) return false;
  if (modified() && !s_.FlagExitNoSave) {
    // Cancel (also Escape and the question's close box) is the way back into the window: nothing
    // is saved and nothing is lost.
    switch (view_.ask("Save changes?", BoxButtons::YesNoCancel)) {
      case BoxAnswer::Yes:
        // The window stays until the project is saved; then it closes.
        session_.runner().Start(OkFlow(), "Save");
        return false;
      case BoxAnswer::No:
        // The user leaves without saving: a close that comes back after the leave steps does
        // not ask again.
        s_.FlagExitNoSave = true;
        break;
      default:
        return false;
    }
  }
  if (leaveLine()) return false;
  endRun();
  return true;
}

bool CloseFlow::leaveLine() {
  if (left_ || !session_.LeaveDue()) return false;
  left_ = true;
  session_.runner().Start(session_.LeaveLine(), "Closing");
  if (!session_.runner().busy()) return false;
  session_.AfterSequence([this] { form_.closeWindow(); });
  return true;
}

void CloseFlow::clearClick() {
  form_.setText(ctl::Log, "");
}

}  // namespace tool::ui
