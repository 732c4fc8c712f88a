// The sequence runner: one sequence at a time, resumed by the event loop, and the gateway
// transaction it owns (attempts, pauses, the cancel, the lost ETS link and the lost gateway), on a
// FakeClock against a scripted stand-in for the plugin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ScriptedServer.h"
#include "fakes/FakeForm.h"
#include "fakes/ProjectBytes.h"
#include "fakes/RunLoop.h"
#include "fakes/ScriptedView.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "tool/core/Session.h"
#include "tool/link/DaliCommands.h"

namespace coretest {
namespace {

using tool::GatewayFrame;
using tool::core::FrameReply;
using tool::core::Session;
using tool::core::Task;
using End = FrameReply::End;

constexpr std::string_view kRefused = "Communication operations cancelled. Please wait";
constexpr std::string_view kEtsLost = "ETS connection lost. Re-Connecting";

class Runner : public ::testing::Test {
 protected:
  Runner() {
    form.events = &session.events();
    server.keepAlives = true;
  }

  // QUERY DEVICE TYPE to short address a, as the operations write it.
  GatewayFrame query(uint8_t a) { return session.Frame(tool::cmd::QueryDeviceType(a)); }
  FrameReply send(GatewayFrame f, bool restore) { return loop.run(session.Send(f, restore)); }
  // Bytes 10..12 of an answer put over the echoed request: the window as the gateway left it.
  void answer(uint8_t d1, uint8_t d2, int64_t delayMs = 160) {
    server.answerFrame(d1, d2, delayMs);
  }
  // The window the host leaves after a read that failed.
  void noAnswerRead(int64_t delayMs) {
    ScriptedServer::Reply r;
    r.delayMs = delayMs;
    for (std::size_t i = 6; i < 14; ++i) r.set.emplace_back(i, 0);
    server.script(r);
  }
  void connectAnswer(uint8_t result) {
    server.script({50, {{0, 1}, {4, result}}, piping::kShortSize});
  }
  std::vector<uint8_t> types() const {
    std::vector<uint8_t> t;
    for (const auto& r : server.requests()) t.push_back(r.bytes.at(0));
    return t;
  }
  int logged(std::string_view line) const {
    int n = 0;
    for (const auto& l : view.lines) n += l == line;
    return n;
  }

