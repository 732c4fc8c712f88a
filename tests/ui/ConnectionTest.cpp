// Connect, disconnect, reconnect, the KNX LED, O.K., Cancel and close of the main window.
#include <gtest/gtest.h>

#include "fakes/ProjectBytes.h"
#include "tool/core/Texts.h"
#include "ui/UiCoreFixture.h"

namespace uitest {
namespace {

using piping::PipeMessageType;
using tool::core::kLime;
using tool::core::kRed;
using tool::core::kSilver;

// One outcome of a connect attempt, with the log lines, captions and messages it must lead to. An
// empty result means that the plugin does not answer at all, which differs from answering with an
// error code.
struct ConnectCase {
  const char* name;
  std::optional<uint8_t> result;
  std::vector<std::string> lines;
  bool online;
  const char* plugCaption;  // "" = left as it was
  bool disconnectSent;
};
// GoogleTest finds this overload through the namespace of the type and prints the case name in
// failure messages; without it the struct would be shown as raw bytes.
void PrintTo(const ConnectCase& c, std::ostream* os) {
  *os << c.name;
}

class ConnectOutcome : public UiCore, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectOutcome, LogsCaptionsLedAndDisconnect) {
  const ConnectCase& c = GetParam();
  form.c(ctl::Connect).caption = "Connect";
  form.c(ctl::ModeLabel).caption = "Mode : Offline";
  plugin.connectResult = c.result;

  logic.connection.daliPlugClick();
  EXPECT_EQ(session.timers().interval(3), 100);  // the connect runs 100 ms later, on Timer3
  EXPECT_TRUE(sent().empty());
  elapse(99);
  EXPECT_TRUE(sent().empty());
  elapse(1);
  EXPECT_EQ(session.timers().interval(3), 0);  // one shot

