// Offline editing of the item panel: parameter selectors, membership boxes and scene fields.
#include <gtest/gtest.h>

#include "fakes/ProjectBytes.h"
#include "ui/UiCoreFixture.h"

namespace uitest {
namespace {

// Starts each test with device 5 and group 1 registered and nothing selected by the fixture
// itself.
class ItemPanel : public UiCore {
 protected:
  // The tree is rebuilt after both slots are filled so that it lists them; device 5, the only
  // light, is then item 0 under Lights.
  ItemPanel() {
    addDevice(5);
    addGroup(1);
    session.RebuildTree();
  }
  void selectDevice5() { click(TreeItemRef{TreeRoot::Lights, 0}); }
};

TEST_F(ItemPanel, SelectionShowsTheStoredBytesWithoutMarkingModified) {
  fakes::EditRecord(state.model, *Slot::device(5), [](tool::model::NodeRecord& r) {
    r.PowerOnLevel = 42;
    r.SwitchOnNewValue = 7;  // out of range: shown and stored back as 0
    r.OnFadeTimes = 0xC3;
    r.SwitchOffTime = 16;  // out of range: shown and stored back as 0
    r.SceneLevel[0] = 254;
    r.SceneLevel[15] = 255;
    r.GroupMember[2] = 1;
    r.GroupMember[9] = 5;  // any non-zero byte shows as checked
  });
  const tool::model::NodeRecord& r = rec(*Slot::device(5));
  selectDevice5();
  EXPECT_EQ(form.c(ctl::PowerOnLevelList).index, 42);
  EXPECT_EQ(form.c(ctl::SwitchOnNewValueList).index, 0);
  EXPECT_EQ(form.c(ctl::SwitchOnTimeList).index, 3);
  EXPECT_EQ(form.c(ctl::FadeTimeList).index, 12);
  EXPECT_EQ(form.c(ctl::SwitchOffTimeList).index, 0);
  EXPECT_EQ(r.SwitchOnNewValue, 0);
  EXPECT_EQ(r.SwitchOffTime, 0);
  EXPECT_EQ(form.c(ctl::Edit3).text, "254");
  EXPECT_EQ(form.c(ctl::Edit18).text, "255");
  EXPECT_TRUE(form.checked(ctl::CheckBox4));
  EXPECT_TRUE(form.checked(ctl::CheckBox11));
  EXPECT_FALSE(form.checked(ctl::CheckBox2));
  EXPECT_EQ(r.GroupMember[9], 5);  // filling stores nothing
  EXPECT_FALSE(state.model.FlagModificado());
  EXPECT_FALSE(state.FlagFilling);
}

// One selector change: the item chosen in ComboPar<combo>, and the whole OnFadeTimes byte before
// and after it.
struct SelectorCase {
  int combo;
  int index;
  uint8_t fadeBefore;
  uint8_t fadeAfter;
};
// GoogleTest finds this by argument-dependent lookup and prints it for a failing case. The int()
// matters because a uint8_t would be streamed as a character.
void PrintTo(const SelectorCase& c, std::ostream* os) {
  *os << "ComboPar" << c.combo << " item " << c.index << " on " << int(c.fadeBefore);
}

class Selectors : public ItemPanel, public ::testing::WithParamInterface<SelectorCase> {};

TEST_P(Selectors, OnFadeTimesKeepsTheOtherNibble) {
  const SelectorCase& c = GetParam();
  selectDevice5();
  fakes::EditRecord(state.model, *Slot::device(5), [&](auto& r) { r.OnFadeTimes = c.fadeBefore; });
  logic.items.comboParChange(c.combo, c.index);
  EXPECT_EQ(rec(*Slot::device(5)).OnFadeTimes, c.fadeAfter);
  EXPECT_TRUE(state.model.FlagModificado());
}

// ComboPar3 replaces the low nibble (3 on 0x5A gives 0x53), ComboPar5 the high one (12 on 0x53
// gives 0xC3). The 0xFF cases with item 0 prove that the old nibble is cleared first; merely
// OR-ing the new value in would leave 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Nibbles, Selectors,
    ::testing::Values(SelectorCase{3, 3, 0x5A, 0x53}, SelectorCase{3, 15, 0x00, 0x0F},
                      SelectorCase{3, 0, 0xFF, 0xF0}, SelectorCase{5, 12, 0x53, 0xC3},
                      SelectorCase{5, 15, 0x00, 0xF0}, SelectorCase{5, 0, 0xFF, 0x0F},
                      // Fade time 3 on 0x05 gives 0x35; switch-on time 12 on that gives 0x3C.
                      SelectorCase{5, 3, 0x05, 0x35}, SelectorCase{3, 12, 0x35, 0x3C}));

TEST_F(ItemPanel, OtherSelectorsStoreTheirIndex) {
  click(TreeItemRef{TreeRoot::Groups, 0});  // group slots carry the parameters too
  logic.items.comboParChange(1, 100);
  logic.items.comboParChange(2, 1);
  logic.items.comboParChange(4, 9);
  const auto& g = rec(*Slot::group(1));
  EXPECT_EQ(g.PowerOnLevel, 100);
  EXPECT_EQ(g.SwitchOnNewValue, 1);
  EXPECT_EQ(g.SwitchOffTime, 9);
  // ComboPar6 is the installation-wide byte in slot 0, whatever slot is selected.
  logic.items.comboParChange(6, 1);
  EXPECT_EQ(state.model.Image().FeedbackCyclic(), 1);
  EXPECT_EQ(state.model.Image().bytes()[71], 1);
}

TEST_F(ItemPanel, SelectorsIgnoreChangesWhileFilling) {
  selectDevice5();
  state.FlagFilling = true;
  logic.items.comboParChange(1, 50);
  logic.items.checkGrupos(3, true);
  form.c(ctl::Edit5).text = "99";
  logic.items.edit3Change(2);
  EXPECT_EQ(rec(*Slot::device(5)).PowerOnLevel, 0);
  EXPECT_EQ(rec(*Slot::device(5)).GroupMember[3], 0);
  EXPECT_EQ(rec(*Slot::device(5)).SceneLevel[2], 0);
  EXPECT_FALSE(state.model.FlagModificado());
}

TEST_F(ItemPanel, CheckingAGroupRegistersItUncheckingAsksNothing) {
  selectDevice5();
  form.setChecked(ctl::CheckBox5, true);  // group 3
  EXPECT_EQ(rec(*Slot::device(5)).GroupMember[3], 1);
  EXPECT_EQ(rec(*Slot::group(3)).Address, 3);
  EXPECT_EQ(rec(*Slot::group(3)).Kind, 1);
  EXPECT_EQ(form.tree.groups, (std::vector<std::string>{"DALI Group  (G1)", "DALI Group  (G3)"}));
  EXPECT_TRUE(state.model.FlagModificado());
  fakes::EditProject(state.model, [](auto& p) { p.modified = false; });
  form.setChecked(ctl::CheckBox5, false);  // the last member leaves group 3
  EXPECT_EQ(rec(*Slot::device(5)).GroupMember[3], 0);
  EXPECT_EQ(rec(*Slot::group(3)).Address, 3);  // the group stays registered
  EXPECT_TRUE(view.questions.empty());
  EXPECT_TRUE(state.model.FlagModificado());
}

TEST_F(ItemPanel, SceneFieldsStoreNumbersAndResetOutOfRange) {
  selectDevice5();
  const std::vector<std::pair<Control, std::string>> typed{
      {ctl::Edit3, "128"}, {ctl::Edit4, "300"}, {ctl::Edit5, "-5"}, {ctl::Edit6, "255"}};
  for (const auto& [field, text] : typed) form.setText(field, text);
  const auto& r = rec(*Slot::device(5));
  EXPECT_EQ(r.SceneLevel[0], 128);
  EXPECT_EQ(r.SceneLevel[1], 0);
  EXPECT_EQ(form.c(ctl::Edit4).text, "0");
  EXPECT_EQ(r.SceneLevel[2], 0);
  EXPECT_EQ(form.c(ctl::Edit5).text, "0");
  EXPECT_EQ(r.SceneLevel[3], 255);
  EXPECT_TRUE(state.model.FlagModificado());
}

TEST_F(ItemPanel, SceneFieldIgnoresTextThatIsNoNumber) {
  fakes::EditRecord(state.model, *Slot::device(5), [&](auto& r) { r.SceneLevel[4] = 17; });
  selectDevice5();
  for (const char* t : {"abc", "", "1x"}) form.setText(ctl::Edit7, t);
  EXPECT_EQ(rec(*Slot::device(5)).SceneLevel[4], 17);
  EXPECT_FALSE(state.model.FlagModificado());
}

}  // namespace
}  // namespace uitest
