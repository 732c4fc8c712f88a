// What the tool sees of a line in service through the whole chain: the gateway's status for an
// address nobody answers at, one gear answers at, several gear answer at alike or not alike,
// or only a failed gear holds, crosses the plugin and the host unchanged. With the restore flag
// clear the tool reads the status itself; with it set the answer rule makes silence and a
// collision alike: three attempts, the request left in the fields.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "chain/WholeChain.h"
#include "tool/link/DaliCommands.h"

namespace chain {
namespace {

namespace dali = tool::dali;

struct StatusCase {
  std::string name;
  std::vector<sim::GearConfig> gear;  // the line; the query goes to short address 5
  uint8_t rawStatus, rawValue;        // restore flag clear: the one answer as the gateway gave it
  bool answered;                      // restore flag set: the answer rule's verdict
  uint64_t framesWithRestore;
};
void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

sim::GearConfig Failed(sim::GearConfig g) {
  g.failed = true;
  return g;
}

class StatusThroughTheChain : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusThroughTheChain, ReachesTheToolAsTheGatewayGaveIt) {
  const StatusCase& c = GetParam();
  Chain chain(Chain::Line(c.gear));
  ASSERT_TRUE(chain.connect());

  uint64_t before = chain.gateway().windowFrames();
  const tool::GatewayFrame raw =
      chain.loop.run(chain.session.Send(chain.session.Frame(tool::cmd::QueryDeviceType(5)), false))
          .frame;
  EXPECT_EQ(chain.gateway().windowFrames() - before, 1u);
  EXPECT_EQ(raw.D1, c.rawStatus);
  EXPECT_EQ(raw.D2, c.rawValue);

  before = chain.gateway().windowFrames();
  const tool::GatewayFrame f =
      chain.loop.run(chain.session.Send(chain.session.Frame(tool::cmd::QueryDeviceType(5)), true))
          .frame;
  EXPECT_EQ(chain.gateway().windowFrames() - before, c.framesWithRestore);
  EXPECT_EQ(tool::DeviceAnswered(f), c.answered);
  if (!c.answered) {
    EXPECT_EQ(f.D1, dali::ShortAddressCommand(5));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusThroughTheChain,
    ::testing::Values(
        StatusCase{"Nobody", {Chain::Gear(4, 6)}, 0x00, 0, false, 3},
        StatusCase{"OneGear", {Chain::Gear(5, 6)}, 0xFF, 6, true, 1},
        StatusCase{"SharedAlike", {Chain::Gear(5, 6), Chain::Gear(5, 6)}, 0xFF, 6, true, 1},
        StatusCase{"SharedNotAlike", {Chain::Gear(5, 6), Chain::Gear(5, 0)}, 0xFD, 0, false, 3},
        StatusCase{"OnlyAFailedGear", {Failed(Chain::Gear(5, 6))}, 0x00, 0, false, 3}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace chain
