// The runner's transaction against the real plugin server, both on one FakeClock: the server
// sends its KeepAlives exactly as it does in the program (a second after the last message, then
// on every poll), and each request still gets its own answer, judged by its own round trip.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "common/pipe/PipeMessage.h"
#include "fakes/FakeForm.h"
#include "fakes/RecordingPluginServices.h"
#include "fakes/RunLoop.h"
#include "fakes/ScriptedView.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "plugin/pipe/PipeServer.h"
#include "tool/core/Session.h"
#include "tool/link/DaliCommands.h"
#include "tool/link/ShortRequest.h"

namespace {

namespace gateway = tool::gateway;
using piping::PipeMessageType;

constexpr std::string_view kLost = "ETS connection lost. Re-Connecting";
// D1 and D2 in the gateway's eight-byte window (message bytes 11 and 12).
constexpr std::size_t kWindowD1 = 5;
constexpr std::size_t kWindowD2 = 6;

class KeepAliveChain : public ::testing::Test {
 protected:
  KeepAliveChain() {
    form.events = &session.events();
    services.clock = &clock;
    // The gateway answers QUERY DEVICE TYPE with the short address as device type, after the
    // latency of the bus.
    services.relayHook = [this](uint8_t* window) {
      clock.sleepMs(gatewayLatencyMs);
      window[kWindowD2] = static_cast<uint8_t>(window[kWindowD1] >> 1);
      window[kWindowD1] = gateway::kAnswered;
    };
  }

  tool::core::FrameReply query(uint8_t shortAddress) {
    return loop.run(session.Send(tool::cmd::QueryDeviceType(shortAddress)));
  }

  int64_t gatewayLatencyMs = 160;
  platform::FakeClock clock{5000};
  platform::InMemoryChannelPair pair;
  std::unique_ptr<plugin::BlockStore> store = std::make_unique<plugin::BlockStore>();
  fakes::RecordingPluginServices services;
  plugin::PipeServer server{pair.server(), clock, *store, services};
  fakes::FakeForm form;
  fakes::ScriptedView view;
  tool::core::Session session{pair.client(), clock, form, view};
  fakes::RunLoop loop{clock, session, [this] { server.Poll(); }};
};

// Three seconds of idle polls leave 200 KeepAlives on the channel, none read (the runner is idle
// and nothing reads it in this test): every request after them gets its own answer.
TEST_F(KeepAliveChain, AfterAnIdleSpellEveryRequestGetsItsOwnAnswer) {
  server.Poll();  // attach
  for (int i = 0; i < 300; ++i) {
    clock.advance(10);
    server.Poll();
  }
  ASSERT_EQ(pair.pendingToClient(), 301u - 101u);

  for (uint8_t a : {5, 6, 7}) {
    SCOPED_TRACE(static_cast<int>(a));
    const tool::core::FrameReply r = query(a);
    EXPECT_TRUE(r.answered());
    EXPECT_EQ(r.value(), a) << "the answer of another request";
  }
  EXPECT_EQ(pair.clientWrites().size(), 3u) << "one frame per request, no retry";
  EXPECT_GE(session.pipe().staleDropped(), 200u);
  EXPECT_FALSE(view.logged(kLost));
}

// An answer that comes at once is the gateway's answer all the same: neither the KeepAlives
// waiting before it nor its speed make it a lost ETS link.
TEST_F(KeepAliveChain, AFastAnswerAfterAnIdleSpellIsTheGatewaysAnswer) {
  gatewayLatencyMs = 0;
  loop.elapse(2000);
  const tool::core::FrameReply r = query(5);
  EXPECT_TRUE(r.answered());
  EXPECT_EQ(r.value(), 5) << "the fields hold the real answer, not a KeepAlive";
  EXPECT_FALSE(view.logged(kLost));
}

TEST_F(KeepAliveChain, AConnectAfterAnIdleSpellReadsItsOwnResult) {
  for (uint8_t result : {2, 0}) {
    SCOPED_TRACE(static_cast<int>(result));
    loop.elapse(1500);
    services.connectResult = result;
    tool::ShortRequest r(PipeMessageType::ConnectDevice);
    r.set(tool::kConnectResultOffset, tool::kNoResult);
    std::array<uint8_t, piping::kShortSize> answer = r.bytes();
    const tool::Exchanged x = loop.run(session.runner().Exchange(r.bytes(), answer));
    ASSERT_TRUE(x.answered());
    EXPECT_EQ(x.size, piping::kShortSize);
    EXPECT_EQ(answer[piping::kTypeOffset], static_cast<uint8_t>(PipeMessageType::Answer));
    EXPECT_EQ(answer[tool::kConnectResultOffset], result);
  }
}

}  // namespace
