// The Qt main window, offscreen: its controls as built, and the automation driver acting on them
// against the fake plugin at the other end of an in-memory channel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <fstream>
#include <memory>

#include "fakes/ProjectBytes.h"
#include "tool/core/Controls.h"
#include "tool/core/Texts.h"
#include "tool/ui/TForm1.h"
#include "ui/WindowFixture.h"

namespace uitest {
namespace {

using tool::model::Slot;
using tool::ui::TForm1;

TEST_F(Window, EveryRowOfTheControlTableIsAWidgetOfItsKindUnderItsParent) {
  using tool::core::ControlKind;
  for (const tool::core::ControlRow& row : tool::core::ControlTable()) {
    SCOPED_TRACE(row.name());
    QWidget* widget = form->control(row.control);
    ASSERT_NE(widget, nullptr);
    if (row.kind == ControlKind::Window) continue;
    // The window's own controls lie on its surface.
    EXPECT_EQ(widget->parentWidget(),
              row.parent == ctl::MainWindow ? form->surface() : form->control(*row.parent));
    const char* qtClass = nullptr;
    switch (row.kind) {
      case ControlKind::Button:
        qtClass = "QPushButton";
        break;
      case ControlKind::CheckBox:
        qtClass = "QCheckBox";
        break;
      case ControlKind::Label:
        qtClass = "QLabel";
        break;
      case ControlKind::Edit:
        qtClass = "QLineEdit";
        break;
      case ControlKind::Memo:
        qtClass = "QPlainTextEdit";
        break;
      case ControlKind::ComboBox:
        qtClass = "QComboBox";
        break;
      case ControlKind::GroupBox:
        qtClass = "QGroupBox";
        break;
      case ControlKind::Panel:
      case ControlKind::Shape:
        qtClass = "QFrame";
        break;
      case ControlKind::Tree:
        qtClass = "QTreeWidget";
        break;
      case ControlKind::Grid:
        qtClass = "QTableWidget";
        break;
      case ControlKind::Slider:
        qtClass = "QSlider";
        break;
      case ControlKind::ProgressBar:
        qtClass = "QProgressBar";
        break;
      case ControlKind::Window:
        break;
    }
    EXPECT_TRUE(widget->inherits(qtClass)) << qtClass;
    // The designed geometry, unless the window's start placed the control elsewhere.
    if (row.control != ctl::TreePanel && row.control != ctl::DeviceParametersPanel &&
        row.control != ctl::EmergencyPanel) {
      EXPECT_EQ(widget->geometry(), QRect(row.geometry.left, row.geometry.top, row.geometry.width,
                                          row.geometry.height));
    }
  }
}

TEST_F(Window, SliderGridAndCaptionAsTheCoreSeesThem) {
  // The same behaviour the strict test form gives the core (SessionTest): a slider's position is
  // clamped to its range and raises Change once per change; grid cells keep text and fill.
  tool::core::Form& f = *form;
  // TrackBar1's Change is the parameter panel's: it shows the position in Label20, so the label
  // tells whether Change ran.
  f.setRange(ctl::ParameterSlider, 0, 15);
  f.setPosition(ctl::ParameterSlider, 200);
  EXPECT_EQ(f.position(ctl::ParameterSlider), 15);
  EXPECT_EQ(f.caption(ctl::ParameterValue), "15");
  f.setCaption(ctl::ParameterValue, "-");
  f.setPosition(ctl::ParameterSlider, 15);  // no change, no Change
  EXPECT_EQ(f.caption(ctl::ParameterValue), "-");
  f.setPosition(ctl::ParameterSlider, 7);
  EXPECT_EQ(f.caption(ctl::ParameterValue), "7");
  f.setRange(ctl::ParameterSlider, 0, 5);  // a position above the new maximum is clamped
  EXPECT_EQ(f.position(ctl::ParameterSlider), 5);
  f.setCell(ctl::ParameterGrid, 1, 3, "254");
  EXPECT_EQ(f.cell(ctl::ParameterGrid, 1, 3), "254");
  EXPECT_EQ(f.cell(ctl::ParameterGrid, 1, 4), "");
  f.setCellColor(ctl::GroupMatrix, 2, 5, tool::core::kLime);
  EXPECT_EQ(w<QTableWidget>(ctl::GroupMatrix)->item(5, 2)->background().color(),
            QColor::fromRgb(tool::core::kLime));
  f.setCaption(ctl::Blink, "Blink Off");
  EXPECT_EQ(f.caption(ctl::Blink), "Blink Off");
  EXPECT_EQ(f.caption(ctl::ParameterValueBox), "");
}

TEST_F(Window, BuildsEveryNamedControlWithItsCaption) {
  EXPECT_EQ(form->size(), QSize(648, 736));
  EXPECT_EQ(form->windowTitle(), "Orvel. Sitra");
  // Every caption as the control table gives it: buttons, check boxes, labels and box titles;
  // the activation captions Button5 "On" over its designed one.
  EXPECT_EQ(w<QAbstractButton>(ctl::LocalizeOn)->text(), "On");
  using tool::core::ControlKind;
  for (const tool::core::ControlRow& row : tool::core::ControlTable()) {
    SCOPED_TRACE(row.name());
    if (row.control == ctl::LocalizeOn) continue;
    QWidget* c = form->control(row.control);
    ASSERT_NE(c, nullptr);
    switch (row.kind) {
      case ControlKind::Button:
      case ControlKind::CheckBox:
        EXPECT_EQ(qobject_cast<QAbstractButton*>(c)->text().toStdString(), row.caption);
        break;
      case ControlKind::Label:
        EXPECT_EQ(qobject_cast<QLabel*>(c)->text().toStdString(), row.caption);
        break;
      case ControlKind::GroupBox:
        EXPECT_EQ(qobject_cast<QGroupBox*>(c)->title().toStdString(), row.caption);
        break;
      default:
        break;
    }
  }
  for (const Control name : {ctl::TreePanel,
                             ctl::Tree,
                             ctl::Log,
                             ctl::ItemPanel,
                             ctl::DeviceParametersPanel,
                             ctl::EmergencyPanel,
                             ctl::AllDevicesPanel,
                             ctl::AllGroupsPanel,
                             ctl::GroupMatrix,
                             ctl::ParameterGrid,
                             ctl::AddNodePanel,
                             ctl::AddGroupPanel,
                             ctl::AddNodeAddress,
                             ctl::AddNodeType,
                             ctl::AddGroupNumber,
                             ctl::KnxLed,
                             ctl::ConnectionLed,
                             ctl::Progress,
                             ctl::FrameHeader,
                             ctl::AddressEdit,
                             ctl::Edit3,
                             ctl::Edit18,
                             ctl::SendGroupsAndScenes,
                             ctl::LocalizeOff,
                             ctl::RecallGroupsAndScenes,
                             ctl::Blink,
                             ctl::RecallGroupsOfAll,
                             ctl::RecallScenesOfAll,
                             ctl::FeedbackCyclicList})
    EXPECT_NE(form->control(name), nullptr) << name;
  for (const Control hidden :
       {ctl::Detect, ctl::NewInitialization, ctl::SystemExtension, ctl::CancelOperation,
        ctl::FrameHeader, ctl::TestFillScript, ctl::TestLoadScript, ctl::TestFillTable,
        ctl::TestEmptyTable, ctl::TestSystemExtension, ctl::TestGoOnline, ctl::Progress,
        ctl::AddNodePanel, ctl::DeviceParametersPanel})
    EXPECT_TRUE(form->control(hidden)->isHidden()) << hidden;
  EXPECT_EQ(w<QLineEdit>(ctl::FrameHeader)->text(), "255");
  // Placed at creation (the channel is open) and at the first activation.
  EXPECT_EQ(w(ctl::DeviceParametersPanel)->pos(), QPoint(0, 32));
  EXPECT_EQ(w(ctl::TreePanel)->x(), 0);
  EXPECT_EQ(w(ctl::AddNodePanel)->pos(), QPoint(198, 240));
  EXPECT_EQ(w<QComboBox>(ctl::AddNodeType)->count(), 2);
}

TEST_F(Window, LaterActivationsLeaveTableAndListsAlone) {
  addDevice(12);
  w<QAbstractButton>(ctl::LocalizeOn)->setText("Maximum Level");
  for (int i = 0; i < 3; ++i) {
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(form, &activate);
  }
  EXPECT_EQ(w<QAbstractButton>(ctl::LocalizeOn)->text(), "On");
  EXPECT_EQ(w<QComboBox>(ctl::PowerOnLevelList)->count(), 101);
  EXPECT_EQ(w<QComboBox>(ctl::FeedbackCyclicList)->count(), 2);
  EXPECT_EQ(tool->session().state.model.record(*Slot::device(12)).Address, 12);
}

// Runs a whole connect and disconnect through the driver. The click only starts the connect;
// Timer3 carries it out once the fixture's time pump has moved the clock on, so the script has to
// wait for the log line before it dumps the connected state.
TEST_F(Window, DriverConnectsAndDisconnects) {
  plugin.connectResult = 0;
  auto out =
      run("dump LabelMode\n"
          "click DALI_Plug\n"
          "waitlog Conected 5000\n"
          "dump DALI_Plug\n"
          "dump LabelMode\n"
          "dump LedConnect\n"
          "dump Detect\n"
          "click DALI_Plug\n"
          "dump LabelMode\n");
  EXPECT_FALSE(failed);
  // The caption before the first connect has a space before the colon, the one after a disconnect
  // has none. As has() ignores order, that difference is what tells the first dump of LabelMode
  // from the last.
  EXPECT_TRUE(
      has(out, "DUMP LabelMode visible=1 enabled=1 caption=Mode : Offline text= top=8 left=128"));
  EXPECT_TRUE(has(out, "LOG Conecting..."));
  EXPECT_TRUE(has(out, "LOG Conected"));
  EXPECT_TRUE(has(out, "DUMP DALI_Plug visible=1 enabled=1 caption=Disconnect text= top=4 left=8"));
  EXPECT_TRUE(
      has(out, "DUMP LabelMode visible=1 enabled=1 caption=Mode: Online text= top=8 left=128"));
  EXPECT_TRUE(has(out, "DUMP LedConnect visible=1 enabled=1 caption= text=lime top=9 left=106"));
  EXPECT_TRUE(has(out, "DUMP Detect visible=1 enabled=1 caption=Detect text= top=4 left=228"));
  EXPECT_TRUE(has(out, "LOG Disconnected"));
  EXPECT_TRUE(
      has(out, "DUMP LabelMode visible=1 enabled=1 caption=Mode: Offline text= top=8 left=128"));
  // The full list is compared: 2 goes out for the connect, 3 for the disconnect, and the dumps in
  // between write nothing to the channel.
  EXPECT_EQ(sent(), (std::vector<uint8_t>{2, 3}));
}

TEST_F(Window, DriverConnectWithoutAnswerSendsTheDisconnect) {
  plugin.connectResult.reset();
  // The text waitlog looks for may contain spaces; the last word of the line is the time limit.
  auto out = run("click DALI_Plug\nwaitlog Connect error 5000\ndump DALI_Plug\n");
  EXPECT_FALSE(failed);
  EXPECT_TRUE(has(out, "LOG Fail"));
  EXPECT_TRUE(has(out, "DUMP DALI_Plug visible=1 enabled=1 caption=Connect text= top=4 left=8"));
  // The script clicks only once, so the 3 is sent by the tool itself when the connect fails.
  EXPECT_EQ(sent(), (std::vector<uint8_t>{2, 3}));
  EXPECT_TRUE(form->isEnabled());
}

// A gateway that is gone holds the plugin inside the connect. The person sees "Cancel Operation"
// where Cancel was, everything else disabled, clicks it with the mouse, and has the window back
// offline, with the log saying what to do.
TEST_F(Window, AConnectThatWaitsIsCancelledWithTheMouse) {
  plugin.connectHoldMs = 60000;
  QTest::mouseClick(w(ctl::DALI_Plug), Qt::LeftButton);
  QWidget* cancel = w(ctl::ButtonCancelOperation);
  ASSERT_TRUE(QTest::qWaitFor([&] { return cancel->isVisible(); }, 5000));
  EXPECT_TRUE(cancel->isEnabled());
  for (const tool::core::Control name : {ctl::DALI_Plug, ctl::Button35, ctl::TreeView1})
    EXPECT_FALSE(w(name)->isEnabled()) << name;

  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(waitIdle());
  EXPECT_FALSE(cancel->isVisible());
  for (const tool::core::Control name :
       {ctl::DALI_Plug, ctl::Button35, ctl::Button36, ctl::TreeView1})
    EXPECT_TRUE(w(name)->isEnabled()) << name;
  EXPECT_EQ(form->caption(ctl::DALI_Plug), "Connect");
  EXPECT_EQ(form->caption(ctl::LabelMode), "Mode : Offline");
  const std::string log = form->text(ctl::Memo1);
  EXPECT_NE(log.find(tool::core::text::kConnectCancelled), std::string::npos) << log;
  EXPECT_EQ(sent(), (std::vector<uint8_t>{2, 3}));
}

TEST_F(Window, DriverEditsTheItemPanelOffline) {
  auto out =
      run("click Button3\n"
          "select DALI Lights/2\n"
          "dump GroupBox5\n"
          "dump GroupBox3\n"
          "dump BotonGrupos\n"
          "set ComboPar3 5\n"
          "set ComboPar5 10\n"
          "check CheckBox4 1\n"
          "dump CheckBox4\n"
          "set Edit3 300\n"
          "dump Edit3\n"
          "check CheckBox4 0\n");
  // After a failed command the last output line holds the driver's error, so it is printed as the
  // reason.
  EXPECT_FALSE(failed) << (out.empty() ? "" : out.back());
  EXPECT_TRUE(has(
      out, "DUMP GroupBox5 visible=1 enabled=1 caption=Member of Group(s) text= top=122 left=4"));
  EXPECT_TRUE(has(out, "DUMP GroupBox3 visible=1 enabled=1 caption=Parameters text= top=8 left=4"));
  EXPECT_TRUE(
      has(out, "DUMP BotonGrupos visible=0 enabled=1 caption=Recall Groups text= top=196 left=8"));
  EXPECT_TRUE(
      has(out, "DUMP CheckBox4 visible=1 enabled=1 caption=Group 2 text=1 top=18 left=184"));
  EXPECT_TRUE(has(out, "DUMP Edit3 visible=1 enabled=1 caption= text=0 top=98 left=62"));
  const auto& r = tool->session().state.model.record(*Slot::device(2));
  // Two lists share this byte: 5 from ComboPar3 is the low half and 10 (0xA) from ComboPar5 the
  // high half, giving 0xA5.
  EXPECT_EQ(r.OnFadeTimes, 0xA5);
  // The 300 typed into Edit3 does not fit a byte. Both the field and the record end at 0, not at
  // 44, which is what cutting 300 to eight bits would give.
  EXPECT_EQ(r.SceneLevel[0], 0);
  // CheckBox4 was ticked and then cleared by the last script line; the dump in between saw it
  // ticked, so the membership was set and taken back.
  EXPECT_EQ(r.GroupMember[2], 0);
  // Counts output lines that start with "BOX": none of these edits may open a message box.
  EXPECT_EQ(std::count_if(out.begin(), out.end(),
                          [](const std::string& l) { return l.rfind("BOX", 0) == 0; }),
            0);
}

TEST_F(Window, DriverDeletesAMultiSelectionWithOneQuestion) {
  addDevice(3);
  addDevice(7);
  // The records were written directly, which does not touch the tree, so it has to be rebuilt
  // before the script can select entries.
  tool->session().RebuildTree();
  auto out =
      run("tree\n"
          "select DALI Lights/0 DALI Lights/1\n"
          "dump EditNodo\n"
          "answer Yes\n"
          "key TreeView1 46\n"
          "tree\n"
          "select DALI Lights\n"
          "answer OK\n"
          "click Delete\n");
  EXPECT_FALSE(failed);
  const std::vector<std::string> expected{
      "TREE DALI Lights/0 DALI Balast (A3)", "TREE DALI Lights/1 DALI Balast (A7)",
      "DUMP EditNodo visible=0 enabled=1 caption= text= top=32 left=272",
      "BOX Caution: Delete items. Do you really want to continue? -> Yes",
      "BOX Caution: Select an item first -> OK"};
  // The whole output is compared, so what is absent counts too: the second "tree" prints no line
  // because both devices are gone, and two deleted items raised a single question.
  EXPECT_EQ(out, expected);
}

TEST_F(Window, DriverReportsFailedCommands) {
  struct Case {
    const char* script;
    const char* error;
  };
  const std::vector<Case> cases{
      {"tree\nclick Nope\n", "ERROR 2: no control 'Nope'"},
      {"click On_KNX\n", "ERROR 1: no answer queued for the box \"Please connect first to bus\""},
      {"waitlog never-logged 30\n", "ERROR 1: no log line with 'never-logged' in time"},
      {"select DALI Lights/4\n", "ERROR 1: no tree entry DALI Lights/4"},
      {"bogus\n", "ERROR 1: unknown command 'bogus'"},
      // Missing arguments are malformed lines, not a crash.
      {"# first\nclick\n", "ERROR 2: expected: click NAME"},
      {"set ComboPar1\n", "ERROR 1: '' is not a number"},
      {"cell GridGrupos 1\n", "ERROR 1: expected: cell NAME COL ROW"},
      {"answer Yes\nclick On_KNX\n",
       "ERROR 2: answer Yes does not fit the box \"Please connect first to bus\""}};
  for (const Case& c : cases) {
    // run() writes exitCode only when the driver exits, so a value left by the previous case could
    // otherwise pass for this one's.
    exitCode = 0;
    auto out = run(c.script);
    EXPECT_TRUE(failed) << c.script;
    EXPECT_EQ(exitCode, 1) << c.script;
    // back() on an empty vector is undefined, so the test stops here if the driver printed
    // nothing.
    ASSERT_FALSE(out.empty()) << c.script;
    EXPECT_EQ(out.back(), c.error);
  }
  // The refused LED sent nothing.
  EXPECT_TRUE(sent().empty());
}

TEST_F(WindowBeforeLoad, DriverWaitsForTheProjectLoad) {
  // The load runs a second after the first activation and logs nothing: `waitload` waits for it
  // and fails when it does not come in time.
  ASSERT_FALSE(tool->session().state.FlagLoaded);
  auto early = run("waitload 30\n");
  EXPECT_TRUE(failed);
  ASSERT_FALSE(early.empty());
  EXPECT_EQ(early.back(), "ERROR 1: the project was not loaded in time");
  auto out = run("waitload 5000\ndump TForm1\n");
  EXPECT_FALSE(failed);
  EXPECT_TRUE(tool->session().state.FlagLoaded);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back().rfind("DUMP TForm1 ", 0), 0u);
}

TEST_F(Window, CloseAfterAChangeAsksAndFinishes) {
  // Button3 changes the project, so closing has to ask. The answer is queued first because the box
  // opens while "close" is being run.
  auto out = run("click Button3\nanswer No\nclose\n");
  EXPECT_FALSE(failed);
  EXPECT_TRUE(has(out, "BOX Caution: Save changes? -> No"));
  // The tool was never connected, yet finishing still writes a message of type 8, and nothing
  // else.
  EXPECT_EQ(sent(), std::vector<uint8_t>{8});
  EXPECT_TRUE(tool->logic().close.finished());
  EXPECT_FALSE(form->isVisible());
}

TEST_F(Window, DeleteKeyReleaseInTheTreeRunsDelete) {
  addDevice(1);
  tool->session().RebuildTree();
  std::vector<std::string> questions;
  form->setBoxResponder([&](std::string_view text, tool::BoxButtons) {
    questions.emplace_back(text);
    return tool::BoxAnswer::Yes;
  });
  form->selectTreeItem({tool::ui::TreeRoot::Lights, 0});
  tool->session().events().click(ctl::Tree);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(form->tree(), &release);
  EXPECT_EQ(questions, std::vector<std::string>{"Delete item. Do you really want to continue?"});
  EXPECT_EQ(tool->session().state.model.record(*Slot::device(1)).Address, 0xFF);
  form->setBoxResponder(nullptr);
}

TEST_F(Window, EnterClicksTheFocusedButtonElseOKAndEscIsCancel) {
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  // Add Node puts the focus on the panel's OK: Enter there adds the node.
  tool->logic().tree.addNodeClick();
  ASSERT_EQ(form->focusWidget(), w(ctl::AddNodeOk));
  QTest::keyClick(form->focusWidget(), Qt::Key_Return);
  EXPECT_EQ(tool->session().state.model.record(*Slot::device(0)).Address, 0);
  EXPECT_TRUE(w(ctl::AddNodePanel)->isHidden());
  // The focus is now on "Add Node": Enter opens the panel again, and does not save and close the
  // window through O.K.
  ASSERT_EQ(form->focusWidget(), w(ctl::AddNode));
  QTest::keyClick(form->focusWidget(), Qt::Key_Return);
  EXPECT_FALSE(w(ctl::AddNodePanel)->isHidden());
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(sent().empty());
  w<QAbstractButton>(ctl::AddNodeCancel)->click();
  // Esc on a button is Cancel; answering No keeps the window.
  std::vector<std::string> questions;
  form->setBoxResponder([&](std::string_view text, tool::BoxButtons) {
    questions.emplace_back(text);
    return tool::BoxAnswer::No;
  });
  w(ctl::AddNode)->setFocus();
  QTest::keyClick(w(ctl::AddNode), Qt::Key_Escape);
  EXPECT_EQ(questions, std::vector<std::string>{"Exit without save changes?"});
  EXPECT_TRUE(form->isVisible());
  form->setBoxResponder(nullptr);
  // In the tree (a list) Enter does nothing; on a check box it is O.K., the default button:
  // nothing to save, so it closes and finishes.
  fakes::EditProject(tool->session().state.model, [](auto& p) { p.modified = false; });
  form->tree()->setFocus();
  QTest::keyClick(form->tree(), Qt::Key_Enter);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(sent().empty());
  tool->session().RebuildTree();
  form->selectTreeItem({tool::ui::TreeRoot::Lights, 0});
  tool->session().events().click(ctl::Tree);
  ASSERT_TRUE(w(ctl::CheckBox2)->isVisible());
  w(ctl::CheckBox2)->setFocus();
  QTest::keyClick(w(ctl::CheckBox2), Qt::Key_Enter);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(sent(), std::vector<uint8_t>{8});
}

TEST_F(Window, CancelOperationAndProgressReachTheTransaction) {
  form->showCancelOperation(true);
  EXPECT_FALSE(w(ctl::CancelOperation)->isHidden());
  auto out = run("click ButtonCancelOperation\ndump ButtonCancelOperation\n");
  EXPECT_EQ(tool->session().transaction().FlagCancel, 1);
  EXPECT_TRUE(has(out,
                  "DUMP ButtonCancelOperation visible=0 enabled=1 caption=Cancel Operation "
                  "text= top=708 left=532"));
  tool->session().transaction().StepProgress();
  EXPECT_FALSE(w(ctl::Progress)->isHidden());
  // Timer4 hides the bar again once the exchanges stop.
  for (int i = 0; i < 4; ++i) {
    clock.advance(500);
    tool->session().timers().runDue();
  }
  EXPECT_TRUE(w(ctl::Progress)->isHidden());
}

TEST_F(Window, MouseClicksSelectAndCtrlClickMultiSelects) {
  addDevice(3);
  addDevice(7);
  tool->session().RebuildTree();
  auto* tree = form->tree();
  auto centre = [&](int position) {
    return tree->visualItemRect(form->treeItem({tool::ui::TreeRoot::Lights, position})).center();
  };
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, centre(1));
  EXPECT_EQ(tool->session().state.model.SelectedSlot.index(), 7);
  EXPECT_FALSE(w(ctl::ItemPanel)->isHidden());
  EXPECT_EQ(w<QLineEdit>(ctl::AddressEdit)->text(), "7");
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(0));
  EXPECT_EQ(form->selectedItems().size(), 2u);
  EXPECT_TRUE(w(ctl::ItemPanel)->isHidden());
  EXPECT_FALSE(w(ctl::OnlineModeNotice)->isHidden());
}

