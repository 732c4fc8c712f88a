// The short address change (Apply, Button4) through the whole chain: three frames, then the
// record moves to the slot of its new address.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commissioning/CommissioningChain.h"
#include "fakes/ProjectBytes.h"

namespace commissioningtest {
namespace {

namespace text = tool::commissioning::text;
using tool::core::TreeItemRef;
using tool::core::TreeRoot;

class AddressChange : public CommissioningChain {
 protected:
  // Selects the device of slot `a` in the tree as a click does (fills DirDali and
  // AddressAtSelection).
  void selectDevice(int a) {
    session.RebuildTree();
    int position = 0;
    for (int s = 0; s < a; ++s) position += rec(s).Address != 0xFF;
    form.select({TreeItemRef{TreeRoot::Lights, position}});
    click(ctl::Tree);
    ASSERT_EQ(model().SelectedSlot.index(), a);
  }
  void apply(std::string_view typed) {
    form.setText(ctl::AddressEdit, typed);
    frames.frames.clear();
    view.lines.clear();
    view.questions.clear();
    click(ctl::ApplyAddress);
  }
};

TEST_F(AddressChange, MovesDeviceFiveToNine) {
  addDevice(5, 6);
  fakes::EditRecord(model(), 5, [&](auto& r) { r.SceneLevel[2] = 90; });
  fakes::EditRecord(model(), 5, [&](auto& r) { r.GroupMember[7] = 1; });
  fakes::EditRecord(model(), 5, [&](auto& r) { r.PowerOnLevel = 33; });
  useLine({chain::WholeChain::Gear(5, 6)});
  selectDevice(5);
  apply("9");

  EXPECT_EQ(view.lines, (std::vector<std::string>{"Node 5 - address changed to 9"}));
  EXPECT_EQ(frames.frames,
            (std::vector<WindowFrame>{{170, 0xA3, 0x13}, {171, 0x0B, 0x80}, {170, 0x13, 0x91}}));
  EXPECT_EQ(lineAddress(0), 9);
  EXPECT_EQ(rec(9).Address, 9);
  EXPECT_EQ(rec(9).DeviceType, 6);
  EXPECT_EQ(rec(9).SceneLevel[2], 90);
  EXPECT_EQ(rec(9).GroupMember[7], 1);
  EXPECT_EQ(rec(9).PowerOnLevel, 33);
  // The old slot reads as empty and keeps the rest of its bytes.
  EXPECT_EQ(rec(5).Address, 0xFF);
  EXPECT_EQ(rec(5).SceneLevel[2], 90);
  EXPECT_EQ(model().SelectedSlot.index(), 9);
  EXPECT_TRUE(model().FlagModificado());
  EXPECT_EQ(form.tree.lights, (std::vector<std::string>{"DALI Led Module (A9)"}));
  EXPECT_TRUE(view.questions.empty());
}

// Slot 0 carries FullRebuild (byte 2) and FeedbackCyclic (byte 71) of the image: a device moved
// into slot 0 brings its own bytes there, one moved out of slot 0 takes a copy along and leaves
// them in place.
TEST_F(AddressChange, IntoAndOutOfSlotZero) {
  addDevice(4);
  fakes::EditRecord(model(), 4, [&](auto& r) { r.Reserved2[0] = 1; });
  fakes::EditRecord(model(), 4, [&](auto& r) { r.Reserved71 = 1; });
  useLine({chain::WholeChain::Gear(4)});
  selectDevice(4);
  apply("0");
  EXPECT_EQ(frames.frames[1], (WindowFrame{171, 0x09, 0x80}));
  EXPECT_EQ(model().Image().FullRebuild(), 1);
  EXPECT_EQ(model().Image().FeedbackCyclic(), 1);
  EXPECT_EQ(lineAddress(0), 0);

  selectDevice(0);
  apply("12");
  EXPECT_EQ(frames.frames[0], (WindowFrame{170, 0xA3, 0x19}));
  EXPECT_EQ(frames.frames[1], (WindowFrame{171, 0x01, 0x80}));
  EXPECT_EQ(rec(0).Address, 0xFF);
  EXPECT_EQ(model().Image().FullRebuild(), 1);
  EXPECT_EQ(model().Image().FeedbackCyclic(), 1);
  EXPECT_EQ(rec(12).Reserved2[0], 1);
  EXPECT_EQ(rec(12).Reserved71, 1);
  EXPECT_EQ(lineAddress(0), 12);
  EXPECT_EQ(devices(), (std::vector<int>{12}));
}

// Refused: nothing sent, nothing changed. An address the project uses (the device's own
// included) says "Address in use"; a text that is no short address 0..63 says nothing, as the
// Apply of a text that is no number goes no further (it is not an address in use).
struct RefusedCase {
  std::string name;
  std::string typed;
  bool inUse;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class Refused : public AddressChange, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, NothingIsSentOrChanged) {
  addDevice(5);
  addDevice(8);
  selectDevice(5);
  const tool::model::NodeTable before = model().Image().Nodes;
  fakes::EditProject(model(), [](auto& p) { p.modified = false; });
  apply(GetParam().typed);
  EXPECT_EQ(questions(), GetParam().inUse
                             ? std::vector<std::string>{std::string(text::kAddressInUse)}
                             : std::vector<std::string>{});
  EXPECT_TRUE(frames.frames.empty());
  EXPECT_TRUE(view.lines.empty());
  EXPECT_EQ(0, std::memcmp(&before, &model().Image().Nodes, sizeof(before)));
  EXPECT_EQ(model().SelectedSlot.index(), 5);
  EXPECT_FALSE(model().FlagModificado());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(RefusedCase{"OwnAddress", "5", true}, RefusedCase{"UsedAddress", "8", true},
                      RefusedCase{"Negative", "-3", false}, RefusedCase{"NotANumber", "abc", false},
                      RefusedCase{"Empty", "", false}, RefusedCase{"TrailingText", "9x", false}),
    [](const auto& info) { return info.param.name; });

// The panel still shows a device whose slot a search has emptied since: nothing moves, and no
// address is in use.
TEST_F(AddressChange, SelectedSlotThatIsNoLongerInUseIsRefused) {
  addDevice(5);
  selectDevice(5);
  fakes::EditRecord(model(), 5, [&](auto& r) { r.Address = 0xFF; });
  apply("9");
  EXPECT_TRUE(questions().empty());
  EXPECT_TRUE(frames.frames.empty());
  EXPECT_TRUE(devices().empty());
}

// Apply while the cancel of an operation is still pending (the 8 s before Timer5 lets it lapse):
// the frame is refused with its line, nothing more goes out and the device stays where the line
// has it.
TEST_F(AddressChange, RefusedWhileACancelIsPendingMovesNothing) {
  addDevice(5, 6);
  useLine({chain::WholeChain::Gear(5, 6)});
  selectDevice(5);
  fakes::EditProject(model(), [](auto& p) { p.modified = false; });
  session.CancelOperation();
  apply("9");
  EXPECT_EQ(view.lines,
            (std::vector<std::string>{"Node 5 - address changed to 9",
                                      "Communication operations cancelled. Please wait"}));
  EXPECT_TRUE(frames.frames.empty());
  EXPECT_EQ(lineAddress(0), 5);
  EXPECT_EQ(devices(), (std::vector<int>{5}));
  EXPECT_EQ(model().SelectedSlot.index(), 5);
  EXPECT_FALSE(model().FlagModificado());
}

TEST_F(AddressChange, OfflineAsksToConnectFirst) {
  addDevice(5);
  selectDevice(5);
  click(ctl::Connect);
  ASSERT_FALSE(session.state.FlagOnline);
  form.setText(ctl::AddressEdit, "9");
  frames.frames.clear();
  click(ctl::ApplyAddress);
  EXPECT_EQ(questions().back(), "Please connect first to bus");
  EXPECT_TRUE(frames.frames.empty());
  EXPECT_EQ(devices(), (std::vector<int>{5}));
}

}  // namespace
}  // namespace commissioningtest
