// What the window shows while and after a commissioning operation rebuilds the tree: the
// operation started with a device panel over the tree and the log closes the panel, so its lines
// are seen; afterwards the tree's selection and the item panel name the same device (the device
// again, where it is now), or nothing is selected and the panel is hidden, so "On" and "Off" never
// act on a device the tree no longer shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commissioning/CommissioningChain.h"

namespace commissioningtest {
namespace {

using tool::core::TreeItemRef;
using tool::core::TreeRoot;

class SelectionAfterRebuild : public CommissioningChain {
 protected:
  // Devices 2 and 5 in the project and on the line; device 5 selected as a click does.
  void SetUp() override {
    CommissioningChain::SetUp();
    addDevice(2);
    addDevice(5);
    useLine({chain::WholeChain::Gear(2), chain::WholeChain::Gear(5)});
    session.RebuildTree();
    form.select({TreeItemRef{TreeRoot::Lights, 1}});
    click(ctl::TreeView1);
    ASSERT_EQ(model().SelectedSlot.index(), 5);
    ASSERT_TRUE(form.visible(ctl::EditNodo));
  }
  // The panel and the selection agree on the device at `address`, and "On" switches it.
  void expectSelected(int address, int position) {
    ASSERT_EQ(form.currentItem(), (TreeItemRef{TreeRoot::Lights, position}));
    EXPECT_EQ(model().SelectedSlot.index(), address);
    EXPECT_TRUE(form.visible(ctl::EditNodo));
    EXPECT_EQ(form.c(ctl::DirDali).text, std::to_string(address));
    frames.frames.clear();
    click(ctl::Button5);
    EXPECT_EQ(frames.frames,
              (std::vector<WindowFrame>{{170, static_cast<uint8_t>(2 * address), 254}}));
  }
};

TEST_F(SelectionAfterRebuild, TheAddressChangeSelectsTheDeviceAtItsNewAddress) {
  form.setText(ctl::DirDali, "9");
  click(ctl::Button4);
  ASSERT_EQ(rec(9).Address, 9);
  expectSelected(9, 1);
}

TEST_F(SelectionAfterRebuild, DetectThatFindsTheDeviceSelectsItAgain) {
  click(ctl::Detect);
  ASSERT_TRUE(view.logged("Detection process is complete"));
  expectSelected(5, 1);
}

TEST_F(SelectionAfterRebuild, DetectThatRemovesTheDeviceLeavesNothingSelected) {
  useLine({chain::WholeChain::Gear(2)});
  view.answers = {BoxAnswer::Ok, BoxAnswer::Yes};  // "Caution", then "... delete?"
  click(ctl::Detect);
  ASSERT_EQ(rec(5).Address, 0xFF);
  EXPECT_FALSE(form.currentItem().has_value());
  EXPECT_FALSE(form.visible(ctl::EditNodo));
  EXPECT_EQ(form.tree.lights.size(), 1u);
}

// The parameter panel covers the tree and the log; the operations of the top bar stay usable.
struct FromPanelCase {
  tool::core::Control button;
  const char* completion;
};

class FromThePanel : public SelectionAfterRebuild,
                     public ::testing::WithParamInterface<FromPanelCase> {};

TEST_P(FromThePanel, TheOperationClosesThePanelAndItsLinesAreSeen) {
  session.events().raise(ctl::TreeView1, tool::core::ControlEvent::DblClick);
  settle();
  ASSERT_TRUE(form.visible(ctl::Dimmer));
  ASSERT_FALSE(form.visible(ctl::Memo1));
  std::vector<bool> logShown;
  view.onProcessEvents = [&] {
    if (session.runner().busy()) logShown.push_back(form.visible(ctl::Memo1));
  };
  click(GetParam().button);
  view.onProcessEvents = nullptr;

  ASSERT_FALSE(logShown.empty());
  for (bool shown : logShown) EXPECT_TRUE(shown);  // from the operation's first frame on
  EXPECT_FALSE(form.visible(ctl::Dimmer));
  EXPECT_TRUE(form.visible(ctl::Panel1));
  EXPECT_TRUE(view.logged(GetParam().completion));
}

INSTANTIATE_TEST_SUITE_P(
    TopBar, FromThePanel,
    ::testing::Values(FromPanelCase{ctl::Detect, "Detection process is complete"},
                      FromPanelCase{ctl::Reset, "Search process is complete"},
                      FromPanelCase{ctl::Expand, "Search process is complete"}),
    [](const auto& info) { return std::string(info.param.button.name()); });

}  // namespace
}  // namespace commissioningtest
