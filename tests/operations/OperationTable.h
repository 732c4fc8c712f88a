#pragma once

// The device operations as rows of a table, for the whole-chain tables of tests/operations: how
// the window is brought to each operation, what starts it, whether it is a long operation (with
// "Cancel Operation"), and what it may leave in the table. OpsChain is the chain online with the
// devices and the table the rows expect.
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "chain/WholeChain.h"
#include "fakes/ProjectBytes.h"

namespace opstest {

using tool::BoxAnswer;
using tool::core::ControlEvent;
using tool::core::TreeItemRef;
using tool::core::TreeRoot;
using tool::model::Slot;

inline constexpr std::string_view kRefused = "Communication operations cancelled. Please wait";
inline constexpr std::string_view kLinkLost = "ETS connection lost. Re-Connecting";

inline sim::LineDescription OperationsLine() {
  sim::GearConfig zero = chain::Chain::Gear(0);
  zero.groups = 0b101;  // groups 0 and 2
  sim::GearConfig five = chain::Chain::Gear(5, 1);
  five.groups = 0b10;
  return chain::Chain::Line({zero, chain::Chain::Gear(1), five});
}

// The chain online with devices 0, 1 and 5 (an emergency unit) and group 2 in the table, which
// differs from the gear so that every send has frames to send. Tree: lights 0, 1, 5 at 0..2.
class OpsChain : public chain::Chain {
 public:
  explicit OpsChain(const sim::LineDescription& line = OperationsLine()) : Chain(line) {
    fakes::EditProject(session.model(), [](tool::model::ProjectModel::Kept& p) {
      for (int a : {0, 1, 5}) {
        tool::model::NodeRecord& r = p.image.Nodes[*Slot::device(a)];
        r.Address = static_cast<uint8_t>(a);
        r.Kind = tool::model::kKindDevice;
        r.DeviceType = a == 5 ? 1 : 0;
        for (int s = 0; s < 16; ++s) r.SceneLevel[s] = static_cast<uint8_t>(10 * a + s);
      }
      p.image.Nodes[*Slot::device(0)].GroupMember[2] = 1;
      p.image.Nodes[*Slot::device(0)].GroupMember[4] = 1;
      p.image.Nodes[*Slot::device(1)].GroupMember[2] = 1;
    });
    fakes::PutGroup(session.model(), 2);
    session.RebuildTree();
    online = connect();
    gateway().setWindowMonitor([this](uint8_t, uint8_t, uint8_t, uint8_t) {
      ++carried;
      if (onFrame) onFrame();
    });
  }

  void select(TreeRoot root, int position) {
    form.select({TreeItemRef{root, position}});
    click(ctl::Tree);
  }
  void dblClickLight(int position) {
    select(TreeRoot::Lights, position);
    session.events().raise(ctl::Tree, ControlEvent::DblClick);
    settle();
  }
  // The parameter panel of the unit (tree position 2), then its emergency panel.
  void openEmergency() {
    dblClickLight(2);
    click(ctl::OpenEmergency);
  }

