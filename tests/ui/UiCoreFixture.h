#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/ScriptedView.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "tool/link/Transaction.h"
#include "tool/model/ProjectPersistence.h"
#include "tool/ui/MainLogic.h"
#include "ui/FakeForm.h"
#include "ui/FakePlugin.h"

namespace uitest {

using tool::BoxAnswer;
using tool::BoxButtons;
using tool::model::Slot;
using tool::ui::TreeItemRef;
using tool::ui::TreeRoot;

// The view of the window as the core sees it: a scripted view whose tree rebuild goes back to the
// window logic, as in the real window.
class WindowView : public fakes::ScriptedView {
 public:
  std::function<void()> onRebuild;
  void rebuildTree() override {
    ScriptedView::rebuildTree();
    if (onRebuild) onRebuild();
  }
};

// The window logic after its first activation, against a fake form, a scripted view and the
// fake plugin at the other end of an in-memory channel, all on one FakeClock.
class UiCore : public ::testing::Test {
 protected:
  UiCore() {
    form.onTextChanged = [this](const std::string& name) {
      if (name == "DirDali") {
        logic.dirDaliChange();
      } else if (name.rfind("Edit", 0) == 0) {
        const int n = std::stoi(name.substr(4));
        if (n >= 3 && n <= 18) logic.edit3Change(n - 3);
      }
    };
    form.onChecked = [this](const std::string& name, bool on) {
      if (name.rfind("CheckBox", 0) == 0) logic.checkGrupos(std::stoi(name.substr(8)) - 2, on);
    };
    form.onClose = [this] { closed = logic.formClose(); };
    view.onRebuild = [this] { logic.rebuildTree(); };
    logic.construct();
    logic.formCreate(true);
    logic.formActivate();
  }

  tool::model::NodeRecord& rec(Slot s) { return state.model.record(s); }
  void addDevice(int a, uint8_t type = 0) {
    rec(*Slot::device(a)).Address = static_cast<uint8_t>(a);
    rec(*Slot::device(a)).Kind = 0;
    rec(*Slot::device(a)).DeviceType = type;
  }
  void addGroup(int g) {
    rec(*Slot::group(g)).Address = static_cast<uint8_t>(g);
    rec(*Slot::group(g)).Kind = 1;
  }
  void click(TreeItemRef item) {
    form.select({item});
    logic.treeView1Click();
  }
  void connectWith(std::optional<uint8_t> result) {
    plugin.connectResult = result;
    logic.daliPlugClick();
    logic.timer3Tick();
  }
  // Type bytes of the messages the tool wrote, oldest first.
  std::vector<uint8_t> sent() const {
    std::vector<uint8_t> t;
    for (const auto& m : pair.clientWrites()) t.push_back(m.at(0));
    return t;
  }
  int sentCount(piping::PipeMessageType type) const {
    int n = 0;
    for (uint8_t t : sent()) n += t == static_cast<uint8_t>(type);
    return n;
  }
  std::vector<std::string> questionTexts() const {
    std::vector<std::string> q;
    for (const auto& x : view.questions) q.push_back(x.text);
    return q;
  }

  platform::InMemoryChannelPair pair;
  platform::FakeClock clock;
  FakePlugin plugin{pair, clock};
  FakeForm form;
  WindowView view;
  tool::ui::ToolState state;
  tool::Transaction transaction{pair.client(), clock, view};
  tool::model::ProjectPersistence persistence{state.model, pair.client(), clock, view};
  tool::ui::MainLogic logic{
      state, form, view,
      tool::ui::MainLogic::Services{pair.client(), clock, persistence, transaction}};
  bool closed = false;
};

}  // namespace uitest
