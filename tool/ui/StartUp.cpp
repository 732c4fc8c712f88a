#include "tool/ui/StartUp.h"

#include "tool/core/Controls.h"

namespace tool::ui {

StartUp::StartUp(tool::core::Session& session, ItemPanel& items)
    : session_(session), s_(session.state), form_(session.form()), items_(items) {
  session_.timers().onTick(2, [this] { timer2Tick(); });
}

void StartUp::construct() {
  // The model starts with TreePosition 255 in every device slot.
  form_.showTree(TreeContent{});
}

void StartUp::formCreate(bool channelOpen) {
  // Without a channel the window stays as designed; every exchange then fails on its own.
  if (!channelOpen) return;
  form_.setLeft(ctl::TreePanel, 0);
  // The panels that replace Panel1 and Memo1 move to the window's left edge.
  for (const Control name : {ctl::DeviceParametersPanel, ctl::EmergencyPanel}) {
    form_.setLeft(name, 0);
    form_.setTop(name, tool::core::Designed(name).top);
  }
}

void StartUp::formActivate() {
  form_.setCaption(ctl::LocalizeOn, "On");
  if (s_.FlagActivated) return;
  items_.fillParameterLists();
  s_.model.ResetTable();
  form_.setWindowCaption(text::kCaptionLoading);
  form_.setBusyCursor(true);
  form_.setBusyCursor(false);
  form_.setGridColumns(ctl::ParameterGrid, 2);
  form_.setColumnWidth(ctl::ParameterGrid, 0, 180);
  form_.setColumnWidth(ctl::GroupMatrix, 0, tool::core::kMatrixNodeColumnWidth);
  for (int r = 1; r <= 64; ++r)
    form_.setCell(ctl::GroupMatrix, 0, r, "Node " + std::to_string(r - 1));
  for (int c = 1; c <= 16; ++c) form_.setCell(ctl::GroupMatrix, c, 0, "G" + std::to_string(c - 1));
  form_.setWindowCaption(text::kCaption);
  form_.setWindowEnabled(true);
  for (const Control name : {ctl::AddNodePanel, ctl::AddGroupPanel}) {
    form_.setTop(name, tool::core::Designed(name).top);
    form_.setLeft(name, tool::core::Designed(name).left);
  }
  session_.transaction().setProgressVisible(false);
  s_.FlagActivated = true;
  session_.runner().StartWhenIdle(LoadProject(), "Load");
}

tool::Task<void> StartUp::LoadProject() {
  co_await session_.Pause(kLoadAfterMs);
  // The load rebuilds the tree and clears the Changed marks itself.
  co_await session_.persistence().LoadProject();
  s_.FlagLoaded = true;
  form_.setItemIndex(ctl::FeedbackCyclicList, s_.model.Image().FeedbackCyclic());
}

void StartUp::timer2Tick() {
  form_.repaint();
}

}  // namespace tool::ui
