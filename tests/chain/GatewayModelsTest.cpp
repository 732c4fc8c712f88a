// Gateways the transaction rules allow, through the whole chain on the FakeClock: one that writes
// into its window only what it has to say (a command, a query nobody answered and a fast-search
// probe it does not serve come back exactly as written), and one that answers in 100 ms (a short
// line, a local KNX/IP interface). Every commissioning operation, the recall and both sends end as
// they end with the default gateway: their own end line, online, nothing lost, no reconnection, and
// the line holding what they did.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "chain/GatewayModels.h"
#include "chain/WholeChain.h"
#include "fakes/ProjectBytes.h"

namespace chain {
namespace {

struct Operation {
  const char* name;
  std::vector<sim::GearConfig> gear;
  std::vector<int> project;     // devices of the project before
  std::vector<Control> clicks;  // select "DALI Lights" first where the panel needs it
  std::string endLine;
  std::vector<int> devicesAfter;
  bool lightsPanel = false;
  int selectDevice = -1;  // the tree position of the device the clicks act on
};

void PrintTo(const Operation& o, std::ostream* os) {
  *os << o.name;
}

sim::GearConfig New(uint32_t random, uint8_t type = 0) {
  sim::GearConfig g;
  g.randomAddress = random;
  g.deviceType = type;
  return g;
}

sim::GearConfig At(uint8_t a, uint32_t random, uint8_t type = 0) {
  sim::GearConfig g = New(random, type);
  g.shortAddress = a;
  return g;
}

// The gear of the line that holds short address a (nullptr: none).
const sim::ControlGear* GearAt(sim::Gateway& gw, uint8_t a) {
  for (std::size_t i = 0; i < gw.line().size(); ++i)
    if (gw.line().gear(i).shortAddress() == a) return &gw.line().gear(i);
  return nullptr;
}

std::vector<Operation> Operations() {
  return {
      {"NewInitialization",
       {New(0x300000), New(0x100000, 1), New(0x200000)},
       {},
       {ctl::NewInitialization},
       "Search process is complete",
       {0, 1, 2}},
      {"Detect",
       {At(0, 0x10), At(1, 0x20, 1), At(5, 0x30)},
       {},
       {ctl::Detect},
       "Detection process is complete",
       {0, 1, 5}},
      {"SystemExtension",
       {At(0, 0x10), New(0x200000), New(0x100000)},
       {0},
       {ctl::SystemExtension},
       "Search process is complete",
       {0, 1, 2}},
      {"RecallGroupsAndScenes",
       {At(0, 0x10), At(1, 0x20)},
       {0, 1},
       {ctl::RecallGroupsAndScenes},
       "Recall groups and scenes process is complete",
       {0, 1},
       true},
      {"SendGroupsAndScenes",
       {At(0, 0x10), At(1, 0x20)},
       {0, 1},
       {ctl::SendGroupsAndScenes},
       "Sending groups and scenes process is complete",
       {0, 1},
       true},
      {"SendChanges",
       {At(0, 0x10), At(1, 0x20)},
       {0, 1},
       {ctl::SendChanges},
       "Sending changes process is complete",
       {0, 1},
       true},
      // A second gear at 1 gets 2.
      {"CheckAddresses",
       {At(0, 0x10), At(1, 0x20), At(1, 0x30, 6)},
       {0, 1},
       {ctl::CheckAddresses},
       "Address check is complete",
       {0, 1, 2},
       true},
      // Device 1 failed, a new gear takes its place.
      {"ReplaceDevice",
       {At(0, 0x10), New(0x500000)},
       {0, 1},
       {ctl::ReplaceDevice},
       "Node 1 - Replaced by the new gear",
       {0, 1},
       false,
       1},
  };
}

class GatewayModels : public WholeChain,
                      public ::testing::WithParamInterface<std::tuple<Model, Operation>> {};

TEST_P(GatewayModels, EveryOperationEndsAsWithTheDefaultGateway) {
  const Model& model = std::get<0>(GetParam());
  const Operation& op = std::get<1>(GetParam());
  sim::LineDescription line = Line(op.gear);
  line.gateway.commandAck = model.ack;
  line.gateway.latencyMs = model.latencyMs;
  gateway().load(line);
  for (int a : op.project) fakes::PutDevice(session.model(), a);
  // Device 0 is to join group 3 with a level for scene 2: what the sends send.
  if (!op.project.empty()) {
    fakes::EditProject(session.model(), [](auto& p) {
      p.image.Nodes[*tool::model::Slot::device(0)].GroupMember[3] = 1;
      p.image.Nodes[*tool::model::Slot::device(0)].SceneLevel[2] = 120;
    });
  }
  session.RebuildTree();
  ASSERT_TRUE(connect());
  if (op.lightsPanel) {
    form.select({{tool::core::TreeRoot::Lights, -1}});
    click(ctl::Tree);
  }
  if (op.selectDevice >= 0) {
    form.select({{tool::core::TreeRoot::Lights, op.selectDevice}});
    click(ctl::Tree);
  }
  view.lines.clear();
  for (const Control c : op.clicks) click(c);

  // The end line (Send changes adds its counts to it).
  EXPECT_NE(std::find_if(view.lines.begin(), view.lines.end(),
                         [&](const std::string& l) { return l.rfind(op.endLine, 0) == 0; }),
            view.lines.end())
      << ::testing::PrintToString(view.lines);
  EXPECT_TRUE(session.state.FlagOnline);
  EXPECT_FALSE(session.GatewayLost());
  EXPECT_FALSE(view.logged("ETS connection lost. Re-Connecting"));
  EXPECT_FALSE(view.logged(tool::core::text::kGatewayLost));
  EXPECT_FALSE(view.logged(tool::core::text::kCancelled));
  std::vector<int> devices;
  for (int a = 0; a < 64; ++a)
    if (session.model().isUsed(*tool::model::Slot::device(a))) devices.push_back(a);
  EXPECT_EQ(devices, op.devicesAfter);
  // What the line holds: every gear addressed as the project says, and after a send device 0
  // in group 3 with its scene level.
  for (int a : op.devicesAfter) EXPECT_NE(GearAt(gateway(), static_cast<uint8_t>(a)), nullptr) << a;
  if (std::string(op.name).rfind("Send", 0) == 0) {
    const sim::ControlGear* g0 = GearAt(gateway(), 0);
    ASSERT_NE(g0, nullptr);
    EXPECT_EQ(g0->groups(), 1u << 3);
    EXPECT_EQ(g0->scene(2), 120);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GatewayModels,
                         ::testing::Combine(::testing::ValuesIn(kModels),
                                            ::testing::ValuesIn(Operations())),
                         ModelAndOperationName());

}  // namespace
}  // namespace chain
