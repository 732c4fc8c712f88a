// Every device operation on the gateways the transaction rules allow, through the whole chain: one
// that leaves its window as written for a command and for a query nobody answered, and one that
// answers in 100 ms. Each ends as it ends on the default gateway: the same lines, online, no
// reconnection, no lost gateway, nothing refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "chain/GatewayModels.h"
#include "operations/OperationTable.h"
#include "tool/core/Texts.h"

namespace opstest {
namespace {

using chain::kModels;
using chain::Model;

// A line without the counts it ends with (a gateway that does not acknowledge commands makes
// "Send changes" read again what it could not take as known).
std::vector<std::string> Stems(std::vector<std::string> lines) {
  for (std::string& l : lines) l = l.substr(0, l.find(','));
  return lines;
}

struct Ran {
  std::vector<std::string> lines;
  uint64_t frames = 0;
};

Ran RunOn(OpsChain& c, const Op& op) {
  op.prepare(c);
  c.view.lines.clear();
  const uint64_t before = c.carried;
  op.start(c);
  return {c.view.lines, c.carried - before};
}

class OnEveryGateway : public ::testing::TestWithParam<std::tuple<Model, Op>> {};

TEST_P(OnEveryGateway, TheOperationEndsAsOnTheDefaultGateway) {
  const auto& [model, op] = GetParam();
  OpsChain reference;
  ASSERT_TRUE(reference.online);
  const Ran whole = RunOn(reference, op);

  sim::LineDescription line = OperationsLine();
  line.gateway.commandAck = model.ack;
  line.gateway.latencyMs = model.latencyMs;
  OpsChain c(line);
  ASSERT_TRUE(c.online);
  const Ran r = RunOn(c, op);

  EXPECT_EQ(Stems(r.lines), Stems(whole.lines));
  // Frames the gateway left unanswered are tried again, nothing is left out.
  EXPECT_GE(r.frames, whole.frames);
  EXPECT_TRUE(c.session.state.FlagOnline);
  EXPECT_FALSE(c.session.GatewayLost());
  for (std::string_view never :
       {kLinkLost, kRefused, tool::core::text::kGatewayLost, tool::core::text::kCancelled})
    EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), never), 0) << never;
  EXPECT_FALSE(c.session.runner().busy());
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, OnEveryGateway,
                         ::testing::Combine(::testing::ValuesIn(kModels),
                                            ::testing::ValuesIn(Operations())),
                         chain::ModelAndOperationName());

}  // namespace
}  // namespace opstest
