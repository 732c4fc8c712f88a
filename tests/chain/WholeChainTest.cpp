// The tool core through the real channel server, the real live device bridge and the host's
// live connection to the simulated gateway and its line, all on one FakeClock.
#include <gtest/gtest.h>

#include <algorithm>

#include "chain/WholeChain.h"
#include "tool/link/DaliCommands.h"

namespace chain {
namespace {

constexpr std::string_view kLost = "ETS connection lost. Re-Connecting";

TEST_F(WholeChain, QueryDeviceTypeOfAnAddressedGearCrossesTheWholeChain) {
  ASSERT_TRUE(connect());
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Conecting...", "Conected"}));
  EXPECT_TRUE(bridge.DeviceConnected());

  // The operations' way: D from Edit2 right before the exchange, the transaction with restore.
  tool::GatewayFrame f = session.Frame(tool::cmd::QueryDeviceType(5));
  EXPECT_EQ(f.D, 255);
  EXPECT_EQ(f.C, 170);
  EXPECT_EQ(f.D1, 11);  // 2 x 5 + 1
  EXPECT_EQ(f.D2, 153);
  const uint64_t framesBefore = gateway().windowFrames();
  const int64_t sent = clock.nowMs();
  const tool::core::FrameReply r = loop.run(session.Send(f, true));
  const int64_t roundTrip = clock.nowMs() - sent;

  // Gear 5 is an emergency unit (device type 1); it answered on the first attempt.
  EXPECT_TRUE(r.answered());
  EXPECT_EQ(r.value(), 1);
  EXPECT_EQ(gateway().windowFrames() - framesBefore, 1u);
  // The gateway's 160 ms of bus time lie inside the round trip.
  EXPECT_GE(roundTrip, 160);
  EXPECT_LE(roundTrip, 160 + kPollMs);
  EXPECT_FALSE(view.logged(kLost));
  EXPECT_TRUE(session.state.FlagOnline);
}

// The ETS link lost for a moment: the host cannot reach the gateway and says so at once, the
// tool disconnects and connects again through the real server, and the retry is answered.
TEST_F(WholeChain, ALostEtsLinkReconnectsThroughTheRealServer) {
  ASSERT_TRUE(connect());
  view.lines.clear();
  gateway().settings().lostEtsLink = true;
  view.onProcessEvents = [&] {
    if (view.logged(kLost)) gateway().settings().lostEtsLink = false;
  };
  const tool::core::FrameReply r =
      loop.run(session.Send(session.Frame(tool::cmd::QueryDeviceType(5)), true));
  EXPECT_TRUE(r.answered());
  EXPECT_EQ(r.value(), 1);
  EXPECT_EQ(view.lines,
            (std::vector<std::string>{std::string(kLost), "Re-Conecting...", "Disconnected",
                                      "Conecting...", "Conected", "Waiting for ETS"}));
  EXPECT_TRUE(session.state.FlagOnline);
  EXPECT_TRUE(bridge.DeviceConnected());
}

// A link that stays lost: each attempt reconnects and fails again; after the third the gateway
// is lost, with its one line, offline.
TEST_F(WholeChain, AnEtsLinkThatStaysLostEndsOfflineWithOneLine) {
  ASSERT_TRUE(connect());
  view.lines.clear();
  gateway().settings().lostEtsLink = true;
  const tool::core::FrameReply r =
      loop.run(session.Send(session.Frame(tool::cmd::QueryDeviceType(5)), true));
  EXPECT_EQ(r.end, tool::core::FrameReply::End::GatewayLost);
  EXPECT_EQ(std::count(view.lines.begin(), view.lines.end(), std::string(kLost)), 3);
  EXPECT_EQ(
      std::count(view.lines.begin(), view.lines.end(), std::string(tool::core::text::kGatewayLost)),
      1);
  EXPECT_EQ(view.lines.back(), tool::core::text::kGatewayLost);
  EXPECT_FALSE(session.state.FlagOnline);
  EXPECT_EQ(gateway().windowFrames(), 0u);
}

TEST_F(WholeChain, EveryWiredHandlerRunsOfflineAndOnline) {
  // Every event that a unit of the tool wired runs once, offline and then online, against the
  // fake form: a handler that reaches past a family of controls or leaves a sequence hanging
  // fails here. Questions
  // are answered No, Cancel or OK, so that nothing closes the window or deletes half-way.
  auto runAll = [&] {
    for (const auto& [name, event] : session.events().wiredEvents()) {
      // O.K. and Cancel end the run; the mode changes only where the test says.
      if (name == ctl::Ok || name == ctl::Cancel || name == ctl::Connect ||
          name == ctl::TestGoOnline)
        continue;
      view.answers.assign(8, tool::BoxAnswer::No);
      session.events().raise(name, event, 1, 1);
      elapse(20);
    }
  };
  runAll();
  ASSERT_FALSE(session.state.FlagOnline);
  ASSERT_TRUE(connect());
  runAll();
  EXPECT_TRUE(session.state.FlagOnline);
}

}  // namespace
}  // namespace chain