  EXPECT_EQ(view.lines, c.lines);
  EXPECT_EQ(state.FlagOnline, c.online);
  EXPECT_EQ(form.c(ctl::Connect).caption, c.plugCaption);
  EXPECT_TRUE(form.windowEnabled);
  EXPECT_EQ(sentCount(PipeMessageType::DisconnectDevice), c.disconnectSent ? 1 : 0);
  EXPECT_EQ(sentCount(PipeMessageType::ConnectDevice), 1);
  if (c.online) {
    EXPECT_EQ(form.c(ctl::ModeLabel).caption, "Mode: Online");
    EXPECT_EQ(form.c(ctl::ConnectionLed).color, kLime);
    for (const Control b : {ctl::Detect, ctl::NewInitialization, ctl::SystemExtension})
      EXPECT_TRUE(form.visible(b)) << b;
    EXPECT_FALSE(form.visible(ctl::OnlineModeNotice));
  } else {
    EXPECT_EQ(form.c(ctl::ModeLabel).caption, "Mode : Offline");
    EXPECT_FALSE(form.c(ctl::ConnectionLed).color.has_value());
    for (const Control b : {ctl::Detect, ctl::NewInitialization, ctl::SystemExtension})
      EXPECT_FALSE(form.c(b).visible.value_or(false)) << b;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Results, ConnectOutcome,
    ::testing::Values(
        ConnectCase{"Connected", 0, {"Conecting...", "Conected"}, true, "Disconnect", false},
        ConnectCase{"NoAddress",
                    2,
                    {"Conecting...", "Connect fail",
                     "The device has no physical address, or the device does not respond",
                     std::string(tool::core::text::kConnectNoAddressHelp)},
                    false,
                    "Connect",
                    false},
        ConnectCase{"Failed",
                    1,
                    {"Conecting...", "Fail", "Connect error",
                     std::string(tool::core::text::kConnectFailedHelp)},
                    false,
                    "Connect",
                    true},
        ConnectCase{"NoAnswer",
                    std::nullopt,
                    {"Conecting...", "Fail", "Connect error",
                     std::string(tool::core::text::kConnectNoPluginHelp)},
                    false,
                    "Connect",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// A gateway that is gone holds the plugin inside the connect for the bus's time-outs. "Cancel
// Operation" is shown meanwhile and is the only control that acts; a click on it ends the wait
// within the cancel's grace, offline, with the plugin told to close what it may still open. The
// late answer goes nowhere, and the next connect goes through.
struct ConnectCancelCase {
  const char* name;
  uint8_t lateResult;  // what the plugin answers once it is free again
};

class ConnectCancel : public UiCore, public ::testing::WithParamInterface<ConnectCancelCase> {};

TEST_P(ConnectCancel, EndsOfflineAtOnceAndTheNextConnectGoesThrough) {
  plugin.connectHoldMs = 12000;
  plugin.connectResult = GetParam().lateResult;
  int64_t cancelledAt = -1;
  loop.onEvents = [&] {
    if (cancelledAt < 0 && view.cancelVisible && session.runner().busy()) {
      EXPECT_FALSE(form.windowEnabled);
      EXPECT_TRUE(form.acts(ctl::ButtonCancelOperation));
      EXPECT_FALSE(form.acts(ctl::DALI_Plug));
      cancelledAt = clock.nowMs();
      session.events().click(ctl::ButtonCancelOperation);
    }
  };
  logic.connection.daliPlugClick();
  elapse(100);
  loop.onEvents = nullptr;

  ASSERT_GE(cancelledAt, 0) << "Cancel Operation was not offered";
  EXPECT_LE(clock.nowMs() - cancelledAt, tool::core::SequenceRunner::kCancelGraceMs + 20);
  EXPECT_EQ(view.lines, (std::vector<std::string>{
                            "Conecting...", std::string(tool::core::text::kConnectCancelled)}));
  EXPECT_FALSE(state.FlagOnline);
  EXPECT_FALSE(view.cancelVisible);
  EXPECT_TRUE(form.windowEnabled);
  EXPECT_EQ(form.c(ctl::DALI_Plug).caption, "Connect");
  EXPECT_EQ(sent(), (std::vector<uint8_t>{2, 3}));  // the connect, then the disconnect
  EXPECT_EQ(session.FlagCancel(), 0);               // frames are not refused afterwards

  // The plugin comes back from the bus's time-out; its late answer changes nothing.
  elapse(12000);
  EXPECT_FALSE(state.FlagOnline);
  plugin.connectHoldMs = 0;
  plugin.connectResult = 0;
  view.lines.clear();
  connectWith(0);
  EXPECT_TRUE(state.FlagOnline);
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Conecting...", "Conected"}));
}

INSTANTIATE_TEST_SUITE_P(Late, ConnectCancel,
                         ::testing::Values(ConnectCancelCase{"Connected", 0},
                                           ConnectCancelCase{"Failed", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiCore, ShortAnswerCountsAsError) {
  // An answer too short to reach byte 4 leaves the preset 0xFF there.
  plugin.connectResult.reset();
  // This pump answers a message whose first byte is 2 with three bytes, indexes 0 to 2, so index 4
  // stays unwritten on the client's side. It also moves the fake clock on by 10 ms per call, so
  // that time passes while the client waits.
  pair.setPump([this] {
    clock.advance(10);
    uint8_t buf[64];
    if (pair.server().tryRead(buf, sizeof buf) > 0 && buf[0] == 2) {
      const uint8_t shortAnswer[3] = {1, 0, 0};
      pair.server().write(shortAnswer, sizeof shortAnswer);
    }
  });
  logic.connection.daliPlugClick();
  runTimer3();
  EXPECT_FALSE(state.FlagOnline);
  EXPECT_TRUE(view.logged("Connect error"));
}

TEST_F(UiCore, DisconnectShowsModeWithoutBlankBeforeColon) {
  connectWith(0);
  pair.clearLogs();
  view.lines.clear();
  logic.connection.daliPlugClick();
  EXPECT_FALSE(state.FlagOnline);
  EXPECT_EQ(view.lines, std::vector<std::string>{"Disconnected"});
  EXPECT_EQ(form.c(ctl::ModeLabel).caption, "Mode: Offline");
  EXPECT_EQ(form.c(ctl::Connect).caption, "Connect");
  EXPECT_EQ(form.c(ctl::ConnectionLed).color, kRed);
  EXPECT_EQ(sent(), std::vector<uint8_t>{3});
  for (const Control b : {ctl::DeviceParametersPanel, ctl::EmergencyPanel, ctl::Detect,
                          ctl::NewInitialization, ctl::SystemExtension})
    EXPECT_FALSE(form.visible(b)) << b;
}

TEST_F(UiCore, ReconnectOnlineDisconnectsAndConnectsThroughTimer3) {
  connectWith(0);
  view.lines.clear();
  // Timer3's connect comes inside the first 100 ms wait.
  EXPECT_TRUE(loop.run(session.Reconnect()));
  EXPECT_TRUE(state.FlagOnline);
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Re-Conecting...", "Disconnected", "Conecting...",
                                                  "Conected", "Waiting for ETS"}));
}

TEST_F(UiCore, ReconnectGivesUpAfterTenWaits) {
  connectWith(0);
  view.lines.clear();
  plugin.connectResult = 1;
  const int64_t before = clock.nowMs();
  EXPECT_FALSE(loop.run(session.Reconnect()));
  EXPECT_FALSE(state.FlagOnline);
  int waits = 0;
  for (const auto& l : view.lines) waits += l == "Waiting for ETS";
  EXPECT_EQ(waits, 10);
  EXPECT_GE(clock.nowMs() - before, 1000);
}

TEST_F(UiCore, ReconnectOfflineOnlyLogs) {
  EXPECT_FALSE(loop.run(session.Reconnect()));
  EXPECT_EQ(view.lines, std::vector<std::string>{"Re-Conecting..."});
  EXPECT_TRUE(sent().empty());
}

TEST_F(UiCore, KnxLedOfflineAsksToConnectAndSendsNothing) {
  view.answers = {BoxAnswer::Ok};
  logic.connection.onKnxClick();
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(view.questions[0].text, "Please connect first to bus");
  EXPECT_EQ(view.questions[0].buttons, BoxButtons::Ok);
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(form.c(ctl::KnxLed).color.has_value());
}

TEST_F(UiCore, KnxLedOnlineSendsTheLedByte) {
  connectWith(0);
  pair.clearLogs();
  logic.connection.onKnxClick();
  settle();
  ASSERT_EQ(pair.clientWrites().size(), 1u);
  EXPECT_EQ(pair.clientWrites()[0].size(), 30u);
  EXPECT_EQ(pair.clientWrites()[0][0], 36);
  EXPECT_EQ(pair.clientWrites()[0][6], 159);
  EXPECT_EQ(form.c(ctl::KnxLed).color, kLime);
  logic.connection.offKnxClick();
  settle();
  EXPECT_EQ(pair.clientWrites()[1][6], 30);
  EXPECT_EQ(form.c(ctl::KnxLed).color, kSilver);
  EXPECT_TRUE(view.questions.empty());
}

// The shape shows what the device took: a write the plugin answers as not delivered leaves it as
// it was and says so; a plugin that gives no answer (it cannot tell) gets the shape at once, as
// the tool always did.
TEST_F(UiCore, KnxLedShowsWhatTheDeviceAcknowledged) {
  struct Case {
    const char* name;
    std::optional<uint8_t> result;
    bool on;
    std::optional<uint32_t> before;
    std::optional<uint32_t> after;
    std::vector<std::string> logged;
  };
  const std::string onFailed = "KNX Led On not acknowledged";
  const std::string offFailed = "KNX Led Off not acknowledged";
  const Case cases[] = {
      {"On taken", 0, true, kSilver, kLime, {}},
      {"Off taken", 0, false, kLime, kSilver, {}},
      {"On not delivered", 1, true, kSilver, kSilver, {onFailed}},
      {"Off not delivered", 1, false, kLime, kLime, {offFailed}},
      {"On not delivered, nothing shown before", 1, true, std::nullopt, std::nullopt, {onFailed}},
      {"On, no answer", std::nullopt, true, kSilver, kLime, {}},
      {"Off, no answer", std::nullopt, false, kLime, kSilver, {}},
  };
  connectWith(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.c(ctl::KnxLed).color = c.before;
    plugin.progLedResult = c.result;
    view.lines.clear();
    pair.clearLogs();
    if (c.on) {
      logic.connection.onKnxClick();
    } else {
      logic.connection.offKnxClick();
    }
    // While the answer is awaited the window is busy: nothing else goes on the line.
    EXPECT_TRUE(form.busy);
    settle();
    ASSERT_EQ(pair.clientWrites().size(), 1u);
    EXPECT_EQ(pair.clientWrites()[0][6], c.on ? 0x9F : 0x1E);
    EXPECT_EQ(form.c(ctl::KnxLed).color, c.after);
    EXPECT_EQ(view.lines, c.logged);
    EXPECT_TRUE(form.windowEnabled);
    EXPECT_TRUE(view.questions.empty());
  }
}

TEST_F(UiCore, CancelWithoutChangesClosesAtOnceAndSendsFinish) {
  logic.close.button36Click();
  EXPECT_TRUE(view.questions.empty());
  EXPECT_TRUE(closed);
  EXPECT_EQ(sent(), std::vector<uint8_t>{8});
}

TEST_F(UiCore, CancelWithChangesAsksAndStaysOnNo) {
  state.model.MarkModified();
  view.answers = {BoxAnswer::No};
  logic.close.button36Click();
  EXPECT_EQ(questionTexts(), std::vector<std::string>{"Exit without save changes?"});
  EXPECT_EQ(form.closeRequests, 0);
  // Yes leaves without saving: no block, no second question.
  view.answers = {BoxAnswer::Yes};
  logic.close.button36Click();
  EXPECT_TRUE(closed);
  EXPECT_EQ(view.questions.size(), 2u);
  EXPECT_EQ(sent(), std::vector<uint8_t>{8});
}

TEST_F(UiCore, CloseBoxAfterChangeAsksSaveChangesAndNoClosesWithoutSaving) {
  state.model.ReplaceScript(state.model.Script());
  view.answers = {BoxAnswer::No};
  EXPECT_TRUE(logic.close.formClose());
  EXPECT_EQ(questionTexts(), std::vector<std::string>{"Save changes?"});
  EXPECT_EQ(sent(), std::vector<uint8_t>{8});
  EXPECT_TRUE(logic.close.finished());
}

TEST_F(UiCore, CloseBoxYesSavesThenFinishes) {
  state.model.MarkModified();
  view.answers = {BoxAnswer::Yes};
  // The window stays while the blocks go out, then sends Finish and closes.
  EXPECT_FALSE(logic.close.formClose());
  EXPECT_FALSE(logic.close.finished());
  settle();
  EXPECT_TRUE(closed);
  EXPECT_EQ(sentCount(PipeMessageType::BlockWrite), 8);
  EXPECT_EQ(sent().back(), 8);
  EXPECT_FALSE(state.model.FlagModificado());
  EXPECT_TRUE(view.logged("Saving data..."));
}

TEST_F(UiCore, OkSavesWhatChangedAndCloses) {
  state.model.ReplaceScript(state.model.Script());
  logic.close.button35Click();
  settle();
  EXPECT_EQ(view.lines, std::vector<std::string>{"Saving script..."});
  EXPECT_TRUE(closed);
  // Eight script blocks, then Finish from the close.
  EXPECT_EQ(sentCount(PipeMessageType::BlockWrite), 8);
  EXPECT_EQ(sent().back(), 8);
  plugin.drain();
  EXPECT_TRUE(plugin.blocks.count(484));
  EXPECT_FALSE(plugin.blocks.count(482));
}

TEST_F(UiCore, FailedBlockWriteWarnsAndKeepsTheWindowOpen) {
  state.model.MarkModified();
  pair.failClientWrites(true);
  view.answers = {BoxAnswer::Ok};
  logic.close.button35Click();
  settle();
  EXPECT_EQ(form.closeRequests, 0);
  EXPECT_TRUE(state.model.FlagModificado());
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(view.questions[0].text, tool::core::text::kSaveFailed);
  // The close box then asks again, and a second failure keeps the window open too.
  view.answers = {BoxAnswer::Yes, BoxAnswer::Ok};
  EXPECT_FALSE(logic.close.formClose());
  settle();
  EXPECT_FALSE(logic.close.finished());
  EXPECT_EQ(form.closeRequests, 0);
  // Once the channel takes the blocks, the save goes through and the window closes.
  pair.failClientWrites(false);
  view.answers = {BoxAnswer::Yes};
  EXPECT_FALSE(logic.close.formClose());
  settle();
  EXPECT_TRUE(closed);
  EXPECT_TRUE(logic.close.finished());
  EXPECT_FALSE(state.model.FlagModificado());
}

TEST_F(UiCore, DisableAllAndEnableAllKeepTheirOrder) {
  form.enableCalls.clear();
  session.DisableAll();
  const std::vector<std::string> expected{"Panel1-",
                                          "Emergencia-",
                                          "Dimmer-",
                                          "TreeView1-",
                                          "Button36-",
                                          "Button35-",
                                          "DALI_Plug-",
                                          "ButtonSendGroups-",
                                          "ButtonSendChanges-",
                                          "Button5-",
                                          "Button6-",
                                          "On_KNX-",
                                          "Off_KNX-",
                                          "ButtonRecallScenes-",
                                          "Button26-",
                                          "BotonRecallGruposTodos-",
                                          "BotonRecallScenesTodos-",
                                          "GroupBox5-"};
  EXPECT_EQ(form.enableCalls, expected);
  form.enableCalls.clear();
  form.c(ctl::RecallGroupsOfDevice).visible = false;
  session.EnableAll();
  std::vector<std::string> enabled;
  for (const std::string& d : expected) enabled.push_back(d.substr(0, d.size() - 1) + "+");
  EXPECT_EQ(form.enableCalls, enabled);
  for (const Control b :
       {ctl::RecallGroupsOfDevice, ctl::SendGroupsOfDevice, ctl::RecallScenesOfDevice,
        ctl::SendScenesOfDevice, ctl::SendChangesOfDevice})
    EXPECT_TRUE(form.visible(b)) << b;
}

TEST_F(UiCoreBeforeLoad, TheProjectLoadsOnceASecondAfterTheFirstActivation) {
  // The line is the load's from the activation on: nothing edits the table before it.
  EXPECT_TRUE(session.runner().busy());
  EXPECT_TRUE(form.busy);
  EXPECT_FALSE(form.acts(ctl::AddNode));
  EXPECT_FALSE(form.acts(ctl::Connect));
  EXPECT_TRUE(form.acts(ctl::ClearLog));
  // A stored image with device 5 and FeedbackCyclic "No".
  tool::model::ProjectModel stored;
  stored.ResetTable();
  fakes::EditProject(stored, [](auto& p) {
    p.image.Nodes[*Slot::device(5)].Address = 5;
    p.image.FeedbackCyclic() = 1;
  });
  std::string text;
  for (uint8_t b : stored.Image().bytes()) {
    char two[3];
    std::snprintf(two, sizeof two, "%2x", b);
    text += two;
  }
  text.resize(16384, '\0');
  for (std::size_t b = 0; b < 8; ++b) {
    const std::string block = text.substr(b * 2048, 2048);
    plugin.blocks[tool::model::kProjectBlockIds[b]].assign(block.begin(), block.end());
  }
  loop.runUntil([] { return false; }, 999);
  EXPECT_FALSE(state.FlagLoaded);
  EXPECT_EQ(sentCount(PipeMessageType::BlockRead), 0);
  elapse(1);
  EXPECT_TRUE(state.FlagLoaded);
  EXPECT_FALSE(form.busy);
  EXPECT_TRUE(form.acts(ctl::AddNode));
  EXPECT_EQ(form.tree.lights, std::vector<std::string>{"DALI Balast (A5)"});
  EXPECT_EQ(form.c(ctl::FeedbackCyclicList).index, 1);
  EXPECT_EQ(sentCount(PipeMessageType::BlockRead), 8);
  elapse(5000);
  EXPECT_EQ(sentCount(PipeMessageType::BlockRead), 8);
  EXPECT_FALSE(state.model.FlagModificado());
}

TEST_F(UiCore, HiddenTestControls) {
  logic.hidden.button3Click();
  EXPECT_EQ(form.tree.lights.size(), 64u);
  EXPECT_EQ(form.tree.groups.size(), 16u);
  EXPECT_EQ(form.tree.lights[0], "DALI Emergency Balast (A0)");
  EXPECT_TRUE(state.model.FlagModificado());
  EXPECT_TRUE(state.model.FlagFullRebuild());
  logic.hidden.button17Click();
  EXPECT_TRUE(form.tree.lights.empty());
  EXPECT_TRUE(state.model.FlagModificadoScript());
  EXPECT_EQ(state.model.Script()[0], 0xFF);
  logic.hidden.button1Click();
  EXPECT_EQ(state.model.Script()[3], 0x44);
  EXPECT_EQ(state.model.Script()[4000], 0x99);
  EXPECT_EQ(state.model.Script()[4001], 0xFF);
}

TEST_F(UiCore, Button19GoesOnlineWithoutAnyExchange) {
  // A connect already waiting on Timer3 is stopped, as the connect itself stops it.
  logic.connection.daliPlugClick();
  ASSERT_EQ(session.timers().interval(3), 100);
  logic.connection.button19Click();
  EXPECT_EQ(session.timers().interval(3), 0);
  EXPECT_TRUE(form.windowEnabled);
  EXPECT_TRUE(state.FlagOnline);
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Conecting...", "Conected"}));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(form.c(ctl::Connect).caption, "Disconnect");
}

TEST_F(UiCore, LaterActivationsLeaveTableAndListsAlone) {
  EXPECT_EQ(form.itemCount(ctl::PowerOnLevelList), 101);
  EXPECT_EQ(form.c(ctl::PowerOnLevelList).items[1], "1%");
  EXPECT_EQ(form.c(ctl::PowerOnLevelList).items[100], "100%");
  EXPECT_EQ(form.windowCaption, "Orvel. Sitra");
  addDevice(9);
  form.c(ctl::LocalizeOn).caption = "Maximum Level";
  logic.start.formActivate();
  logic.start.formActivate();
  EXPECT_EQ(form.c(ctl::LocalizeOn).caption, "On");
  EXPECT_EQ(rec(*Slot::device(9)).Address, 9);
  EXPECT_EQ(form.itemCount(ctl::PowerOnLevelList), 101);
  EXPECT_EQ(form.itemCount(ctl::SwitchOnTimeList), 16);
}

}  // namespace
}  // namespace uitest
