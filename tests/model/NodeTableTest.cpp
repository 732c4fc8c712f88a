#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>

#include "fakes/ProjectBytes.h"
#include "fakes/ScriptedView.h"
#include "tool/model/ProjectModel.h"

namespace {

using tool::model::kEmptyAddress;
using tool::model::NodeRecord;
using tool::model::NodeTable;
using tool::model::ProjectImage;
using tool::model::ProjectModel;
using tool::model::Slot;

// value() throws for a number outside 0..79, so a wrong index ends the test instead of touching
// another record.
Slot S(int index) {
  return Slot::fromIndex(index).value();
}

// Every byte of a record set to a pattern that differs per offset.
void FillRecord(NodeRecord& r, uint8_t seed) {
  auto* p = reinterpret_cast<uint8_t*>(&r);
  for (std::size_t i = 0; i < sizeof r; ++i) p[i] = static_cast<uint8_t>(seed + i);
}

std::array<uint8_t, 73> BytesOf(const NodeRecord& r) {
  std::array<uint8_t, 73> out;
  std::memcpy(out.data(), &r, out.size());
  return out;
}

class NodeTableTest : public ::testing::Test {
 protected:
  NodeTableTest() { m.ResetTable(); }
  // The table as a loaded project holds it: its bytes as given.
  template <typename F>
  void Edit(F f) {
    fakes::EditProject(m, [&](ProjectModel::Kept& p) { f(p.image.Nodes, p.image, p.previous); });
  }
  void AddDevice(int address, uint8_t kind = 0) {
    Edit([&](NodeTable& t, ProjectImage&, NodeTable&) {
      t[S(address)].Address = static_cast<uint8_t>(address);
      t[S(address)].Kind = kind;
    });
  }
  void AddGroup(int group) {
    Edit([&](NodeTable& t, ProjectImage&, NodeTable&) {
      t[S(64 + group)].Address = static_cast<uint8_t>(group);
      t[S(64 + group)].Kind = 1;
    });
  }
  ProjectModel m;
  fakes::ScriptedView view;
};

TEST(SlotTest, NumbersOutsideTheTableGiveNoSlot) {
  for (int bad : {-1, 80, 255}) {
    EXPECT_FALSE(Slot::fromIndex(bad)) << bad;
    ProjectModel m;
    EXPECT_EQ(m.Image().Nodes.find(bad), nullptr) << bad;
    NodeTable t{};
    EXPECT_EQ(t.find(bad), nullptr) << bad;
  }
  EXPECT_FALSE(Slot::device(64));
  EXPECT_FALSE(Slot::device(-1));
  EXPECT_FALSE(Slot::group(16));
  EXPECT_EQ(Slot::group(15)->index(), 79);
  EXPECT_EQ(Slot::group(3)->address(), 3);
  EXPECT_EQ(Slot::device(63)->address(), 63);
  EXPECT_EQ(Slot{}.index(), 0);  // SelectedSlot starts at 0
}

TEST(ImageLayoutTest, FieldsLandAtTheirStoredOffsets) {
  ProjectImage image{};
  std::ranges::fill(image.bytes(), uint8_t{0});
  image.Nodes[S(1)].DeviceType = 0x11;       // 73 + 14
  image.Nodes[S(2)].GroupMember[15] = 0x22;  // 146 + 62
  image.Nodes[S(79)].TreePosition = 0x33;    // 5839
  image.FullRebuild() = 0x44;                // 2
  image.FeedbackCyclic() = 0x55;             // 71
  image.DefaultParams[5] = 0x66;             // 6377
  const auto b = image.bytes();
  EXPECT_EQ(b[87], 0x11);
  EXPECT_EQ(b[208], 0x22);
  EXPECT_EQ(b[5839], 0x33);
  EXPECT_EQ(b[2], 0x44);
  EXPECT_EQ(b[71], 0x55);
  EXPECT_EQ(b[6377], 0x66);
  EXPECT_EQ(std::accumulate(b.begin(), b.end(), 0), 0x11 + 0x22 + 0x33 + 0x44 + 0x55 + 0x66);
}

TEST(LifecycleTest, ProgramStartThenFirstActivation) {
  ProjectModel m;
  EXPECT_EQ(m.record(S(0)).TreePosition, 255);
  EXPECT_EQ(m.record(S(63)).TreePosition, 255);
  EXPECT_EQ(m.record(S(64)).TreePosition, 0);
  EXPECT_FALSE(m.FlagModificado());
  EXPECT_FALSE(m.FlagModificadoScript());

  m.ResetTable();
  const auto b = m.Image().bytes();
  for (std::size_t i = 0; i < b.size(); ++i)
    EXPECT_EQ(b[i], i < 5840 && i % 73 == 0 ? 0xFF : 0) << "byte " << i;
  EXPECT_EQ(m.CountDevices(), 0);
  EXPECT_EQ(m.CountGroups(), 0);
  EXPECT_FALSE(m.SlotOfLight(0));
  EXPECT_FALSE(m.SlotOfGroup(0));
}

struct BlankCase {
  uint8_t byte0, byte73;
  bool reset;
};
class BlankImageTest : public NodeTableTest, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(BlankImageTest, ResetsOnlyWhenSlotsZeroAndOneBothReadZero) {
  AddDevice(5);
  Edit([](NodeTable&, ProjectImage& image, NodeTable&) {
    image.Nodes[S(5)].SceneLevel[3] = 77;
    image.bytes()[0] = GetParam().byte0;
    image.bytes()[73] = GetParam().byte73;
  });
  ProjectModel before = m;
  EXPECT_EQ(m.ApplyBlankImageTest(), GetParam().reset);
  if (GetParam().reset) {
    EXPECT_EQ(m.CountDevices(), 0);
    EXPECT_EQ(m.record(S(5)).SceneLevel[3], 0);
  } else {
    EXPECT_TRUE(std::ranges::equal(m.Image().bytes(), before.Image().bytes()));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlankImageTest,
                         ::testing::Values(BlankCase{0, 0, true},      // never written
                                           BlankCase{0, 0xFF, false},  // device 0 alone
                                           BlankCase{0xFF, 0, false},
                                           BlankCase{0xFF, 0xFF, false}));

TEST_F(NodeTableTest, FeedbackCyclicFixUpTurnsOnlyFFIntoZero) {
  for (const auto& c : {std::pair<int, int>{0xFF, 0}, {1, 1}, {0, 0}, {0xFE, 0xFE}}) {
    const int stored = c.first, expected = c.second;
    Edit([&](NodeTable&, ProjectImage& image, NodeTable&) {
      image.FeedbackCyclic() = static_cast<uint8_t>(stored);
    });
    m.FixFeedbackCyclic();
    EXPECT_EQ(m.Image().FeedbackCyclic(), expected) << stored;
  }
}

TEST_F(NodeTableTest, FindFreeSlotSkipsASlotStillTakenInThePreviousTable) {
  for (int a = 0; a < 3; ++a) AddDevice(a);
  m.CopyTableToPrevious();
  Edit([](NodeTable&, ProjectImage&, NodeTable& previous) {
    previous[S(3)].Address = 3;  // empty now, but held before the search
  });
  EXPECT_EQ(m.FindFreeSlot(), S(4));

  Edit([](NodeTable&, ProjectImage&, NodeTable& previous) {
    previous[S(3)].Address = kEmptyAddress;
  });
  EXPECT_EQ(m.FindFreeSlot(), S(3));
}

TEST_F(NodeTableTest, FindFreeSlotIgnoresGroupSlotsAndReportsAFullLine) {
  for (int a = 0; a < 64; ++a) AddDevice(a);
  m.CopyTableToPrevious();
  EXPECT_FALSE(m.FindFreeSlot());  // group slots 64..79 are empty but never offered
}

TEST_F(NodeTableTest, SlotOfLightOnATableWithOneDeviceAtSlot17) {
  AddDevice(17);
  EXPECT_EQ(m.SlotOfLight(0), S(17));
  EXPECT_FALSE(m.SlotOfLight(1));  // 255 in the table's terms
  EXPECT_FALSE(m.SlotOfLight(-1));
  EXPECT_FALSE(m.SlotOfGroup(0));
  // A position no table can reach finds nothing (and must not overflow on the way).
  EXPECT_FALSE(m.SlotOfLight(std::numeric_limits<int>::max()));
  EXPECT_FALSE(m.SlotOfGroup(std::numeric_limits<int>::max()));
}

TEST_F(NodeTableTest, PositionsCountOnlyUsedSlotsOfTheirKind) {
  AddDevice(2);
  AddDevice(9);
  AddGroup(0);
  AddGroup(6);
  Edit([](NodeTable& t, ProjectImage&, NodeTable&) {
    t[S(65)].Address = 1;
    t[S(65)].Kind = 0xFF;  // an empty group that was removed
    t[S(3)].Kind = 0;      // empty slot: Address 0xFF
  });
  EXPECT_EQ(m.SlotOfLight(1), S(9));
  EXPECT_EQ(m.SlotOfGroup(0), S(64));
  EXPECT_EQ(m.SlotOfGroup(1), S(70));
  EXPECT_FALSE(m.SlotOfGroup(2));
  EXPECT_EQ(m.CountDevices(), 2);
  EXPECT_EQ(m.CountGroups(), 2);
}

TEST_F(NodeTableTest, ClearSlotZeroesScenesParametersMembershipsAndKeepsTheRest) {
  Edit([](NodeTable& t, ProjectImage&, NodeTable&) {
    FillRecord(t[S(0)], 0x10);
    t[S(0)].Address = 0;
  });
  const auto before = BytesOf(m.record(S(0)));

  m.ClearSlot(S(0));

  const auto after = BytesOf(m.record(S(0)));
  for (std::size_t i = 0; i < after.size(); ++i) {
    uint8_t expected = before[i];
    if (i == 0) expected = 0xFF;
    if (i == 68) expected = 1;             // Changed
    if (i >= 15 && i <= 62) expected = 0;  // scenes, parameter block, memberships
    EXPECT_EQ(after[i], expected) << "offset " << i;
  }
  // Kind (1), DeviceType (14) and both overlays (2, 71) are among the bytes kept.
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[14], before[14]);
  EXPECT_EQ(m.Image().FullRebuild(), before[2]);
  EXPECT_EQ(m.Image().FeedbackCyclic(), before[71]);
}

TEST_F(NodeTableTest, MoveIntoSlotZeroOverwritesBothOverlays) {
  Edit([](NodeTable& t, ProjectImage& image, NodeTable&) {
    image.FullRebuild() = 1;
    image.FeedbackCyclic() = 1;
    FillRecord(t[S(5)], 0x40);
    t[S(5)].Address = 5;
    t[S(5)].Kind = 0;
  });
  const auto moved = BytesOf(m.record(S(5)));

  ASSERT_TRUE(m.MoveRecord(S(5), S(0)));

  EXPECT_EQ(m.Image().FullRebuild(), moved[2]);
  EXPECT_EQ(m.Image().FeedbackCyclic(), moved[71]);
  auto expected = moved;
  expected[0] = 0;
  EXPECT_EQ(BytesOf(m.record(S(0))), expected);
  auto left = moved;
  left[0] = 0xFF;  // the old slot only reads as empty
  EXPECT_EQ(BytesOf(m.record(S(5))), left);
}

TEST_F(NodeTableTest, MoveOutOfSlotZeroLeavesTheOverlaysAndCopiesThem) {
  AddDevice(0);
  Edit([](NodeTable& t, ProjectImage& image, NodeTable&) {
    image.FullRebuild() = 1;
    image.FeedbackCyclic() = 1;
    t[S(0)].SceneLevel[2] = 99;
    t[S(0)].GroupMember[4] = 1;
  });

  ASSERT_TRUE(m.MoveRecord(S(0), S(9)));

  EXPECT_EQ(m.record(S(0)).Address, 0xFF);
  EXPECT_EQ(m.Image().FullRebuild(), 1);
  EXPECT_EQ(m.Image().FeedbackCyclic(), 1);
  EXPECT_EQ(m.record(S(0)).SceneLevel[2], 99);
  const NodeRecord& to = m.record(S(9));
  EXPECT_EQ(to.Address, 9);
  EXPECT_EQ(to.Kind, 0);
  EXPECT_EQ(to.Reserved2[0], 1);
  EXPECT_EQ(to.Reserved71, 1);
  EXPECT_EQ(to.SceneLevel[2], 99);
  EXPECT_EQ(to.GroupMember[4], 1);
  EXPECT_EQ(m.CountDevices(), 1);
}

TEST_F(NodeTableTest, MoveRefusesGroupSlots) {
  AddGroup(2);
  AddDevice(4);
  const ProjectModel before = m;
  EXPECT_FALSE(m.MoveRecord(S(66), S(7)));
  EXPECT_FALSE(m.MoveRecord(S(4), S(70)));
  EXPECT_TRUE(std::ranges::equal(m.Image().bytes(), before.Image().bytes()));
}

// False means that nothing was created, both for a group that exists and for a number outside
// 0..15, so it doesn't tell the two apart.
TEST_F(NodeTableTest, EnsureGroupCreatesOnceAndTellsWhenItDid) {
  EXPECT_TRUE(m.EnsureGroup(3));
  EXPECT_EQ(m.record(S(67)).Address, 3);
  EXPECT_EQ(m.record(S(67)).Kind, 1);

  // Only a created group asks the caller for a tree rebuild.
  EXPECT_FALSE(m.EnsureGroup(3));
  EXPECT_FALSE(m.EnsureGroup(16));
  EXPECT_FALSE(m.EnsureGroup(-1));
  EXPECT_EQ(m.CountGroups(), 1);
}

TEST_F(NodeTableTest, WriteFixedTextsWritesEveryFieldWithZeroPadding) {
  Edit([](NodeTable&, ProjectImage& image, NodeTable&) {
    std::fill(image.bytes().begin() + 6192, image.bytes().end(), uint8_t{0xAA});
  });
  m.WriteFixedTexts();

  std::array<uint8_t, 186> expected{};
  auto put = [&](std::size_t at, std::string_view text) {
    std::memcpy(expected.data() + at - 6192, text.data(), text.size());
  };
  put(6192, "Dali Balast ");
  put(6207, "Dali group ");
  put(6222, "Dali Emergency ");
  for (int i = 0; i < 5; ++i) put(6247 + 25 * i, " ");
  put(6372, "\xB7\x4F\xB7\x4F\xB7\x4F");
  EXPECT_TRUE(std::ranges::equal(m.Image().bytes().subspan(6192), expected));
}

struct NormaliseCase {
  uint8_t switchOnNew, onFade, switchOff;
  int shownSwitchOnNew, shownOnTime, shownFade, shownSwitchOff;
};
class NormaliseTest : public NodeTableTest, public ::testing::WithParamInterface<NormaliseCase> {};

TEST_P(NormaliseTest, OutOfRangeBytesShowAndStoreAsZero) {
  const auto c = GetParam();
  Edit([&](NodeTable& t, ProjectImage&, NodeTable&) {
    NodeRecord& r = t[S(4)];
    r.PowerOnLevel = 200;  // shown as it is
    r.SwitchOnNewValue = c.switchOnNew;
    r.OnFadeTimes = c.onFade;
    r.SwitchOffTime = c.switchOff;
  });
  const NodeRecord& r = m.record(S(4));
  const auto shown = m.NormaliseForDisplay(S(4));
  EXPECT_EQ(shown.powerOnLevel, 200);
  EXPECT_EQ(shown.switchOnNewValue, c.shownSwitchOnNew);
  EXPECT_EQ(shown.switchOnTime, c.shownOnTime);
  EXPECT_EQ(shown.fadeTime, c.shownFade);
  EXPECT_EQ(shown.switchOffTime, c.shownSwitchOff);
  EXPECT_EQ(r.SwitchOnNewValue, c.shownSwitchOnNew);
  EXPECT_EQ(r.SwitchOffTime, c.shownSwitchOff);
  EXPECT_EQ(r.OnFadeTimes, c.onFade);
  EXPECT_EQ(r.PowerOnLevel, 200);
}

INSTANTIATE_TEST_SUITE_P(Cases, NormaliseTest,
                         ::testing::Values(NormaliseCase{1, 0x3A, 15, 1, 0xA, 3, 15},
                                           NormaliseCase{2, 0xF0, 16, 0, 0, 15, 0},
                                           NormaliseCase{0xFF, 0x0F, 0xFF, 0, 15, 0, 0}));

}  // namespace