  bool online = false;
  uint64_t carried = 0;           // frames the gateway carried out
  std::function<void()> onFrame;  // while the gateway carries out a frame
};

// One operation of the table: how the window is brought to it, what starts it, and whether it is
// a long operation (with "Cancel Operation").
struct Op {
  std::string name;
  bool longOperation;
  std::function<void(OpsChain&)> prepare;
  std::function<void(OpsChain&)> start;
  enum class Table { Unchanged, Recall, SceneFields } table = Table::Unchanged;
  // Its frames are tried again when unanswered (the broadcasts go out once: no pause).
  bool retries = true;
};

inline void PrintTo(const Op& o, std::ostream* os) {
  *os << o.name;
}

inline void Click(OpsChain& c, tool::core::Control control) {
  c.click(control);
}
inline auto Clicks(tool::core::Control control) {
  return [control](OpsChain& c) { Click(c, control); };
}
inline auto Asked(tool::core::Control control) {
  return [control](OpsChain& c) {
    c.view.answers = {BoxAnswer::Ok};
    Click(c, control);
  };
}
inline auto OnDevice(int position) {
  return [position](OpsChain& c) { c.select(TreeRoot::Lights, position); };
}
inline auto OnPanel(int position) {
  return [position](OpsChain& c) { c.dblClickLight(position); };
}
inline void OnRoot(OpsChain& c) {
  c.select(TreeRoot::Lights, -1);
}

inline std::vector<Op> Operations() {
  std::vector<Op> ops{
      {"LocalizeOnDevice", false, OnDevice(0), Clicks(ctl::LocalizeOn)},
      {"LocalizeOffDevice", false, OnDevice(0), Clicks(ctl::LocalizeOff)},
      {"LocalizeOnGroup", false, [](OpsChain& c) { c.select(TreeRoot::Groups, 0); },
       Clicks(ctl::LocalizeOn)},
      {"RecallScene", false, OnPanel(0),
       [](OpsChain& c) {
         c.form.setItemIndex(ctl::RecallSceneList, 3);
         c.session.events().change(ctl::RecallSceneList);
         c.settle();
       }},
      {"BroadcastOn", false, OnRoot, Clicks(ctl::BroadcastMaximumLevel), Op::Table::Unchanged,
       false},
      {"BroadcastOff", false, OnRoot, Clicks(ctl::BroadcastOff), Op::Table::Unchanged, false},
      {"Dimming", false, OnRoot,
       [](OpsChain& c) {
         c.form.setPosition(ctl::BroadcastDimmer, 100);
         c.settle();
       },
       Op::Table::Unchanged, false},
      {"ParameterReading", false, OnDevice(0),
       [](OpsChain& c) {
         c.session.events().raise(ctl::Tree, ControlEvent::DblClick);
         c.settle();
       }},
      {"SendCommand", false,
       [](OpsChain& c) {
         c.dblClickLight(0);
         c.session.events().raise(ctl::ParameterGrid, ControlEvent::CellClick, 1, 6);
         c.form.setPosition(ctl::ParameterSlider, 9);
       },
       Clicks(ctl::SendParameter)},
      {"EmergencyReading", false, OnPanel(2), Clicks(ctl::OpenEmergency)},
      {"StartFunctionTest", false, [](OpsChain& c) { c.openEmergency(); },
       Clicks(ctl::StartFunctionTest)},
      {"StartDurationTest", false, [](OpsChain& c) { c.openEmergency(); },
       Clicks(ctl::StartDurationTest)},
      {"StopTest", false, [](OpsChain& c) { c.openEmergency(); }, Clicks(ctl::StopTest)},
      {"RecallGroupsOfDevice", false, OnDevice(0), Clicks(ctl::RecallGroupsOfDevice)},
      {"RecallScenesOfDevice", true, OnDevice(0), Clicks(ctl::RecallScenesOfDevice),
       Op::Table::SceneFields},
      {"SendGroupsOfDevice", true, OnDevice(0), Clicks(ctl::SendGroupsOfDevice)},
      {"SendScenesOfDevice", true, OnDevice(0), Clicks(ctl::SendScenesOfDevice)},
      {"SendChangesOfDevice", true, OnDevice(0), Asked(ctl::SendChangesOfDevice)},
      {"RecallGroupsAndScenes", true, OnRoot, Clicks(ctl::RecallGroupsAndScenes),
       Op::Table::Recall},
      {"RecallGroups", true, OnRoot, Clicks(ctl::RecallGroupsOfAll), Op::Table::Recall},
      {"RecallScenes", true, OnRoot, Clicks(ctl::RecallScenesOfAll), Op::Table::Recall},
      {"SendGroupsAndScenes", true, OnRoot, Asked(ctl::SendGroupsAndScenes)},
      {"SendChanges", true, OnRoot, Asked(ctl::SendChanges)},
  };
  // The nine "Check Configuration" buttons, each one command to the device of the panel.
  for (const tool::core::Control b :
       {ctl::CheckOff, ctl::CheckDimBrighter, ctl::CheckDimDarker, ctl::CheckMaximumLevel,
        ctl::CheckStepBrighter, ctl::CheckStepDarker, ctl::CheckMinimumLevel,
        ctl::CheckMinimumStepBrighter, ctl::CheckStepDarkerOff})
    ops.push_back({std::string(b.name()), false, OnPanel(0), Clicks(b)});
  return ops;
}

}  // namespace opstest
