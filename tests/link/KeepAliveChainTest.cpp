// The tool's transaction against the real plugin server, both on one FakeClock: the server sends
// its KeepAlives exactly as it does in the program, and the tool must still get each request's own
// answer and apply the 150 ms rule to that answer.
#include <gtest/gtest.h>

#include <memory>

#include "common/pipe/PipeMessage.h"
#include "fakes/RecordingPluginServices.h"
#include "fakes/ScriptedView.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "plugin/pipe/PipeServer.h"
#include "tool/link/DaliCommands.h"
#include "tool/link/PipeClient.h"
#include "tool/link/ShortRequest.h"
#include "tool/link/Transaction.h"

namespace {

namespace dali = tool::dali;
namespace gateway = tool::gateway;
using piping::PipeMessageType;

constexpr int64_t kPollMs = 10;
constexpr std::string_view kLost = "ETS connection lost. Re-Connecting";
// D1 and D2 in the gateway's eight-byte window (message bytes 11 and 12).
constexpr std::size_t kWindowD1 = 5;
constexpr std::size_t kWindowD2 = 6;

class KeepAliveChain : public ::testing::Test {
 protected:
  KeepAliveChain() {
    services.clock = &clock;
    // The gateway answers QUERY DEVICE TYPE with the short address as device type, after the
    // latency of the bus.
    services.relayHook = [this](uint8_t* window) {
      clock.sleepMs(gatewayLatencyMs);
      window[kWindowD2] = static_cast<uint8_t>(window[kWindowD1] >> 1);
      window[kWindowD1] = gateway::kAnswered;
    };
    pair.setPump([this] { tick(); });
    pair.setPumpLimit(5000);
  }

  void tick() {
    clock.advance(kPollMs);
    server.Poll();
  }
  // The tool does nothing for `ms`: the plugin polls on, and after a second of silence every
  // poll writes a KeepAlive that the tool has not read.
  void idle(int64_t ms) {
    for (int64_t t = 0; t < ms; t += kPollMs) tick();
  }

  static tool::GatewayFrame query(uint8_t shortAddress) {
    return tool::MakeFrame(gateway::kForward, dali::ShortAddressCommand(shortAddress),
                           153);  // QUERY DEVICE TYPE
  }

  int64_t gatewayLatencyMs = 160;
  platform::FakeClock clock{5000};
  platform::InMemoryChannelPair pair;
  std::unique_ptr<plugin::BlockStore> store = std::make_unique<plugin::BlockStore>();
  fakes::RecordingPluginServices services;
  plugin::PipeServer server{pair.server(), clock, *store, services};
  tool::PipeClient pipe{pair.client(), clock};
  fakes::ScriptedView view;
  tool::Transaction tx{pipe, clock, view, view};
};

TEST_F(KeepAliveChain, AfterAnIdleSpellEveryRequestGetsItsOwnAnswer) {
  tick();  // attach
  idle(3000);
  // 301 empty polls: a KeepAlive on the 102nd and on every one after it, none read yet.
  ASSERT_EQ(pair.pendingToClient(), 301u - 101u);

  for (uint8_t a : {5, 6, 7}) {
    SCOPED_TRACE(static_cast<int>(a));
    tool::GatewayFrame f = query(a);
    EXPECT_TRUE(tx.SendFrame(f, true));
    EXPECT_EQ(f.D1, gateway::kAnswered);
    EXPECT_EQ(f.D2, a) << "the answer of another request";
  }
  EXPECT_EQ(pair.clientWrites().size(), 3u) << "one frame per request, no retry";
  EXPECT_EQ(pipe.staleDropped(), 200u);
  EXPECT_EQ(view.reconnects, 0);
  EXPECT_FALSE(view.logged(kLost));
  EXPECT_EQ(pair.pendingToClient(), 0u);
}

TEST_F(KeepAliveChain, TheRoundTripRuleStillJudgesTheRealAnswer) {
  gatewayLatencyMs = 0;  // the ETS link is gone: the gateway window answers at once
  tick();
  idle(2000);
  ASSERT_GT(pair.pendingToClient(), 0u);

  tool::GatewayFrame f = query(5);
  EXPECT_FALSE(tx.ExchangeFrame(f));
  EXPECT_TRUE(view.logged(kLost));
  EXPECT_EQ(view.reconnects, 1);
  EXPECT_EQ(f.D2, 5) << "the fields hold the real answer, not a KeepAlive";
}

TEST_F(KeepAliveChain, ConnectAfterAnIdleSpellReadsItsOwnResult) {
  tick();
  idle(1500);
  ASSERT_GT(pair.pendingToClient(), 0u);
  for (uint8_t result : {2, 0}) {
    SCOPED_TRACE(static_cast<int>(result));
    services.connectResult = result;
    tool::ShortRequest r(PipeMessageType::ConnectDevice);
    r.set(tool::kConnectResultOffset, tool::kNoResult);
    ASSERT_EQ(r.exchange(pipe), static_cast<ssize_t>(piping::kShortSize));
    EXPECT_EQ(r[piping::kTypeOffset], static_cast<uint8_t>(PipeMessageType::Answer));
    EXPECT_EQ(r[tool::kConnectResultOffset], result);
    idle(1200);
  }
}

}  // namespace