TEST_F(Window, TheGroupMatrixPaintsTheTableAndAClickTogglesTheCell) {
  addDevice(3);
  fakes::EditRecord(tool->session().state.model, *Slot::device(3),
                    [&](auto& r) { r.GroupMember[2] = 1; });
  tool->session().RebuildTree();
  run("select DALI Groups\n");
  auto* grid = w<QTableWidget>(ctl::GroupMatrix);
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(grid->isVisible());
  // The colour in the middle of cell (column, row) as the grid paints it now.
  auto colour = [&](int column, int row) {
    const QImage image = grid->viewport()->grab().toImage();
    return image.pixelColor(grid->visualRect(grid->model()->index(row, column)).center()).rgb() &
           0xFFFFFF;
  };
  EXPECT_EQ(colour(0, 0), tool::core::kGray);
  EXPECT_EQ(colour(3, 4), tool::core::kLime);  // device 3, group 2
  EXPECT_EQ(colour(1, 4), tool::core::kRed);
  EXPECT_EQ(colour(3, 1), tool::core::kWhite);  // slot 0 is empty

  // A mouse click on device 3, group 4: the table changes and the grid shows it.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid->visualRect(grid->model()->index(4, 5)).center());
  EXPECT_EQ(tool->session().state.model.record(*Slot::device(3)).GroupMember[4], 1);
  EXPECT_EQ(tool->session().state.model.record(*Slot::group(4)).Address, 4);
  EXPECT_EQ(colour(5, 4), tool::core::kLime);
}

}  // namespace
}  // namespace uitest