  platform::FakeClock clock{5000};
  platform::InMemoryChannelPair pair;
  ScriptedServer server{pair, clock};
  fakes::FakeForm form;
  fakes::ScriptedView view;
  Session session{pair.client(), clock, form, view};
  fakes::RunLoop loop{clock, session, [this] { server.serve(); }};
};

// ---- the transaction: attempts, pauses, the answer rule
// ------------------------------------------

struct AttemptCase {
  const char* name;
  bool restore;
  std::vector<uint8_t> statuses;  // D1 of the answers, in order
  End end;
  int requests;
  uint8_t d1After;  // D1 in the fields afterwards
  bool collided;    // the last attempt's status was the collision status (several gear)
};
void PrintTo(const AttemptCase& c, std::ostream* os) {
  *os << c.name;
}

class Attempts : public Runner, public ::testing::WithParamInterface<AttemptCase> {};

TEST_P(Attempts, FollowTheRestoreFlagAndTheAnswers) {
  const AttemptCase& c = GetParam();
  for (uint8_t d1 : c.statuses) answer(d1, 7);
  const GatewayFrame request = query(5);
  const FrameReply r = send(request, c.restore);
  EXPECT_EQ(r.end, c.end);
  EXPECT_EQ(static_cast<int>(server.requests().size()), c.requests);
  EXPECT_EQ(session.transaction().Exchanges(), static_cast<uint64_t>(c.requests));
  EXPECT_EQ(r.frame.D1, c.d1After);
  EXPECT_EQ(r.status, c.statuses.back());
  EXPECT_EQ(r.collided(), c.collided);
  // The pauses: 50 ms after the first answer, 100 ms after the second (the plugin takes the
  // request at its next 10 ms poll).
  for (std::size_t i = 1; i < server.requests().size(); ++i) {
    const int64_t gap = server.requests()[i].atMs - server.answerTimes()[i - 1];
    const int64_t pause = static_cast<int64_t>(i) * tool::Transaction::kRetryStepMs;
    EXPECT_GE(gap, pause);
    EXPECT_LE(gap, pause + fakes::RunLoop::kPollMs);
  }
  EXPECT_FALSE(session.state.FlagOnline);  // never connected: nothing changed the mode
  EXPECT_FALSE(session.GatewayLost());
  EXPECT_FALSE(view.logged(kEtsLost));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Attempts,
    ::testing::Values(
        AttemptCase{"AnsweredAtOnce", true, {0xFF}, End::Answered, 1, 0xFF, false},
        AttemptCase{"AnsweredAtTheThird", true, {0x00, 0x00, 0xFF}, End::Answered, 3, 0xFF, false},
        // After the last failed attempt the request is back in the fields.
        AttemptCase{"NeverAnsweredRestored", true, {0x00, 0xFD, 0x00}, End::NoAnswer, 3, 11, false},
        // A collision on every attempt: no answer to the answer rule, several gear to the reply,
        // though the request is back in the fields.
        AttemptCase{"CollidedEveryTime", true, {0xFD, 0xFD, 0xFD}, End::NoAnswer, 3, 11, true},
        // A collision, then an answer: the answer stands.
        AttemptCase{"CollidedThenAnswered", true, {0xFD, 0xFF}, End::Answered, 2, 0xFF, false},
        // One attempt, and the fields hold what came back.
        AttemptCase{"OneAttemptRawAnswer", false, {0xFD}, End::NoAnswer, 1, 0xFD, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A gateway that answers in 100 ms has answered: the 150 ms rule is for a read that came back
// without its answer.
TEST_F(Runner, AnAnswerIn100MsIsAnAnswer) {
  session.state.FlagOnline = true;
  answer(0xFF, 6, 90);
  const FrameReply r = send(query(5), true);
  EXPECT_EQ(r.end, End::Answered);
  EXPECT_EQ(r.value(), 6);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(view.logged(kEtsLost));
  EXPECT_TRUE(session.state.FlagOnline);
}

// A gateway that leaves the window as written for a command it does not acknowledge is a
// gateway all the same: three attempts, no answer, nothing lost.
TEST_F(Runner, AWindowLeftAsWrittenIsNoAnswerNotALostGateway) {
  session.state.FlagOnline = true;
  for (int i = 0; i < 3; ++i) server.script({160, {}, piping::kDaliAnswerSize});
  const FrameReply r = send(session.Frame(tool::cmd::Off(5)), true);
  EXPECT_EQ(r.end, End::NoAnswer);
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_FALSE(session.GatewayLost());
  EXPECT_TRUE(session.state.FlagOnline);
  EXPECT_TRUE(view.lines.empty());
}

// ---- the cancel
// ----------------------------------------------------------------------------------

TEST_F(Runner, APendingCancelRefusesTheFrameBeforeItGoesOut) {
  session.CancelOperation();
  const FrameReply r = send(query(5), true);
  EXPECT_EQ(r.end, End::Cancelled);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(view.lines, std::vector<std::string>{std::string(kRefused)});
  EXPECT_EQ(session.transaction().Exchanges(), 0u);
}

// A cancel while the answer is awaited lets that exchange end; the next attempt is refused.
TEST_F(Runner, ACancelWhileTheAnswerIsAwaitedEndsTheExchangeAndRefusesTheNext) {
  answer(0x00, 0);
  loop.onEvents = [this] {
    if (server.requests().size() == 1 && session.FlagCancel() == 0) session.CancelOperation();
  };
  const FrameReply r = send(query(5), true);
  EXPECT_EQ(r.end, End::Cancelled);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.answerTimes().size(), 1u);
  EXPECT_EQ(logged(kRefused), 1);
  // A cancel during the pause before an attempt refuses that attempt.
  session.FlagCancel() = 0;
  view.lines.clear();
  answer(0x00, 0);
  loop.onEvents = [this] {
    if (server.answerTimes().size() == 2 && session.FlagCancel() == 0) session.CancelOperation();
  };
  EXPECT_EQ(send(query(5), true).end, End::Cancelled);
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(logged(kRefused), 1);
}

// An answer that takes too long after a cancel (a gateway gone silent) is given up a second after
// the cancel; when it comes it is dropped, never taken for the next request.
TEST_F(Runner, AnAnswerTooLateAfterACancelIsGivenUpAndDropped) {
  answer(0xFF, 1, 8000);
  answer(0xFF, 2, 160);
  int64_t cancelledAt = -1;
  loop.onEvents = [&] {
    if (!server.requests().empty() && cancelledAt < 0 && clock.nowMs() >= 5300) {
      cancelledAt = clock.nowMs();
      session.CancelOperation();
    }
  };
  const FrameReply r = send(query(5), true);
  EXPECT_EQ(r.end, End::Cancelled);
  EXPECT_EQ(clock.nowMs(), cancelledAt + tool::core::SequenceRunner::kCancelGraceMs);
  loop.onEvents = nullptr;
  session.FlagCancel() = 0;
  // The next request gets its own answer, not the late one.
  const FrameReply next = send(query(6), true);
  EXPECT_EQ(next.end, End::Answered);
  EXPECT_EQ(next.value(), 2);
  EXPECT_GE(session.pipe().staleDropped(), 1u);
}

// ---- the link: the lost ETS connection and the lost gateway ------------------------------------

// The window the host leaves after a failed read, within 150 ms: the ETS link is lost. The
// reconnection (disconnect, connect 100 ms later) brings the tool back, and the retry is answered.
TEST_F(Runner, NoAnswerReadAtOnceIsTheLostEtsLinkAndTheToolReconnects) {
  session.state.FlagOnline = true;
  noAnswerRead(20);
  connectAnswer(0);
  answer(0xFF, 9);
  const FrameReply r = send(query(5), true);
  EXPECT_EQ(r.end, End::Answered);
  EXPECT_EQ(r.value(), 9);
  EXPECT_EQ(view.lines,
            (std::vector<std::string>{std::string(kEtsLost), "Re-Conecting...", "Disconnected",
                                      "Conecting...", "Conected", "Waiting for ETS"}));
  EXPECT_EQ(types(), (std::vector<uint8_t>{0, 3, 2, 0}));
  EXPECT_TRUE(session.state.FlagOnline);
  EXPECT_FALSE(session.GatewayLost());
}

struct LostCase {
  const char* name;
  bool restore;
  int64_t delayMs;    // of each window left after a failed read
  bool connectWorks;  // the reconnection after a fast one
  int requests;       // frames that went out
};
void PrintTo(const LostCase& c, std::ostream* os) {
  *os << c.name;
}

class Lost : public Runner, public ::testing::WithParamInterface<LostCase> {};

// The gateway is lost after three exchanges in a row without an answer read (a repeated frame's
// three attempts), or at once when the reconnection fails: one line, offline, DisconnectDevice,
// and nothing more goes out until the next connect.
TEST_P(Lost, EndsTheOnlineModeWithOneLine) {
  const LostCase& c = GetParam();
  session.state.FlagOnline = true;
  for (int i = 0; i < 3; ++i) {
    noAnswerRead(c.delayMs);
    if (c.delayMs < 150) connectAnswer(c.connectWorks ? 0 : 1);
  }
  const FrameReply r = send(query(5), c.restore);
  EXPECT_EQ(r.end, End::GatewayLost);
  EXPECT_TRUE(session.GatewayLost());
  EXPECT_FALSE(session.state.FlagOnline);
  EXPECT_EQ(logged(tool::core::text::kGatewayLost), 1);
  EXPECT_EQ(form.c(ctl::ConnectionLed).color, tool::core::kRed);
  int frames = 0;
  for (uint8_t t : types()) frames += t == 0;
  EXPECT_EQ(frames, c.requests);
  const std::size_t before = server.requests().size();
  EXPECT_EQ(send(query(6), true).end, End::GatewayLost);
  EXPECT_EQ(server.requests().size(), before);
  EXPECT_EQ(logged(tool::core::text::kGatewayLost), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lost,
    ::testing::Values(LostCase{"SlowFailuresOfARepeatedFrame", true, 3000, true, 3},
                      LostCase{"ReconnectionThatFails", true, 20, false, 1},
                      LostCase{"FastFailuresThatReconnectEachTime", true, 20, true, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Frames of one attempt each (the searches) are lost on the third in a row; an answer read
// between them starts the count again.
TEST_F(Runner, SingleAttemptFramesAreLostOnTheThirdFailureInARow) {
  session.state.FlagOnline = true;
  const auto run = [this]() -> Task<void> {
    for (int i = 0; i < 6; ++i) {
      const FrameReply r = co_await session.Send(query(5), false);
      if (r.end == End::GatewayLost) break;
    }
  };
  noAnswerRead(3000);
  noAnswerRead(3000);
  answer(0x00, 0);
  noAnswerRead(3000);
  noAnswerRead(3000);
  noAnswerRead(3000);
  loop.run(run());
  EXPECT_EQ(server.requests().size(), 6u);
  EXPECT_TRUE(session.GatewayLost());
  EXPECT_EQ(logged(tool::core::text::kGatewayLost), 1);
}

// A plugin gone quiet (KeepAlives a second after the request, no answer): the wait lapses.
TEST_F(Runner, AnAnswerThatDoesNotComeLapsesWithThePluginsKeepAlives) {
  const FrameReply r = send(query(5), false);
  EXPECT_EQ(r.end, End::NoAnswer);
  EXPECT_GE(clock.nowMs() - server.requests()[0].atMs, tool::PipeClient::kAnswerLapseMs);
  EXPECT_LT(clock.nowMs() - server.requests()[0].atMs, tool::PipeClient::kAnswerLapseMs + 50);
}

// ---- what the known gear forget ----------------------------------------------------------------

TEST_F(Runner, AnUnansweredFrameForgetsItsGearARefusedOneNothing) {
  session.known().setMember(5, 3, true);
  session.known().setMember(6, 3, true);
  answer(0xFF, 0);
  EXPECT_EQ(send(query(5), true).end, End::Answered);
  EXPECT_TRUE(session.known().groupKnown(5, 3));
  answer(0x00, 0);
  EXPECT_EQ(send(query(5), false).end, End::NoAnswer);
  EXPECT_FALSE(session.known().groupKnown(5, 3));
  session.CancelOperation();
  EXPECT_EQ(send(query(6), true).end, End::Cancelled);
  EXPECT_TRUE(session.known().groupKnown(6, 3));
}

// ---- one sequence at a time --------------------------------------------------------------------

Task<void> Hold(Session& s, int64_t ms, std::vector<std::string>& trace, std::string name) {
  trace.push_back(name + " starts");
  co_await s.Pause(ms);
  trace.push_back(name + " ends");
}

TEST_F(Runner, OneSequenceAtATimeAndTheWindowShowsIt) {
  std::vector<std::string> trace;
  tool::core::SequenceRunner& runner = session.runner();
  EXPECT_TRUE(runner.Start(Hold(session, 300, trace, "first"), "first"));
  EXPECT_TRUE(runner.busy());
  EXPECT_TRUE(form.busy);
  // Another while it runs is not started at all.
  EXPECT_FALSE(runner.Start(Hold(session, 10, trace, "second"), "second"));
  // A timer's sequence waits for the line and runs after it, busy all along.
  EXPECT_TRUE(runner.StartWhenIdle(Hold(session, 10, trace, "third"), "third"));
  const int changes = form.busyChanges;
  EXPECT_TRUE(loop.settle());
  EXPECT_EQ(trace,
            (std::vector<std::string>{"first starts", "first ends", "third starts", "third ends"}));
  EXPECT_FALSE(form.busy);
  EXPECT_EQ(form.busyChanges, changes + 2);  // on to the third, then idle once
  EXPECT_EQ(clock.nowMs(), 5000 + 310);
}

// The tree lists what the table holds without a caller having to rebuild it: after a handler
// that changed the table (once, also when the handler's own edits raised further handlers), and
// at the end of a sequence that did, never while it runs (a search shows its own list then).
TEST_F(Runner, TheTreeFollowsTheTableAfterAHandlerAndAfterASequence) {
  session.model().ResetTable();
  session.RebuildTree();
  const int rebuilds = form.treeRebuilds;
  session.events().onChange(ctl::AddressEdit,
                            [&] { session.model().AddDevice(*tool::model::Slot::device(3), 0); });
  session.events().onClick(ctl::AddNode, [&] {
    const int before = form.treeRebuilds;
    session.model().AddGroup(2);
    form.setText(ctl::AddressEdit, "3");  // raises the edit's handler inside this one
    EXPECT_EQ(form.treeRebuilds, before);
  });
  session.events().click(ctl::AddNode);
  EXPECT_EQ(form.treeRebuilds, rebuilds + 1);
  EXPECT_EQ(form.tree.lights, (std::vector<std::string>{"DALI Balast (A3)"}));
  EXPECT_EQ(form.tree.groups.size(), 1u);
  // A handler that changes nothing the tree lists leaves it alone.
  session.events().click(ctl::AddNode);
  session.events().onClick(ctl::Detect, [] {});
  session.events().click(ctl::Detect);
  EXPECT_EQ(form.treeRebuilds, rebuilds + 1);

  auto sequence = [this]() -> tool::Task<void> {
    session.model().AddDevice(*tool::model::Slot::device(7), 1);
    co_await session.Pause(100);
  };
  ASSERT_TRUE(session.runner().Start(sequence(), "add"));
  EXPECT_EQ(form.treeRebuilds, rebuilds + 1);
  session.events().click(ctl::Detect);  // a click meanwhile rebuilds nothing
  EXPECT_EQ(form.treeRebuilds, rebuilds + 1);
  loop.settle();
  EXPECT_EQ(form.treeRebuilds, rebuilds + 2);
  EXPECT_EQ(form.tree.lights.size(), 2u);
}

// While a sequence holds the line only "Cancel Operation", the log and "Clear log" act (and
// the boxes that hold them); everything else is disabled, and acts again after the end.
TEST_F(Runner, WhileBusyOnlyWhatPutsNothingOnTheLineActs) {
  std::vector<std::string> trace;
  session.runner().Start(Hold(session, 100, trace, "x"), "x", ctl::BroadcastDimmer);
  for (const Control name : {ctl::CancelOperation, ctl::Log, ctl::ClearLog, ctl::BroadcastDimmer})
    EXPECT_TRUE(form.acts(name)) << name;
  for (const Control name :
       {ctl::Detect, ctl::NewInitialization, ctl::SystemExtension, ctl::Connect, ctl::KnxLedOn,
        ctl::LocalizeOn, ctl::BroadcastMaximumLevel, ctl::BroadcastOff, ctl::AddNode, ctl::Delete,
        ctl::Ok, ctl::Cancel, ctl::GroupMatrix, ctl::SendParameter, ctl::StartFunctionTest})
    EXPECT_FALSE(form.acts(name)) << name;
  loop.settle();
  EXPECT_TRUE(form.acts(ctl::Detect));
  EXPECT_TRUE(form.acts(ctl::BroadcastMaximumLevel));
}

// The window's entry of an operation: busy, offline, device and question are checked in this
// order, before anything goes out.
TEST_F(Runner, TheEntryChecksThePreconditionsInOrder) {
  std::vector<std::string> trace;
  const auto body = [&](std::optional<tool::model::Slot> device) -> Task<void> {
    return Hold(session, 10, trace, device ? std::to_string(device->index()) : "none");
  };
  const tool::core::Entry entry{.name = "x", .device = true, .question = "Go?"};
  session.model().ResetTable();
  view.answers = {tool::BoxAnswer::Ok};
  EXPECT_TRUE(session.Enter(entry, body));
  loop.settle();
  EXPECT_EQ(view.questions.back().text, "Please connect first to bus");
  session.state.FlagOnline = true;
  EXPECT_TRUE(session.Enter(entry, body));
  loop.settle();
  EXPECT_EQ(view.questions.size(), 1u);  // no device selected: no question either
  fakes::EditRecord(session.model(), *tool::model::Slot::device(4),
                    [&](auto& r) { r.Address = 4; });
  session.model().SelectedSlot = *tool::model::Slot::device(4);
  view.answers = {tool::BoxAnswer::Cancel, tool::BoxAnswer::Ok};
  EXPECT_TRUE(session.Enter(entry, body));
  loop.settle();
  EXPECT_TRUE(trace.empty());
  EXPECT_TRUE(session.Enter(entry, body));
  EXPECT_FALSE(session.Enter(entry, body));  // busy: not entered
  loop.settle();
  EXPECT_EQ(trace, (std::vector<std::string>{"4 starts", "4 ends"}));
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace coretest
