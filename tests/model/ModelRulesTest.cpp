// The model keeps its rules: every change an operation makes raises FlagModificado (what a
// device answered does not: a reading is no edit), keeps the group slots consistent with the
// memberships, and says when the tree no longer lists what the table holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tool/model/ProjectModel.h"

namespace {

using tool::model::kEmptyAddress;
using tool::model::Parameter;
using tool::model::ProjectModel;
using tool::model::Slot;

Slot D(int a) {
  return *Slot::device(a);
}
Slot G(int g) {
  return *Slot::group(g);
}

// A loaded project: device 5 (scene 2 at 40, member of group 3), groups 3 and 4, nothing
// modified, the tree as the table reads.
ProjectModel Loaded() {
  ProjectModel m;
  m.ResetTable();
  m.AddDevice(D(5), 0);
  m.SetMember(D(5), 3, true);
  m.SetSceneLevel(D(5), 2, 40);
  m.AddGroup(4);
  auto kept = m.Keep();
  kept.modified = false;
  m.Restore(kept);
  m.TreeShown();
  return m;
}

struct Edit {
  const char* name;
  std::function<void(ProjectModel&)> act;
  bool modified;     // FlagModificado afterwards
  bool treeChanged;  // the tree must be rebuilt
};
void PrintTo(const Edit& e, std::ostream* os) {
  *os << e.name;
}

class Edits : public ::testing::TestWithParam<Edit> {};

TEST_P(Edits, RaiseTheModifiedFlagAndTellTheTree) {
  ProjectModel m = Loaded();
  ASSERT_FALSE(m.FlagModificado());
  GetParam().act(m);
  EXPECT_EQ(m.FlagModificado(), GetParam().modified);
  EXPECT_EQ(m.TreeChanged(), GetParam().treeChanged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Edits,
    ::testing::Values(
        Edit{"AddDevice", [](ProjectModel& m) { m.AddDevice(D(7), 1); }, true, true},
        Edit{"ClearSlot", [](ProjectModel& m) { m.ClearSlot(D(5)); }, true, true},
        Edit{"AddGroup", [](ProjectModel& m) { m.AddGroup(2); }, true, true},
        Edit{"RemoveEmptyGroup", [](ProjectModel& m) { m.RemoveGroup(4); }, true, true},
        Edit{"RemoveGroupWithAMember", [](ProjectModel& m) { m.RemoveGroup(3); }, false, false},
        Edit{"JoinANewGroup", [](ProjectModel& m) { m.SetMember(D(5), 9, true); }, true, true},
        Edit{"JoinAGroupThatExists", [](ProjectModel& m) { m.SetMember(D(5), 4, true); }, true,
             false},
        Edit{"LeaveAGroup", [](ProjectModel& m) { m.SetMember(D(5), 3, false); }, true, false},
        Edit{"SceneLevel", [](ProjectModel& m) { m.SetSceneLevel(D(5), 2, 40); }, true, false},
        Edit{"Parameter", [](ProjectModel& m) { m.SetParameter(D(5), Parameter::FadeTime, 7); },
             true, false},
        Edit{"FeedbackCyclic", [](ProjectModel& m) { m.SetFeedbackCyclic(1); }, true, false},
        Edit{"SceneReadAsStored", [](ProjectModel& m) { m.StoreSceneRead(D(5), 2, 40); }, false,
             false},
        Edit{"SceneReadOther", [](ProjectModel& m) { m.StoreSceneRead(D(5), 2, 41); }, false,
             false},
        Edit{"GroupsReadAsStored", [](ProjectModel& m) { m.StoreGroupsRead(D(5), 0, 0x08); }, false,
             false},
        Edit{"GroupsReadOther", [](ProjectModel& m) { m.StoreGroupsRead(D(5), 8, 0x01); }, false,
             false},
        Edit{"RegisterGroupsRegistered", [](ProjectModel& m) { m.RegisterGroupsOf(D(5)); }, false,
             false},
        Edit{"RegisterAGroupRead",
             [](ProjectModel& m) {
               m.StoreGroupsRead(D(5), 8, 0x02);
               m.RegisterGroupsOf(D(5));
             },
             true, true},
        Edit{"MoveRecord", [](ProjectModel& m) { m.MoveRecord(D(5), D(6)); }, true, true},
        Edit{"StoreFoundDevice", [](ProjectModel& m) { m.StoreFoundDevice(D(8)); }, true, true},
        Edit{"SetDeviceType", [](ProjectModel& m) { m.SetDeviceType(D(5), 6); }, true, true},
        Edit{"MarkModified", [](ProjectModel& m) { m.MarkModified(); }, true, false},
        Edit{"FillTable", [](ProjectModel& m) { m.FillTable(); }, true, true},
        Edit{"EmptyTable", [](ProjectModel& m) { m.EmptyTable(); }, true, true},
        Edit{"TakeReconciledTable", [](ProjectModel& m) { m.TakeReconciledTable(); }, true, true},
        // The window's start, a search's start, what is never stored: no modification.
        Edit{"ResetTable", [](ProjectModel& m) { m.ResetTable(); }, false, true},
        Edit{"KeepReadAsPrevious", [](ProjectModel& m) { m.KeepReadAsPrevious(true, true); }, false,
             false},
        Edit{"CopyTableToPrevious", [](ProjectModel& m) { m.CopyTableToPrevious(); }, false, false},
        Edit{"TreePosition", [](ProjectModel& m) { m.SetTreePosition(D(5), 70); }, false, false},
        Edit{"ReplaceScript", [](ProjectModel& m) { m.ReplaceScript({}); }, false, false},
        // The project put back as kept: its flags as they were kept; the tree told only when
        // the table differs from what it lists.
        Edit{"RestoreTheFlagsOnly",
             [](ProjectModel& m) {
               auto kept = m.Keep();
               kept.modified = true;
               m.Restore(kept);
             },
             true, false},
        Edit{"RestoreAnotherTable",
             [](ProjectModel& m) {
               auto kept = m.Keep();
               kept.image.Nodes[D(9)].Address = 9;
               m.Restore(kept);
             },
             false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModelRules, AGroupExistsFromItsFirstMemberAndGoesOnlyWhenEmpty) {
  ProjectModel m = Loaded();
  EXPECT_FALSE(m.isUsed(G(9)));
  EXPECT_TRUE(m.SetMember(D(5), 9, true));
  EXPECT_TRUE(m.isUsed(G(9)));
  EXPECT_EQ(m.record(G(9)).Kind, tool::model::kKindGroup);
  EXPECT_TRUE(m.GroupHasMembers(9));
  // A group with a member stays; leaving keeps it registered until it is removed.
  EXPECT_FALSE(m.RemoveGroup(9));
  EXPECT_TRUE(m.isUsed(G(9)));
  EXPECT_TRUE(m.SetMember(D(5), 9, false));
  EXPECT_TRUE(m.isUsed(G(9)));
  EXPECT_FALSE(m.GroupHasMembers(9));
  EXPECT_TRUE(m.RemoveGroup(9));
  EXPECT_EQ(m.record(G(9)).Address, kEmptyAddress);
  EXPECT_EQ(m.record(G(9)).Kind, kEmptyAddress);
  // No membership of a group slot, no group outside 0..15.
  m.TreeShown();
  const ProjectModel before = m;
  EXPECT_FALSE(m.SetMember(G(3), 2, true));
  EXPECT_FALSE(m.SetMember(D(5), 16, true));
  EXPECT_FALSE(m.SetMember(D(5), -1, false));
  EXPECT_FALSE(m.RemoveGroup(16));
  EXPECT_FALSE(m.AddGroup(-1));
  EXPECT_FALSE(m.AddDevice(G(1), 0));
  EXPECT_TRUE(std::ranges::equal(m.Image().bytes(), before.Image().bytes()));
  EXPECT_FALSE(m.TreeChanged());
}

TEST(ModelRules, ReadMembershipsAndScenesLandWhereTheAnswerSays) {
  ProjectModel m = Loaded();
  // QUERY GROUPS 8-15 answered 0x81: groups 8 and 15; groups 0..7 as they were.
  m.StoreGroupsRead(D(5), 8, 0x81);
  for (int g = 0; g < 16; ++g)
    EXPECT_EQ(m.record(D(5)).GroupMember[g], g == 3 || g == 8 || g == 15 ? 1 : 0) << g;
  // A read registers nothing by itself; the recall of all devices registers what was read.
  EXPECT_FALSE(m.isUsed(G(8)));
  m.RegisterGroupsOf(D(5));
  EXPECT_TRUE(m.isUsed(G(8)));
  EXPECT_TRUE(m.isUsed(G(15)));
  m.StoreSceneRead(D(5), 15, 0xFF);
  EXPECT_EQ(m.record(D(5)).SceneLevel[15], 0xFF);
  // What a complete recall read is what the line holds.
  m.KeepReadAsPrevious(true, false);
  EXPECT_EQ(m.PreviousTable()[D(5)].SceneLevel[15], 0xFF);
  EXPECT_EQ(m.PreviousTable()[D(5)].GroupMember[8], 0);
  m.KeepReadAsPrevious(false, true);
  EXPECT_EQ(m.PreviousTable()[D(5)].GroupMember[8], 1);
}

TEST(ModelRules, ParametersKeepTheOtherHalfOfTheirByte) {
  ProjectModel m = Loaded();
  m.SetParameter(D(5), Parameter::SwitchOnTime, 0x0C);
  m.SetParameter(D(5), Parameter::FadeTime, 0x03);
  EXPECT_EQ(m.record(D(5)).OnFadeTimes, 0x3C);
  m.SetParameter(D(5), Parameter::SwitchOnTime, 0x1F);  // only the nibble
  EXPECT_EQ(m.record(D(5)).OnFadeTimes, 0x3F);
  m.SetParameter(G(4), Parameter::PowerOnLevel, 100);  // groups have the parameter box too
  m.SetParameter(G(4), Parameter::SwitchOnNewValue, 1);
  m.SetParameter(G(4), Parameter::SwitchOffTime, 15);
  EXPECT_EQ(m.record(G(4)).PowerOnLevel, 100);
  EXPECT_EQ(m.record(G(4)).SwitchOnNewValue, 1);
  EXPECT_EQ(m.record(G(4)).SwitchOffTime, 15);
  m.SetFeedbackCyclic(1);
  EXPECT_EQ(m.Image().FeedbackCyclic(), 1);
}

TEST(ModelRules, AcceptedDifferencesGoIntoThePreviousProjectAndBecomeTheTable) {
  ProjectModel m = Loaded();
  m.CopyTableToPrevious();
  m.ResetTable();
  m.StoreFoundDevice(D(7));  // new on the line
  m.SetDeviceType(D(7), 6);
  m.StoreFoundDevice(D(5));  // found with another type
  m.SetDeviceType(D(5), 4);
  m.AcceptAdded(D(7));
  m.AcceptRetyped(D(5));
  EXPECT_EQ(m.PreviousTable()[D(7)].Address, 7);
  EXPECT_EQ(m.PreviousTable()[D(7)].DeviceType, 6);
  EXPECT_EQ(m.PreviousTable()[D(7)].SceneLevel[0], tool::model::kSceneMask);
  EXPECT_EQ(m.PreviousTable()[D(7)].Changed, 1);
  EXPECT_EQ(m.PreviousTable()[D(5)].DeviceType, 4);
  // The project's own bytes of a device that stays: its scenes and groups.
  EXPECT_EQ(m.PreviousTable()[D(5)].SceneLevel[2], 40);
  m.AcceptRemoved(D(5));
  EXPECT_EQ(m.PreviousTable()[D(5)].Address, kEmptyAddress);
  m.TakeReconciledTable();
  EXPECT_TRUE(m.isUsed(D(7)));
  EXPECT_FALSE(m.isUsed(D(5)));
  EXPECT_TRUE(m.isUsed(G(3)));  // groups come back from the previous project
}

TEST(ModelRules, KeptProjectComesBackWithItsFlag) {
  ProjectModel m = Loaded();
  const ProjectModel::Kept kept = m.Keep();
  m.ClearSlot(D(5));
  m.StoreFoundDevice(D(9));
  m.CopyTableToPrevious();
  m.TreeShown();
  m.Restore(kept);
  EXPECT_FALSE(m.FlagModificado());
  EXPECT_TRUE(m.TreeChanged());
  EXPECT_TRUE(m.isUsed(D(5)));
  EXPECT_FALSE(m.isUsed(D(9)));
  EXPECT_TRUE(std::ranges::equal(m.PreviousTable().bytes(), kept.previous.bytes()));
}

}  // namespace
