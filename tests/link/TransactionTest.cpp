#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes/ScriptedView.h"
#include "link/ScriptedServer.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "tool/link/DaliCommands.h"
#include "tool/link/PipeClient.h"
#include "tool/link/Transaction.h"

namespace {

namespace dali = tool::dali;
namespace gateway = tool::gateway;
using linktest::ScriptedServer;
using tool::GatewayFrame;

constexpr std::string_view kLost = "ETS connection lost. Re-Connecting";
constexpr std::string_view kCancelled = "Communication operations cancelled. Please wait";

// QUERY DEVICE TYPE (153) to the device with short address 5, as detection sends it.
constexpr GatewayFrame kQuery5 =
    tool::MakeFrame(gateway::kForward, dali::ShortAddressCommand(5), 153);

class TransactionTest : public ::testing::Test {
 protected:
  platform::FakeClock clock{10000};
  platform::InMemoryChannelPair pair;
  ScriptedServer server{pair, clock};
  tool::PipeClient pipe{pair.client(), clock};
  fakes::ScriptedView view;
  tool::Transaction tx{pipe, clock, view, view};

  std::size_t framesSent() const { return server.requests().size(); }
  static void expectFrame(const GatewayFrame& f, int32_t d, uint8_t c, uint8_t d1, uint8_t d2) {
    EXPECT_EQ(f.D, d);
    EXPECT_EQ(f.C, c);
    EXPECT_EQ(f.D1, d1);
    EXPECT_EQ(f.D2, d2);
  }
};

TEST_F(TransactionTest, RequestCarriesOnlyTheLowByteOfD) {
  server.answerFrame(0xFF, 6);
  GatewayFrame f = kQuery5;
  f.D = 0x1234;
  ASSERT_TRUE(tx.SendFrame(f, true));

  ASSERT_EQ(framesSent(), 1u);
  std::vector<uint8_t> expected(30, 0);
  expected[2] = 7;
  expected[7] = 0x34;
  expected[8] = 0xFF;
  expected[9] = 0xFE;
  expected[10] = 170;
  expected[11] = 11;
  expected[12] = 153;
  EXPECT_EQ(server.requests()[0].bytes, expected);
}

TEST_F(TransactionTest, AnswerDIsHighByteSixTimes256PlusByteSeven) {
  server.script({160, {{6, 0x01}, {7, 0x02}, {11, 0xFF}}, 13});
  server.answerFrame(0xFF, 0);
  GatewayFrame f = kQuery5;
  ASSERT_TRUE(tx.SendFrame(f, true));
  EXPECT_EQ(f.D, 258);

  // The answer's D stays in the field; sent again as it is, only its low byte travels.
  ASSERT_TRUE(tx.SendFrame(f, true));
  EXPECT_EQ(server.requests()[1].bytes[6], 0);
  EXPECT_EQ(server.requests()[1].bytes[7], 2);
}

// One scripted answer per attempt: delay and D1 (D2 is always 0x42 in the answer).
struct AttemptsCase {
  const char* name;
  bool restore;
  std::vector<std::pair<int64_t, uint8_t>> answers;
  std::size_t frames;
  bool result;
  bool fieldsHoldRequest;  // otherwise they hold the last answer
  int reconnects;
};

class SendFrameAttempts : public TransactionTest,
                          public ::testing::WithParamInterface<AttemptsCase> {};

TEST_P(SendFrameAttempts, SendsAndRestoresAsTheRulesSay) {
  const AttemptsCase& c = GetParam();
  for (auto [delay, d1] : c.answers) server.answerFrame(d1, 0x42, delay);
  GatewayFrame f = kQuery5;

  EXPECT_EQ(tx.SendFrame(f, c.restore), c.result);

  EXPECT_EQ(framesSent(), c.frames);
  EXPECT_EQ(view.reconnects, c.reconnects);
  if (c.fieldsHoldRequest)
    expectFrame(f, kQuery5.D, kQuery5.C, kQuery5.D1, kQuery5.D2);
  else
    expectFrame(f, kQuery5.D, kQuery5.C, c.answers.back().second, 0x42);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendFrameAttempts,
    ::testing::Values(
        AttemptsCase{"AnsweredAtOnce", true, {{160, 0xFF}}, 1, true, false, 0},
        AttemptsCase{"AnsweredOnSecond", true, {{160, 0x00}, {160, 0xFF}}, 2, true, false, 0},
        AttemptsCase{"NeverAnswered", true, {{160, 0}, {160, 0}, {160, 0}}, 3, true, true, 0},
        AttemptsCase{"RawAnswerWithoutRestore", false, {{160, 0x00}}, 1, true, false, 0},
        AttemptsCase{"FastAnswersWithRestore",
                     true,
                     {{20, 0xFF}, {20, 0xFF}, {20, 0xFF}},
                     3,
                     false,
                     true,
                     3},
        AttemptsCase{"FastAnswerWithoutRestore", false, {{20, 0xFF}}, 1, false, false, 1},
        AttemptsCase{"LostThenAnswered", true, {{20, 0xFF}, {160, 0xFF}}, 2, true, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The lost gateway: a SendFrame whose every attempt comes back untouched (the window as it was
// written, the live connection never reached the gateway), or whose reconnection after a
// too-fast answer leaves the tool offline. Then nothing more goes out, without a word.
TEST_F(TransactionTest, AGatewayThatNeverTouchesTheWindowIsLost) {
  const ScriptedServer::Reply untouched{160, {}, piping::kDaliAnswerSize};
  const GatewayFrame arcOff0 = tool::MakeFrame(gateway::kForward, 0x00, 0x00);  // D1 = a status
  struct Case {
    const char* what;
    GatewayFrame request;
    bool restore;
    std::vector<ScriptedServer::Reply> replies;
    bool reconnectsOnline;
    std::size_t frames;
    bool lost;
  };
  const Case cases[] = {
      {"untouched three times", kQuery5, true, {untouched, untouched, untouched}, true, 3, true},
      {"untouched once, no retries", kQuery5, false, {untouched}, true, 1, true},
      {"untouched, then a gateway status",
       kQuery5,
       true,
       {untouched, {160, {{11, 0x00}}}, untouched},
       true,
       3,
       false},
      {"a request whose D1 is a status value", arcOff0, false, {untouched}, true, 1, false},
      {"too fast, reconnection offline", kQuery5, true, {{20, {{11, 0xFF}}}}, false, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::InMemoryChannelPair channels;
    ScriptedServer gatewaySide{channels, clock};
    tool::PipeClient client{channels.client(), clock};
    fakes::ScriptedView v;
    v.reconnectsOnline = c.reconnectsOnline;
    tool::Transaction t{client, clock, v, v};
    for (const auto& r : c.replies) gatewaySide.script(r);
    GatewayFrame f = c.request;
    t.SendFrame(f, c.restore);
    EXPECT_EQ(gatewaySide.requests().size(), c.frames);
    EXPECT_EQ(t.GatewayLost, c.lost);

    // Lost: the next frame is refused without a frame and without a line.
    const std::size_t lines = v.lines.size();
    gatewaySide.script({160, {{11, 0xFF}}, piping::kDaliAnswerSize});
    GatewayFrame next = kQuery5;
    EXPECT_EQ(t.SendFrame(next, true), !c.lost);
    EXPECT_EQ(gatewaySide.requests().size(), c.frames + (c.lost ? 0 : 1));
    EXPECT_EQ(v.lines.size(), lines);
  }
}

TEST_F(TransactionTest, RetriesPause50And100MsOnTheClock) {
  for (int i = 0; i < 3; ++i) server.script({160, {{6, 1}, {11, 0x00}, {12, 9}}, 13});
  GatewayFrame f = kQuery5;

  EXPECT_TRUE(tx.SendFrame(f, true));

  ASSERT_EQ(framesSent(), 3u);
  ASSERT_EQ(server.answerTimes().size(), 3u);
  EXPECT_EQ(server.requests()[1].atMs - server.answerTimes()[0], 50);
  EXPECT_EQ(server.requests()[2].atMs - server.answerTimes()[1], 100);
  for (const auto& r : server.requests()) EXPECT_EQ(r.bytes[11], kQuery5.D1);
  expectFrame(f, 255, 170, 11, 153);  // the answer's D of 511 is gone too
}

struct RoundTripCase {
  int64_t delayMs;
  bool lost;
};

class RoundTripRule : public TransactionTest,
                      public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripRule, AnswerFasterThan150MsIsALostConnection) {
  server.answerFrame(0xFF, 3, GetParam().delayMs);
  GatewayFrame f = kQuery5;
  int eventsAtReconnect = -1;
  view.onReconnect = [&] { eventsAtReconnect = view.eventRuns; };

  const bool ok = tx.ExchangeFrame(f);

  EXPECT_EQ(ok, !GetParam().lost);
  EXPECT_EQ(view.logged(kLost), GetParam().lost);
  EXPECT_EQ(view.reconnects, GetParam().lost ? 1 : 0);
  // The answer is taken into the fields either way.
  EXPECT_EQ(f.D1, 0xFF);
  EXPECT_EQ(f.D2, 3);
  if (GetParam().lost) {
    EXPECT_EQ(eventsAtReconnect, 0);
    EXPECT_FALSE(view.progressVisible);  // no progress step for a lost exchange
  } else {
    EXPECT_EQ(view.progressPosition, 5);
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, RoundTripRule,
                         ::testing::Values(RoundTripCase{20, true}, RoundTripCase{140, true},
                                           RoundTripCase{150, false}, RoundTripCase{400, false}));

TEST_F(TransactionTest, PendingCancelRefusesUntilTimer5sFourthTick) {
  // Timer5 runs every 2000 ms from t = 10000.
  std::function<void()> tick = [&] {
    tx.Timer5Tick();
    clock.scheduleAfter(2000, tick);
  };
  clock.scheduleAfter(2000, tick);
  view.showCancelOperation(true);
  tx.CancelOperation();
  EXPECT_EQ(tx.FlagCancel, 1);
  EXPECT_FALSE(view.cancelVisible);

  GatewayFrame f = kQuery5;
  EXPECT_FALSE(tx.SendFrame(f, true));
  EXPECT_EQ(framesSent(), 0u);
  EXPECT_EQ(view.lines, std::vector<std::string>{std::string(kCancelled)});

  clock.advance(5000);
  EXPECT_FALSE(tx.SendFrame(f, true));
  clock.advance(2999);  // t = 17999: three ticks have counted
  EXPECT_EQ(tx.cancelTicks(), 3);
  EXPECT_FALSE(tx.SendFrame(f, true));
  EXPECT_EQ(framesSent(), 0u);

  clock.advance(1);  // the fourth tick clears the flag
  EXPECT_EQ(tx.FlagCancel, 0);
  EXPECT_EQ(tx.cancelTicks(), 0);
  server.answerFrame(0xFF, 1);
  EXPECT_TRUE(tx.SendFrame(f, true));
  EXPECT_EQ(framesSent(), 1u);
}

TEST_F(TransactionTest, CancelCheckRunsBeforeEveryAttempt) {
  server.answerFrame(0x00, 0);
  server.answerFrame(0x00, 0);
  // "Cancel Operation" clicked while the first exchange's events run.
  view.onProcessEvents = [&] { tx.CancelOperation(); };
  GatewayFrame f = kQuery5;

  EXPECT_FALSE(tx.SendFrame(f, true));
  EXPECT_EQ(framesSent(), 1u);
  EXPECT_TRUE(view.logged(kCancelled));
}

TEST_F(TransactionTest, CancelTickCountIsResetOnlyByTheLapse) {
  tx.CancelOperation();
  tx.Timer5Tick();
  tx.Timer5Tick();
  tx.FlagCancel = 0;  // a long operation starts and clears the flag itself
  tx.Timer5Tick();    // ticks without a pending cancel do not count
  EXPECT_EQ(tx.cancelTicks(), 2);

  tx.CancelOperation();
  tx.Timer5Tick();
  EXPECT_EQ(tx.FlagCancel, 1);
  tx.Timer5Tick();  // finds the count at 3
  EXPECT_EQ(tx.FlagCancel, 0);
}

TEST_F(TransactionTest, ProgressWrapsFrom100To5AndHidesAfterTheLastExchange) {
  std::vector<int> positionAtEvents;
  view.onProcessEvents = [&] { positionAtEvents.push_back(view.progressPosition); };
  for (int i = 0; i < 21; ++i) {
    server.answerFrame(0xFF, 0);
    GatewayFrame f = kQuery5;
    ASSERT_TRUE(tx.SendFrame(f, true));
    if (i == 19) {
      EXPECT_EQ(tx.progressPosition(), 100);
    }
  }
  EXPECT_EQ(tx.progressPosition(), 5);
  EXPECT_TRUE(view.progressVisible);
  EXPECT_EQ(view.progressPosition, 5);
  // Events run before the step: the first exchange found the bar at 0, the 21st at 100.
  ASSERT_EQ(positionAtEvents.size(), 21u);
  EXPECT_EQ(positionAtEvents.front(), 0);
  EXPECT_EQ(positionAtEvents.back(), 100);

  EXPECT_EQ(tx.ProgressHold(), 2);
  tx.Timer4Tick();
  EXPECT_TRUE(view.progressVisible);
  EXPECT_EQ(tx.ProgressHold(), 1);
  tx.Timer4Tick();
  EXPECT_FALSE(view.progressVisible);
  EXPECT_FALSE(tx.progressVisible());
  EXPECT_EQ(tx.ProgressHold(), 0);

  // The next exchange shows the bar again and goes on from where it stood.
  server.answerFrame(0xFF, 0);
  GatewayFrame f = kQuery5;
  ASSERT_TRUE(tx.SendFrame(f, true));
  EXPECT_TRUE(view.progressVisible);
  EXPECT_EQ(view.progressPosition, 10);
}

TEST_F(TransactionTest, ResetProgressHidesTheBarAtZeroAndTheNextExchangeStartsFromThere) {
  for (int i = 0; i < 3; ++i) {
    server.answerFrame(0xFF, 0);
    GatewayFrame f = kQuery5;
    ASSERT_TRUE(tx.SendFrame(f, true));
  }
  ASSERT_EQ(view.progressPosition, 15);
  tx.ResetProgress();
  EXPECT_FALSE(view.progressVisible);
  EXPECT_EQ(view.progressPosition, 0);
  // No hold is left for Timer4 to count down.
  tx.Timer4Tick();
  EXPECT_FALSE(view.progressVisible);
  server.answerFrame(0xFF, 0);
  GatewayFrame f = kQuery5;
  ASSERT_TRUE(tx.SendFrame(f, true));
  EXPECT_TRUE(view.progressVisible);
  EXPECT_EQ(view.progressPosition, 5);
}

TEST_F(TransactionTest, StaleKeepAliveIsNotTakenForTheAnswer) {
  std::vector<uint8_t> keepAlive(30, 0);
  keepAlive[0] = 11;
  keepAlive[11] = 0xFF;  // leftovers of an earlier answer
  pair.injectToClient(keepAlive);
  server.answerFrame(0xFF, 6, 160);
  GatewayFrame f = kQuery5;

  EXPECT_TRUE(tx.SendFrame(f, true));

  EXPECT_EQ(view.reconnects, 0);
  EXPECT_FALSE(view.logged(kLost));
  EXPECT_EQ(f.D2, 6);
  EXPECT_EQ(pipe.staleDropped(), 1u);
  EXPECT_EQ(pair.pendingToClient(), 0u);
}

TEST_F(TransactionTest, ThroughThePipeClientEachRequestGetsItsOwnAnswer) {
  std::vector<uint8_t> keepAlive(30, 0);
  keepAlive[0] = 11;
  pair.injectToClient(keepAlive);
  pair.injectToClient(keepAlive);
  server.answerFrame(0xFF, 6);
  server.answerFrame(0xFF, 7);
  GatewayFrame first = kQuery5;
  GatewayFrame second = kQuery5;
  second.D1 = dali::ShortAddressCommand(6);

  EXPECT_TRUE(tx.SendFrame(first, false));
  EXPECT_TRUE(tx.SendFrame(second, false));
  EXPECT_EQ(first.D2, 6);
  EXPECT_EQ(second.D2, 7);
  EXPECT_EQ(view.reconnects, 0);
}

struct FailedReadCase {
  const char* name;
  bool closed;  // the channel is gone; otherwise the request stays unanswered until reads fail
  bool restore;
  std::size_t attempts;
};

class FailedRead : public TransactionTest, public ::testing::WithParamInterface<FailedReadCase> {};

TEST_P(FailedRead, ReturnsTrueWithTheFieldsAsSent) {
  const FailedReadCase& c = GetParam();
  if (c.closed)
    pair.closeClient();
  else
    pair.setPumpLimit(30);
  const int64_t start = clock.nowMs();
  GatewayFrame f = kQuery5;
  f.D = 0x1FF;  // a full D is kept, not cut to the byte that travelled

  EXPECT_TRUE(tx.SendFrame(f, c.restore));

  expectFrame(f, 0x1FF, kQuery5.C, kQuery5.D1, kQuery5.D2);
  EXPECT_EQ(view.eventRuns, static_cast<int>(c.attempts));
  EXPECT_EQ(view.reconnects, 0);
  if (!c.closed) {
    EXPECT_EQ(framesSent(), c.attempts);
  }
  if (c.closed && c.restore) {
    EXPECT_EQ(clock.nowMs() - start, 150);  // 50 + 100 ms of pauses
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedRead,
                         ::testing::Values(FailedReadCase{"ClosedWithRestore", true, true, 3},
                                           FailedReadCase{"ClosedWithoutRestore", true, false, 1},
                                           FailedReadCase{"UnansweredWithRestore", false, true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TraceCase {
  GatewayFrame frame;
  const char* line;
};

class TraceLineText : public ::testing::TestWithParam<TraceCase> {};

TEST_P(TraceLineText, IsBuiltFromTheRequestFields) {
  EXPECT_EQ(tool::TraceLine(GetParam().frame), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, TraceLineText,
    ::testing::Values(TraceCase{{255, 170, 7, 0}, "-> D: 255-> C: 170 D1: 7 D2: 0"},
                      TraceCase{{258, 171, 0xFF, 0x80}, "-> D: 258-> C: 171 D1: 255 D2: 128"},
                      TraceCase{{-1, 172, 18, 52}, "-> D: 4294967295-> C: 172 D1: 18 D2: 52"}));

TEST_F(TransactionTest, TraceLogsOnlyWhenFrameTraceIsOn) {
  EXPECT_FALSE(tx.FrameTrace);
  tx.traceRequest(kQuery5);
  EXPECT_TRUE(view.lines.empty());
  tx.FrameTrace = true;
  tx.traceRequest(kQuery5);
  EXPECT_EQ(view.lines, std::vector<std::string>{"-> D: 255-> C: 170 D1: 11 D2: 153"});
}

}  // namespace
