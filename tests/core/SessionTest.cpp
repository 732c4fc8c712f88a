// The session's shared operations, the control events and the long-operation frame on the runner.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "core/CoreFixture.h"
#include "fakes/ControlNames.h"
#include "fakes/ProjectBytes.h"
#include "tool/core/Controls.h"
#include "tool/core/DeviceSelection.h"
#include "tool/core/LongOperation.h"
#include "tool/link/DaliCommands.h"

namespace coretest {
namespace {

using tool::core::ControlEvent;
using tool::core::ControlEvents;
using tool::core::FrameReply;
using tool::core::LongOperation;
using tool::core::OperationEnd;
using tool::core::RunLongOperation;
using tool::core::Task;

tool::GatewayFrame Query(tool::core::Session& s, uint8_t address) {
  return s.Frame(tool::cmd::QueryDeviceType(address));
}

// Every identity has its row and every row its identity, a parent before its children; the
// object name the window and the automation driver use is the form name the identity spells.
TEST(ControlTable, OneRowPerControlEachParentFirst) {
  std::set<Control> seen;
  for (const auto& row : tool::core::ControlTable()) {
    SCOPED_TRACE(row.name());
    EXPECT_TRUE(seen.insert(row.control).second) << "twice";
    EXPECT_EQ(&tool::core::Row(row.control), &row);
    EXPECT_EQ(tool::core::ControlNamed(row.name()), row.control);
    if (row.kind == tool::core::ControlKind::Window) {
      EXPECT_FALSE(row.parent.has_value());
    } else {
      ASSERT_TRUE(row.parent.has_value());
      EXPECT_TRUE(seen.count(*row.parent)) << "before its parent " << *row.parent;
    }
  }
  EXPECT_EQ(seen.size(), tool::core::kControlCount);
  EXPECT_EQ(tool::core::ControlNamed("Buton16"), std::nullopt);
  // A role is the control it names; the numbered families count from their first member.
  EXPECT_EQ(ctl::RecallScenesOfDevice, ctl::RecallScenesOfDevice);
  EXPECT_EQ(ctl::RecallScenesOfDevice.name(), "Button27");
  EXPECT_EQ(ctl::MemberOfGroup(5), ctl::CheckBox7);
  EXPECT_EQ(ctl::SceneLevelEdit(4), ctl::Edit7);
  EXPECT_EQ(ctl::SceneLabel(10).name(), "LabelScene10");
  EXPECT_EQ(ctl::StatusCaption(2), ctl::Label5);
  EXPECT_EQ(ctl::StatusValue(5), ctl::Label16);
  EXPECT_EQ(ctl::ComboPar(4), ctl::SwitchOffTimeList);
  EXPECT_THROW(ctl::MemberOfGroup(16), std::out_of_range);
  EXPECT_THROW(ctl::ComboPar(0), std::out_of_range);
}

// A control outside the table does not compile (forbidden_forms); those of the
// table start as designed.
TEST(StrictForm, ControlsStartAsTheTableDesignsThem) {
  fakes::FakeForm form;
  EXPECT_EQ(form.c(ctl::Connect).caption, "Connect");
  EXPECT_EQ(form.text(ctl::FrameHeader), "255");
  EXPECT_FALSE(form.visible(ctl::CancelOperation));
  EXPECT_EQ(form.c(ctl::AddNodeType).items, (std::vector<std::string>{"Balast", "Emergency"}));
}

TEST(StrictForm, SliderGridAndCaptionBehaveAsTheWindowsControls) {
  // The same cases as the Qt window's (WindowTest): the core may rely on them in tests.
  fakes::FakeForm f;
  ControlEvents events;
  f.events = &events;
  std::vector<int> changes;
  events.onChange(ctl::ParameterSlider,
                  [&] { changes.push_back(f.position(ctl::ParameterSlider)); });
  f.setRange(ctl::ParameterSlider, 0, 15);
  f.setPosition(ctl::ParameterSlider, 200);
  f.setPosition(ctl::ParameterSlider, 15);
  f.setPosition(ctl::ParameterSlider, 7);
  EXPECT_EQ(changes, (std::vector<int>{15, 7}));
  f.setRange(ctl::ParameterSlider, 0, 5);
  EXPECT_EQ(f.position(ctl::ParameterSlider), 5);
  f.setCell(ctl::ParameterGrid, 1, 3, "254");
  EXPECT_EQ(f.cell(ctl::ParameterGrid, 1, 3), "254");
  EXPECT_EQ(f.cell(ctl::ParameterGrid, 1, 4), "");
  f.setCellColor(ctl::GroupMatrix, 2, 5, tool::core::kLime);
  EXPECT_EQ((f.c(ctl::GroupMatrix).cellColors[{2, 5}]), tool::core::kLime);
  f.setCaption(ctl::Blink, "Blink Off");
  EXPECT_EQ(f.caption(ctl::Blink), "Blink Off");
  EXPECT_EQ(f.caption(ctl::ParameterValueBox), "");
}

TEST(Events, WiringTheSameEventTwiceIsRefused) {
  ControlEvents events;
  int clicks = 0;
  events.onClick(ctl::SendParameter, [&] { ++clicks; });
  EXPECT_THROW(events.onClick(ctl::SendParameter, [] {}), std::logic_error);
  // Another event of the same control is a different wire.
  events.onChange(ctl::ParameterSlider, [] {});
  events.on(ctl::SendParameter, ControlEvent::DblClick, [](int, int) {});
  EXPECT_TRUE(events.click(ctl::SendParameter));
  EXPECT_FALSE(events.click(ctl::CloseDeviceParameters));  // unwired: nothing happens
  EXPECT_EQ(clicks, 1);
  int column = -1, row = -1;
  events.onCellClick(ctl::GroupMatrix, [&](int c, int r) {
    column = c;
    row = r;
  });
  events.raise(ctl::GroupMatrix, ControlEvent::CellClick, 3, 7);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(row, 7);
}

TEST_F(CoreSession, AskConnectFirstRefusesOfflineOnly) {
  EXPECT_FALSE(session.AskConnectFirst());
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(view.questions[0].text, "Please connect first to bus");
  EXPECT_EQ(view.questions[0].buttons, tool::BoxButtons::Ok);
  session.state.FlagOnline = true;
  EXPECT_TRUE(session.AskConnectFirst());
  EXPECT_EQ(view.questions.size(), 1u);
}

TEST_F(CoreSession, TheHeaderValueIsReadFromEdit2BeforeEachFrame) {
  EXPECT_EQ(Query(session, 5).D, 255);
  form.setText(ctl::FrameHeader, "258");
  tool::GatewayFrame f = Query(session, 5);
  EXPECT_EQ(f.D, 258);
  EXPECT_EQ(f.C, 170);
  EXPECT_EQ(f.D1, 11);
  EXPECT_EQ(f.D2, 153);
  // A text that is no integer leaves the designed header value.
  for (const char* text : {"", "x", "25x"}) {
    form.setText(ctl::FrameHeader, text);
    EXPECT_EQ(Query(session, 5).D, 255) << text;
  }
}

// A body that sends one query to short address 7 and checks the frame around it.
Task<void> OneQuery(tool::core::Session& s, fakes::FakeForm& form, fakes::ScriptedView& view,
                    std::vector<std::string>& order) {
  EXPECT_EQ(s.FlagCancel(), 0);
  EXPECT_TRUE(view.cancelVisible);
  EXPECT_EQ(form.enableCalls.front(), "Panel1-");
  order.push_back("body");
  const FrameReply r = co_await s.Send(Query(s, 7), true);
  EXPECT_TRUE(r.answered());
  EXPECT_EQ(r.frame.D2, 7);
}

// Queries short addresses from 0 up until the operation is to stop; counts what went out.
Task<void> QueryUntilStopped(tool::core::Session& s, int& sent) {
  for (uint8_t a = 0; a < 64 && !s.StopRequested(); ++a) {
    co_await s.Send(Query(s, a), true);
    ++sent;
  }
}

// An operation in the frame, as a click starts it.
Task<void> Framed(tool::core::Session& s, std::string_view completed, Task<void> body) {
  co_await RunLongOperation(s, LongOperation{.completedText = completed}, std::move(body));
}

Task<void> QueryTen(tool::core::Session& s, fakes::ScriptedView& view) {
  for (uint8_t a = 0; a < 10; ++a) {
    co_await s.Send(Query(s, a), true);
    EXPECT_TRUE(view.progressVisible) << static_cast<int>(a);
  }
}

TEST_F(CoreSession, LongOperationFrameInItsOrder) {
  form.enableCalls.clear();
  std::vector<std::string> order;
  view.calls.clear();
  session.FlagCancel() = 1;  // left over: the frame clears it
  const OperationEnd end =
      loop.run(RunLongOperation(session,
                                LongOperation{.completedText = "Detection process is complete",
                                              .closing = [&] { order.push_back("closing"); }},
                                OneQuery(session, form, view, order)));
  EXPECT_EQ(end, OperationEnd::Completed);
  EXPECT_EQ(order, (std::vector<std::string>{"body", "closing"}));
  EXPECT_EQ(view.calls, (std::vector<std::string>{"showCancel", "hideCancel", "log"}));
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Detection process is complete"}));
  EXPECT_EQ(form.enableCalls.back(), "GroupBox5+");
  EXPECT_FALSE(session.runner().busy());
}

TEST_F(CoreSession, CancelWhileAnExchangeIsAnsweredEndsWithCancelledOnce) {
  // The user clicks "Cancel Operation" while the third exchange waits for its answer: that
  // exchange ends, no fourth goes out, and "Cancelled" is the one line.
  bool clicked = false;
  view.onProcessEvents = [&] {
    if (frames == 3 && !clicked) clicked = session.events().click(ctl::CancelOperation);
  };
  int sent = 0;
  const OperationEnd end = loop.run(
      RunLongOperation(session, LongOperation{.completedText = "Search process is complete"},
                       QueryUntilStopped(session, sent)));
  EXPECT_EQ(end, OperationEnd::Cancelled);
  EXPECT_EQ(sent, 3);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Cancelled"}));
  EXPECT_FALSE(view.cancelVisible);
}

TEST_F(CoreSession, ASecondSequenceIsRefusedWhileOneHoldsTheLine) {
  int sent = 0;
  ASSERT_TRUE(
      session.runner().Start(Framed(session, "done", QueryUntilStopped(session, sent)), "first"));
  EXPECT_TRUE(session.runner().busy());
  int other = 0;
  EXPECT_FALSE(session.runner().Start(QueryUntilStopped(session, other), "second"));
  EXPECT_TRUE(loop.settle());
  EXPECT_EQ(sent, 64);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(view.lines, (std::vector<std::string>{"done"}));
  // Once it has ended, the next one runs.
  EXPECT_EQ(loop.run(RunLongOperation(session, LongOperation{}, QueryUntilStopped(session, other))),
            OperationEnd::Completed);
  EXPECT_EQ(other, 64);
}

TEST_F(CoreSession, TheSelectedDeviceIsAUsedDeviceSlotWithARealShortAddress) {
  using tool::model::Slot;
  auto& m = session.model();
  m.ResetTable();
  fakes::EditRecord(m, Slot::at<3>(), [&](auto& r) { r.Address = 3; });
  fakes::EditRecord(m, Slot::at<4>(),
                    [&](auto& r) { r.Address = 70; });  // not a short address: never on the line
  fakes::EditRecord(m, *Slot::group(2), [&](auto& r) { r.Address = 2; });
  struct Case {
    Slot selected;
    bool device;
  };
  for (const Case c : {Case{Slot::at<3>(), true}, Case{Slot::at<4>(), false},
                       Case{Slot::at<5>(), false}, Case{*Slot::group(2), false}}) {
    m.SelectedSlot = c.selected;
    const std::optional<Slot> d = tool::core::SelectedDevice(session);
    EXPECT_EQ(d.has_value(), c.device) << c.selected.index();
    if (d) {
      EXPECT_EQ(*d, c.selected);
    }
  }
  tool::core::LogNode(session, Slot::at<3>(), " - Sending groups");
  EXPECT_EQ(view.lines.back(), "Node 3 - Sending groups");
}

TEST_F(CoreSession, ACancelBlocksExchangesAndLapsesOnTheFourthTimer5Tick) {
  // Timer5 runs every 2000 ms from creation; a cancel set at 100 ms is found by the ticks at 2,
  // 4, 6 s and cleared by the one at 8 s.
  elapse(100);
  session.events().click(ctl::CancelOperation);
  EXPECT_EQ(session.FlagCancel(), 1);
  elapse(7899);
  EXPECT_EQ(loop.run(session.Send(Query(session, 5), true)).end, FrameReply::End::Cancelled);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(view.lines.back(), "Communication operations cancelled. Please wait");
  elapse(1);
  EXPECT_EQ(session.FlagCancel(), 0);
  EXPECT_TRUE(loop.run(session.Send(Query(session, 5), true)).answered());
  EXPECT_EQ(frames, 1);
}

TEST_F(CoreSession, TimersTickDuringTheExchangesOfALongOperation) {
  // Ten exchanges of 170 ms: the progress bar's Timer4 (500 ms) keeps the bar shown while the
  // exchanges go on, and hides it 0.5 to 1 s after the last one.
  loop.run(RunLongOperation(session, LongOperation{}, QueryTen(session, view)));
  const int64_t last = clock.nowMs();
  elapse(499);
  EXPECT_TRUE(view.progressVisible);
  elapse(501);
  EXPECT_FALSE(view.progressVisible);
  EXPECT_LE(clock.nowMs() - last, 1000);
}

}  // namespace
}  // namespace coretest
