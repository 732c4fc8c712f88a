// "Cancel Operation" at every moment of every operation that shows it, through the whole chain on
// the FakeClock: at the start (the first event after it shows), while an answer is awaited (the
// gateway has the frame), between two exchanges (an answer just taken) and at the last frame.
// Each case: the lines logged from the cancel on, online or not, the frames the gateway carried
// out after the cancel, and the project before and after. The cancel lets the exchange in flight
// end and refuses the next one, with one line; the operation ends with "Cancelled", once; the tool
// stays online with its LED; what the operation's own cancel rules keep, stays (the devices found
// so far are reconciled, the rest of a search is not done).
//
// The table of the cases is printed (CANCEL lines), for the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "chain/WholeChain.h"
#include "commissioning/LineProbe.h"
#include "fakes/ProjectBytes.h"

namespace chain {
namespace {

using commissioningtest::FrameRecorder;
using commissioningtest::WindowFrame;
using tool::model::Slot;

constexpr std::string_view kRefused = "Communication operations cancelled. Please wait";

enum class Moment { AtTheStart, WhileAnAnswerIsAwaited, BetweenTwoExchanges, AtTheLastFrame };

const char* MomentName(Moment m) {
  switch (m) {
    case Moment::AtTheStart:
      return "AtTheStart";
    case Moment::WhileAnAnswerIsAwaited:
      return "WhileAnAnswerIsAwaited";
    case Moment::BetweenTwoExchanges:
      return "BetweenTwoExchanges";
    case Moment::AtTheLastFrame:
      return "AtTheLastFrame";
  }
  return "?";
}

sim::GearConfig New(uint32_t random, uint8_t type = 0) {
  sim::GearConfig g;
  g.randomAddress = random;
  g.deviceType = type;
  return g;
}
sim::GearConfig At(uint8_t a, uint32_t random = 0x10, uint8_t type = 0) {
  sim::GearConfig g = New(random, type);
  g.shortAddress = a;
  return g;
}

// One operation that shows "Cancel Operation": its line, the project before, how it is started,
// and the answers to its questions.
struct Operation {
  const char* name;
  std::vector<sim::GearConfig> gear;
  std::vector<int> project;  // devices of the project before
  std::function<void(Chain&)> start;
  std::vector<tool::BoxAnswer> answers;
};
void PrintTo(const Operation& o, std::ostream* os) {
  *os << o.name;
}

void Click(Chain& c, Control name) {
  c.click(name);
}

std::vector<Operation> Operations() {
  using A = tool::BoxAnswer;
  return {
      {"NewInitialization",
       {New(0x300000), New(0x100000, 1), New(0x200000)},
       {4},
       [](Chain& c) { Click(c, ctl::NewInitialization); },
       {A::Ok}},
      {"SystemExtension",
       {At(0), New(0x200000), New(0x100000)},
       {0},
       [](Chain& c) { Click(c, ctl::SystemExtension); },
       {A::Ok}},
      {"Detect",
       {At(0), At(1, 0x20, 1), At(9)},
       {0, 20},
       [](Chain& c) { Click(c, ctl::Detect); },
       {A::Ok}},
      // A shared address found, counted and resolved.
      {"CheckAddresses",
       {At(0), At(1, 0x20), At(1, 0x30, 6)},
       {0, 1},
       [](Chain& c) { Click(c, ctl::CheckAddresses); },
       {A::Yes}},
      // Device 2 failed, two new gear: the search, the first blinks (No), the second (Yes), the
      // record's groups and scenes.
      {"ReplaceDevice",
       {At(0), At(1, 0x20), New(0x500000), New(0x600000)},
       {0, 1, 2},
       [](Chain& c) {
         c.form.select({tool::core::TreeItemRef{tool::core::TreeRoot::Lights, 2}});
         Click(c, ctl::Tree);
         Click(c, ctl::ReplaceDevice);
       },
       {A::No, A::Yes}},
  };
}

// What the project holds: its devices, for the table.
std::vector<int> Devices(Chain& c) {
  std::vector<int> d;
  for (int a = 0; a < 64; ++a)
    if (c.session.model().isUsed(*Slot::device(a))) d.push_back(a);
  return d;
}

std::string Joined(const std::vector<int>& v) {
  std::string s;
  for (int a : v) s += (s.empty() ? "" : ",") + std::to_string(a);
  return s.empty() ? "-" : s;
}

class CancelTable : public ::testing::TestWithParam<std::tuple<Operation, Moment>> {
 protected:
  // A fresh chain with the operation's line and project, online.
  std::unique_ptr<Chain> prepared(const Operation& op) {
    auto c = std::make_unique<Chain>(Chain::Line(op.gear));
    for (int a : op.project) fakes::PutDevice(c->session.model(), a);
    c->session.RebuildTree();
    EXPECT_TRUE(c->connect());
    c->view.lines.clear();
    return c;
  }
};

TEST_P(CancelTable, TheOperationEndsCancelledOnceOnlineWithNothingMoreOnTheLine) {
  const Operation& op = std::get<0>(GetParam());
  const Moment moment = std::get<1>(GetParam());
  // The operation once without a cancel: how many frames it puts on the line.
  std::size_t total = 0;
  {
    auto ref = prepared(op);
    FrameRecorder frames{ref->gateway()};
    ref->view.answers.assign(op.answers.begin(), op.answers.end());
    op.start(*ref);
    total = frames.frames.size();
    ASSERT_GT(total, 2u);
  }

  auto c = prepared(op);
  FrameRecorder frames{c->gateway()};
  const std::vector<int> before = Devices(*c);
  c->view.answers.assign(op.answers.begin(), op.answers.end());
  // When the cancel comes: the frame the gateway has (or is to have) at that moment.
  std::size_t cancelAtFrame = 0;
  switch (moment) {
    case Moment::AtTheStart:
      cancelAtFrame = 0;
      break;
    case Moment::WhileAnAnswerIsAwaited:
    case Moment::BetweenTwoExchanges:
      cancelAtFrame = total / 2;
      break;
    case Moment::AtTheLastFrame:
      cancelAtFrame = total - 1;
      break;
  }
  bool cancelled = false;
  bool armed = false;

  std::size_t framesAtCancel = 0;
  std::size_t linesAtCancel = 0;
  uint64_t exchangesSeen = 0;
  const auto cancel = [&] {
    cancelled = true;
    framesAtCancel = frames.frames.size();
    linesAtCancel = c->view.lines.size();
    c->click(ctl::CancelOperation);
  };
  // The gateway carries out the frame: its answer is on its way.
  frames.onFrame = [&](const WindowFrame&) {
    if (!cancelled && frames.frames.size() == cancelAtFrame + 1) armed = true;
  };
  c->view.onProcessEvents = [&] {
    if (cancelled || !c->view.cancelVisible) return;
    const uint64_t exchanges = c->session.transaction().Exchanges();
    switch (moment) {
      case Moment::AtTheStart:
        // The first moment a user has: the operation's first frame is on its way.
        cancel();
        break;
      case Moment::WhileAnAnswerIsAwaited:
      case Moment::AtTheLastFrame:
        if (armed) cancel();
        break;
      case Moment::BetweenTwoExchanges:
        // An answer was just taken and the next frame is on its way.
        if (armed && exchanges != exchangesSeen && frames.frames.size() == cancelAtFrame + 1)
          cancel();
        break;
    }
    exchangesSeen = exchanges;
  };
  op.start(*c);
  ASSERT_TRUE(cancelled) << "the moment never came";

  const std::vector<std::string> after(
      c->view.lines.begin() + static_cast<std::ptrdiff_t>(linesAtCancel), c->view.lines.end());
  const std::size_t framesAfter = frames.frames.size() - framesAtCancel;
  std::ostringstream lines;
  for (const std::string& l : after) lines << (lines.tellp() > 0 ? " | " : "") << l;
  std::cout << "CANCEL " << op.name << " " << MomentName(moment) << ": frames after " << framesAfter
            << " of " << total << ", online " << c->session.state.FlagOnline << ", devices "
            << Joined(before) << " -> " << Joined(Devices(*c)) << ", lines: " << lines.str()
            << "\n";

  // "Cancelled" once, nothing lost, online with its LED.
  EXPECT_EQ(std::count(after.begin(), after.end(), std::string(tool::core::text::kCancelled)), 1);
  EXPECT_EQ(std::count(c->view.lines.begin(), c->view.lines.end(),
                       std::string(tool::core::text::kCancelled)),
            1);
  EXPECT_EQ(std::count(after.begin(), after.end(), std::string(tool::core::text::kGatewayLost)), 0);
  EXPECT_TRUE(c->session.state.FlagOnline);
  EXPECT_EQ(c->form.c(ctl::ConnectionLed).color, tool::core::kLime);
  EXPECT_FALSE(c->session.GatewayLost());
  // The exchange in flight ends; nothing more goes on the line.
  EXPECT_LE(framesAfter, 1u);
  // The operation ended at its first refused frame (one refusal line at most; its loops stop at
  // their next test and the frames of a search step between go nowhere): the window is free
  // again.
  EXPECT_FALSE(c->session.runner().busy());
  EXPECT_FALSE(c->view.cancelVisible);
  EXPECT_LE(std::count(after.begin(), after.end(), std::string(kRefused)), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CancelTable,
    ::testing::Combine(::testing::ValuesIn(Operations()),
                       ::testing::Values(Moment::AtTheStart, Moment::WhileAnAnswerIsAwaited,
                                         Moment::BetweenTwoExchanges, Moment::AtTheLastFrame)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + MomentName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace chain
