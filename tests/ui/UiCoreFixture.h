#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/FakeForm.h"
#include "fakes/ProjectBytes.h"
#include "fakes/RunLoop.h"
#include "fakes/ScriptedView.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "tool/core/Session.h"
#include "tool/ui/MainLogic.h"
#include "ui/FakePlugin.h"

namespace uitest {

using fakes::FakeForm;
using tool::BoxAnswer;
using tool::BoxButtons;
using tool::model::Slot;
using tool::ui::TreeItemRef;
using tool::ui::TreeRoot;

// The window's handlers after the first activation, in a session over the strict fake form, a
// scripted view and the fake plugin at the other end of an in-memory channel, all on one
// FakeClock. The session's timers and its runner run only when time is let pass (elapse,
// settle), as the window's event loop runs them.
class UiCoreBeforeLoad : public ::testing::Test {
 protected:
  UiCoreBeforeLoad() {
    form.events = &session.events();
    form.onClose = [this] { closed = logic.close.formClose(); };
    logic.start.construct();
    logic.start.formCreate(true);
    logic.start.formActivate();
  }

  // Lets ms pass as the window's event loop would: every timer tick that falls due runs at its
  // time, the plugin polls every 10 ms and the runner takes its answers; a sequence still running
  // then runs to its end.
  void elapse(int64_t ms) { loop.elapse(ms); }
  bool settle() { return loop.settle(); }

  const tool::model::NodeRecord& rec(Slot s) { return state.model.record(s); }
  void addDevice(int a, uint8_t type = 0) { fakes::PutDevice(state.model, a, type); }
  void addGroup(int g) { fakes::PutGroup(state.model, g); }
  void click(TreeItemRef item) {
    form.select({item});
    logic.tree.treeView1Click();
  }
  // Connect as the user does: DALI_Plug, then Timer3 100 ms later.
  void connectWith(std::optional<uint8_t> result) {
    plugin.connectResult = result;
    logic.connection.daliPlugClick();
    runTimer3();
  }
  // Lets time run to Timer3's tick (the connect, 100 ms after the click).
  void runTimer3() { elapse(100); }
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
  fakes::ScriptedView view;
  tool::core::Session session{pair.client(), clock, form, view};
  tool::core::SessionState& state = session.state;
  tool::Transaction& transaction = session.transaction();
  tool::model::ProjectPersistence& persistence = session.persistence();
  tool::ui::MainLogic logic{session};
  fakes::RunLoop loop{clock, session, [this] { plugin.serve(); }};
  bool closed = false;
};

// The same once the project load a second after the first activation has ended (from the fake
// plugin's empty blocks: an empty table).
class UiCore : public UiCoreBeforeLoad {
 protected:
  UiCore() {
    settle();
    pair.clearLogs();
    plugin.received.clear();
  }
};

}  // namespace uitest
