#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "sim/DaliCommands.h"
#include "sim/DaliLine.h"

namespace {

using sim::BackwardFrame;
using sim::ControlGear;
using sim::DaliLine;
using sim::GearConfig;
namespace dali = sim::dali;

// Builds a gear from the values that matter to the search. Short address 0xFF means that it has
// none, and type 1 makes it an emergency unit. Gear that a search must tell apart need different
// random addresses, as the default is the same for all.
GearConfig Gear(uint8_t shortAddress, uint32_t random = 0x123456, uint8_t type = 0) {
  GearConfig g;
  g.shortAddress = shortAddress;
  g.randomAddress = random;
  g.deviceType = type;
  return g;
}

// A short address travels in bits 1 to 6, with the lowest bit set for a command: address 5 gives
// 11. With that bit clear the second byte is an arc power level, so Cmd(5) - 1 = 10 sets the
// level. The special commands take a short address as data in the same form.
constexpr uint8_t Cmd(uint8_t a) {
  return static_cast<uint8_t>(a * 2 + 1);
}

class LineTest : public ::testing::Test {
 protected:
  // Silence and a collision both become nullopt here, so a test that has to tell them apart must
  // call forward itself.
  std::optional<uint8_t> ask(uint8_t first, uint8_t second) {
    const BackwardFrame b = line_.forward(first, second);
    if (b.kind == BackwardFrame::Kind::Value) return b.value;
    return std::nullopt;
  }
  // The clock does not move between the two frames, so they always fall within the time allowed
  // for a repeat.
  void twice(uint8_t first, uint8_t second) {
    line_.forward(first, second);
    line_.forward(first, second);
  }
  // TERMINATE comes first so that no gear keeps an earlier initialise state and its remaining
  // time. Operand 0x00 then addresses all gear, with or without a short address.
  void initialiseAll() {
    line_.forward(dali::kTerminate, 0);
    twice(dali::kInitialise, 0x00);
  }
  // The search address goes out as three bytes, high byte first; 0x000B01 becomes 0x00, 0x0B and
  // 0x01. COMPARE is answered by gear whose random address is not above it, while the commands for
  // the selected gear need an exact match.
  void setSearch(uint32_t s) {
    line_.forward(dali::kSearchAddrH, static_cast<uint8_t>(s >> 16));
    line_.forward(dali::kSearchAddrM, static_cast<uint8_t>(s >> 8));
    line_.forward(dali::kSearchAddrL, static_cast<uint8_t>(s));
  }

  // Declared before line_, because members are built in this order and the line is given the
  // clock.
  platform::FakeClock clock_;
  DaliLine line_{clock_};
};

// --- The send-twice rule of configuration commands ----------------------------------------------

struct RepeatCase {
  // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores but
  // no blanks.
  std::string name;
  std::vector<int64_t> gapsMs;  // time before each further ADD TO GROUP 3 frame
  bool otherFrameBetween;       // a QUERY STATUS to another gear after the first frame
  bool taken;
};
// GoogleTest finds this function by the argument's type and prints the name; otherwise a failure
// would show the raw bytes of the case.
void PrintTo(const RepeatCase& c, std::ostream* os) {
  *os << c.name;
}

class RepeatRule : public LineTest, public ::testing::WithParamInterface<RepeatCase> {};

// A frame that comes too late is not a repeat but counts as a new first one. With gaps of 150 and
// 20 ms the frames arrive at 0, 150 and 170: the second misses the first, and the third completes
// a pair with the second.
TEST_P(RepeatRule, AddToGroupIsTakenOnlyAsAPairWithin100Ms) {
  const RepeatCase& c = GetParam();
  line_.addGear(Gear(0));
  // The frame in between goes to this second gear. It still breaks the pair of gear 0, so the
  // repeat must follow directly on the line and not just at the addressed gear.
  line_.addGear(Gear(1, 0x222222));
  const uint8_t addToGroup3 = dali::kAddToGroup + 3;
  line_.forward(Cmd(0), addToGroup3);
  if (c.otherFrameBetween) line_.forward(Cmd(1), dali::kQueryStatus);
  for (int64_t gap : c.gapsMs) {
    clock_.advance(gap);
    line_.forward(Cmd(0), addToGroup3);
  }
  // Group 3 is bit 3, so 0x0008 means that this group and no other was joined.
  EXPECT_EQ(line_.gear(0).groups() == 0x0008, c.taken);
  EXPECT_EQ(line_.gear(1).groups(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepeatRule,
    ::testing::Values(RepeatCase{"Once", {}, false, false},
                      RepeatCase{"TwiceAtOnce", {0}, false, true},
                      RepeatCase{"Twice100MsApart", {100}, false, true},
                      RepeatCase{"Twice150MsApart", {150}, false, false},
                      RepeatCase{"TwiceWithAnotherFrameBetween", {10}, true, false},
                      RepeatCase{"LateFirstThenPairWithTheThird", {150, 20}, false, true}),
    [](const auto& info) { return info.param.name; });

// A single frame must change nothing, or one disturbed transmission could start a search or throw
// away a random address.
TEST_F(LineTest, InitialiseAndRandomiseNeedTheRepeatToo) {
  line_.addGear(Gear(0xFF, 0x000010));
  line_.forward(dali::kInitialise, 0x00);
  EXPECT_FALSE(line_.gear(0).initialising());
  line_.forward(dali::kInitialise, 0x00);
  EXPECT_TRUE(line_.gear(0).initialising());

  line_.forward(dali::kRandomise, 0);
  EXPECT_EQ(line_.gear(0).randomAddress(), 0x000010u);
  line_.forward(dali::kRandomise, 0);
  EXPECT_NE(line_.gear(0).randomAddress(), 0x000010u);

  // Gear configured alike still draw different random addresses.
  DaliLine alike(clock_);
  // Both gear start from the same configuration. If the draw depended on that alone, they would
  // get equal addresses and no search could ever separate them.
  alike.addGear(Gear(0xFF, 0x000010));
  alike.addGear(Gear(0xFF, 0x000010));
  // INITIALISE has to be complete before RANDOMISE, which is for gear in the initialise state.
  // Each command appears twice in a row to form its pair.
  for (uint8_t first : {dali::kInitialise, dali::kInitialise, dali::kRandomise, dali::kRandomise}) {
    alike.forward(first, 0);
  }
  EXPECT_NE(alike.gear(0).randomAddress(), 0x000010u);
  EXPECT_NE(alike.gear(0).randomAddress(), alike.gear(1).randomAddress());
}

// --- Initialise state ---------------------------------------------------------------------------

TEST_F(LineTest, InitialiseWithFFSelectsOnlyGearWithoutShortAddress) {
  // Gear with and without a short address alternate, so a selection by position instead of by
  // address would show.
  line_.addGear(Gear(3, 0x100000));
  line_.addGear(Gear(0xFF, 0x200000));
  line_.addGear(Gear(7, 0x300000));
  line_.addGear(Gear(0xFF, 0x400000));
  line_.forward(dali::kTerminate, 0);
  twice(dali::kInitialise, 0xFF);
  // The number given to gear() is the position on the line and not the short address.
  EXPECT_FALSE(line_.gear(0).initialising());
  EXPECT_TRUE(line_.gear(1).initialising());
  EXPECT_FALSE(line_.gear(2).initialising());
  EXPECT_TRUE(line_.gear(3).initialising());

  // A single address: only the gear with short address 7.
  line_.forward(dali::kTerminate, 0);
  // The operand has the form of a command address byte, here 7 * 2 + 1 = 15.
  twice(dali::kInitialise, Cmd(7));
  EXPECT_FALSE(line_.gear(1).initialising());
  EXPECT_TRUE(line_.gear(2).initialising());
}

TEST_F(LineTest, InitialiseStateLastsFifteenMinutesAndInitialiseRestartsIt) {
  line_.addGear(Gear(0xFF, 0x000100));
  initialiseAll();
  setSearch(0xFFFFFF);
  clock_.advance(15 * 60 * 1000 - 1);
  EXPECT_EQ(ask(dali::kCompare, 0), dali::kYes);
  clock_.advance(1);
  EXPECT_EQ(ask(dali::kCompare, 0), std::nullopt);
  EXPECT_FALSE(line_.gear(0).initialising());

  twice(dali::kInitialise, 0x00);
  clock_.advance(int64_t{10} * 60 * 1000);
  twice(dali::kInitialise, 0x00);  // restarts the window
  clock_.advance(int64_t{10} * 60 * 1000);
  EXPECT_EQ(ask(dali::kCompare, 0), dali::kYes);
  line_.forward(dali::kTerminate, 0);
  EXPECT_EQ(ask(dali::kCompare, 0), std::nullopt);
}

// The renewal a long search relies on: INITIALISE 0xFF 12 minutes in restarts the window of the
// gear still without a short address only; an addressed gear's window closes 15 minutes after
// the first INITIALISE, so it no longer takes PROGRAM SHORT ADDRESS even when selected.
TEST_F(LineTest, InitialiseOfTheUnaddressedRestartsOnlyTheirWindow) {
  line_.addGear(Gear(0xFF, 0x000100));
  line_.addGear(Gear(0xFF, 0x000200));
  initialiseAll();
  setSearch(0x000100);
  line_.forward(dali::kProgramShortAddress, Cmd(4));
  ASSERT_EQ(line_.gear(0).shortAddress(), 4);

  clock_.advance(int64_t{12} * 60 * 1000);
  twice(dali::kInitialise, 0xFF);
  clock_.advance(int64_t{3} * 60 * 1000);
  EXPECT_FALSE(line_.gear(0).initialising());
  EXPECT_TRUE(line_.gear(1).initialising());
  line_.forward(dali::kProgramShortAddress, Cmd(9));
  EXPECT_EQ(line_.gear(0).shortAddress(), 4);
  setSearch(0xFFFFFF);
  EXPECT_EQ(ask(dali::kCompare, 0), dali::kYes);  // gear 1 alone
  // Its window runs 15 minutes from the renewal.
  clock_.advance(12 * 60 * 1000 - 1);
  EXPECT_EQ(ask(dali::kCompare, 0), dali::kYes);
  clock_.advance(1);
  EXPECT_EQ(ask(dali::kCompare, 0), std::nullopt);
}

// --- Selection by search address ----------------------------------------------------------------

TEST_F(LineTest, QueryShortAddressAnswersOnlyForTheSelectedGear) {
  // The random addresses lie apart in ascending order, so each search below can match one gear
  // exactly or fall between two.
  line_.addGear(Gear(0xFF, 0x000A00));
  line_.addGear(Gear(12, 0x000B00));
  line_.addGear(Gear(0xFF, 0x000C00));
  initialiseAll();

  setSearch(0x000B00);
  // The answer has the form of an address byte too: 12 * 2 + 1 = 25.
  EXPECT_EQ(ask(dali::kQueryShortAddress, 0), Cmd(12));
  setSearch(0x000C00);
  EXPECT_EQ(ask(dali::kQueryShortAddress, 0), 0xFF);  // selected, no short address
  // One above the address of gear 1. COMPARE would be answered here, but this query needs
  // equality.
  setSearch(0x000B01);
  EXPECT_EQ(ask(dali::kQueryShortAddress, 0), std::nullopt);

  // PROGRAM SHORT ADDRESS and WITHDRAW reach the selected gear only.
  setSearch(0x000A00);
  line_.forward(dali::kProgramShortAddress, Cmd(4));
  line_.forward(dali::kWithdraw, 0);
  EXPECT_EQ(line_.gear(0).shortAddress(), 4);
  EXPECT_TRUE(line_.gear(0).withdrawn());
  EXPECT_EQ(line_.gear(2).shortAddress(), 0xFF);
  EXPECT_FALSE(line_.gear(2).withdrawn());
  // Withdrawing ends the part in COMPARE, not the initialise state, so the gear still confirms its
  // new address.
  EXPECT_EQ(ask(dali::kVerifyShortAddress, Cmd(4)), dali::kYes);
  // A withdrawn gear no longer answers COMPARE.
  setSearch(0x000A00);
  // The other two random addresses are higher than 0x000A00, so gear 0 would be the only one to
  // answer.
  EXPECT_EQ(ask(dali::kCompare, 0), std::nullopt);
  // PROGRAM SHORT ADDRESS 0xFF deletes the address.
  line_.forward(dali::kProgramShortAddress, 0xFF);
  EXPECT_EQ(line_.gear(0).shortAddress(), 0xFF);

  line_.forward(dali::kTerminate, 0);
  setSearch(0x000B00);
  // The search address matches gear 1 again, but after TERMINATE that is no longer enough.
  EXPECT_EQ(ask(dali::kQueryShortAddress, 0), std::nullopt);
}

// Gear that answer at the same time overlay each other on the line. The two at address 5 report
// types 6 and 1, which gives a collision; the two at address 9 both report 6, which reads as one
// answer.
TEST_F(LineTest, AnswersSuperimposeEqualAsOneAndDifferentAsFramingError) {
  line_.addGear(Gear(0xFF, 0x000001));
  line_.addGear(Gear(0xFF, 0x000002));
  line_.addGear(Gear(5, 0x000003, 6));
  line_.addGear(Gear(5, 0x000004, 1));
  line_.addGear(Gear(9, 0x000005, 6));
  line_.addGear(Gear(9, 0x000006, 6));
  initialiseAll();
  setSearch(0xFFFFFF);
  // All six gear say yes together. A search relies on this, since it needs to know whether any
  // gear is in the range and not how many.
  const BackwardFrame compare = line_.forward(dali::kCompare, 0);
  EXPECT_EQ(compare.kind, BackwardFrame::Kind::Value);
  EXPECT_EQ(compare.value, dali::kYes);

  // The kind is checked on the frame itself, because ask would give nullopt for the collision and
  // for the silence of address 20 alike.
  EXPECT_EQ(line_.forward(Cmd(5), dali::kQueryDeviceType).kind, BackwardFrame::Kind::Collision);
  const BackwardFrame same = line_.forward(Cmd(9), dali::kQueryDeviceType);
  EXPECT_EQ(same.kind, BackwardFrame::Kind::Value);
  EXPECT_EQ(same.value, 6);
  EXPECT_EQ(line_.forward(Cmd(20), dali::kQueryDeviceType).kind, BackwardFrame::Kind::None);
}

// --- Groups, scenes, levels ---------------------------------------------------------------------

TEST_F(LineTest, GroupBitsAndScenesAreStoredAndQueriedInTheirLayout) {
  line_.addGear(Gear(2));
  line_.addGear(Gear(3, 0x654321));
  // Groups 0 and 2 are bits 0 and 2 of the low byte, 0x05. Group 15 is the top bit of the high
  // byte, 0x80.
  for (uint8_t g : {0, 2, 15}) twice(Cmd(2), dali::kAddToGroup + g);
  EXPECT_EQ(ask(Cmd(2), dali::kQueryGroups0To7), 0x05);
  EXPECT_EQ(ask(Cmd(2), dali::kQueryGroups8To15), 0x80);
  twice(Cmd(2), dali::kRemoveFromGroup + 2);
  EXPECT_EQ(ask(Cmd(2), dali::kQueryGroups0To7), 0x01);

  // The value register is loaded first and by a single frame; the store command that takes its
  // content needs the repeat.
  line_.forward(dali::kDataTransferRegister, 77);
  twice(Cmd(2), dali::kStoreDtrAsScene + 5);
  line_.forward(dali::kDataTransferRegister, 0);
  // Level 0 is a stored scene level and must stay distinct from kMask, which means that the gear
  // is not part of the scene.
  twice(Cmd(2), dali::kStoreDtrAsScene + 15);
  EXPECT_EQ(ask(Cmd(2), dali::kQuerySceneLevel + 5), 77);
  EXPECT_EQ(ask(Cmd(2), dali::kQuerySceneLevel + 15), 0);
  EXPECT_EQ(ask(Cmd(2), dali::kQuerySceneLevel + 4), dali::kMask);
  twice(Cmd(2), dali::kRemoveFromScene + 5);
  EXPECT_EQ(ask(Cmd(2), dali::kQuerySceneLevel + 5), dali::kMask);

  // Group arc power and group commands reach the members only.
  line_.forward(0x80 + 2 * 15, 100);
  EXPECT_EQ(line_.gear(0).actualLevel(), 100);
  EXPECT_EQ(line_.gear(1).actualLevel(), 254);
  // A group's address byte is 0x80 plus twice its number, with the lowest bit again telling a
  // command from a level: 0x9E carries the level and 0x9F the command for group 15.
  line_.forward(0x81 + 2 * 15, dali::kOff);
  EXPECT_EQ(line_.gear(0).actualLevel(), 0);
  EXPECT_EQ(line_.gear(1).actualLevel(), 254);
}

TEST_F(LineTest, ParametersStoredFromDtrAreQueriedBack) {
  line_.addGear(Gear(5));
  // Loads the register and then sends the store command as a pair, both within the same moment of
  // the clock.
  const auto store = [&](uint8_t value, uint8_t opcode) {
    line_.forward(dali::kDataTransferRegister, value);
    twice(Cmd(5), opcode);
  };
  store(200, dali::kStoreDtrAsMaxLevel);
  store(30, dali::kStoreDtrAsMinLevel);
  store(150, dali::kStoreDtrAsPowerOnLevel);
  store(90, dali::kStoreDtrAsSystemFailureLevel);
  store(4, dali::kStoreDtrAsFadeTime);
  store(7, dali::kStoreDtrAsFadeRate);
  EXPECT_EQ(ask(Cmd(5), dali::kQueryMaxLevel), 200);
  EXPECT_EQ(ask(Cmd(5), dali::kQueryMinLevel), 30);
  EXPECT_EQ(ask(Cmd(5), dali::kQueryPowerOnLevel), 150);
  EXPECT_EQ(ask(Cmd(5), dali::kQuerySystemFailureLevel), 90);
  // One byte holds both settings, the fade time 4 in the upper half and the fade rate 7 in the
  // lower.
  EXPECT_EQ(ask(Cmd(5), dali::kQueryFadeTimeFadeRate), 0x47);
  EXPECT_EQ(ask(Cmd(5), dali::kQueryActualLevel), 200);  // clamped by the new max level

  // Arc power above max is limited and flagged; fade time 4 (2 s) shows as fade running.
  line_.forward(Cmd(5) - 1, 254);
  EXPECT_EQ(ask(Cmd(5), dali::kQueryLimitError), dali::kYes);
  // A level within the limits clears the limit error of the frame before and starts a fade from
  // 200 down to 100.
  line_.forward(Cmd(5) - 1, 100);
  const uint8_t fading = *ask(Cmd(5), dali::kQueryStatus);
  EXPECT_TRUE(fading & ControlGear::kStatusFadeRunning);
  EXPECT_FALSE(fading & ControlGear::kStatusLimitError);
  // One of the two seconds is over, so half of the 100 steps are done. The level follows the clock
  // and needs no further frame.
  clock_.advance(1000);
  EXPECT_EQ(ask(Cmd(5), dali::kQueryActualLevel), 150);  // half way from 200 to 100
  clock_.advance(1000);
  EXPECT_EQ(ask(Cmd(5), dali::kQueryActualLevel), 100);

  // Cleared first, so that the 100 read back can come only from the actual level and not from an
  // older register value.
  line_.forward(dali::kDataTransferRegister, 0);
  twice(Cmd(5), dali::kStoreActualLevelInDtr);
  EXPECT_EQ(ask(Cmd(5), dali::kQueryContentDtr), 100);
  // The maximum was set to 200 before, so 254 shows that the reset restored it.
  twice(Cmd(5), dali::kReset);
  EXPECT_EQ(ask(Cmd(5), dali::kQueryMaxLevel), 254);
  EXPECT_EQ(ask(Cmd(5), dali::kQueryResetState), dali::kYes);
}

// The two gear start alike except for the lamp fault and the missing address, and each status byte
// is compared as a whole, so an extra bit fails as well as a missing one.
TEST_F(LineTest, StatusByteFollowsTheGearState) {
  GearConfig g = Gear(0xFF);
  g.lampFailure = true;
  line_.addGear(g);
  line_.addGear(Gear(4, 0x111111));
  // After power-on, at reset values: lamp on, reset state, power failure.
  EXPECT_EQ(ask(Cmd(4), dali::kQueryStatus), ControlGear::kStatusLampArcPowerOn |
                                                 ControlGear::kStatusResetState |
                                                 ControlGear::kStatusPowerFailure);
  // The first arc power command clears the power failure bit; off clears lamp arc power on.
  line_.forward(Cmd(4), dali::kOff);
  // The reset state bit goes too, since level 0 is no longer the reset value.
  EXPECT_EQ(ask(Cmd(4), dali::kQueryStatus), 0);
  // A query of this kind is answered with yes or not at all; silence means no.
  EXPECT_EQ(ask(Cmd(4), dali::kQueryPowerFailure), std::nullopt);
  // Broadcast unaddressed (0xFD) reaches the gear without short address only.
  EXPECT_EQ(ask(0xFD, dali::kQueryStatus),
            ControlGear::kStatusLampFailure | ControlGear::kStatusResetState |
                ControlGear::kStatusMissingShortAddress | ControlGear::kStatusPowerFailure);
}

TEST_F(LineTest, ResetKeepsTheShortAddressAndDropsTheRandomAddress) {
  GearConfig g = Gear(6, 0x2A3B4C);
  g.maxLevel = 180;
  g.actualLevel = 100;
  g.groups = 0x0003;
  line_.addGear(g);
  line_.addGear(Gear(7, 0x2A3B4C));
  // The search address is taken only while initialising.
  initialiseAll();
  setSearch(0x2A3B4C);
  twice(Cmd(6), dali::kReset);
  EXPECT_EQ(line_.gear(0).shortAddress(), 6);
  EXPECT_EQ(line_.gear(0).randomAddress(), 0xFFFFFFu);
  EXPECT_EQ(line_.gear(0).searchAddress(), 0xFFFFFFu);
  for (uint8_t q :
       {dali::kQueryRandomAddressH, dali::kQueryRandomAddressM, dali::kQueryRandomAddressL}) {
    EXPECT_EQ(ask(Cmd(6), q), 0xFF) << "query " << int(q);
  }
  EXPECT_EQ(ask(Cmd(6), dali::kQueryMaxLevel), 254);
  EXPECT_EQ(ask(Cmd(6), dali::kQueryActualLevel), 254);
  EXPECT_EQ(ask(Cmd(6), dali::kQueryGroups0To7), 0);
  // The gear not addressed keeps everything.
  EXPECT_EQ(line_.gear(1).randomAddress(), 0x2A3B4Cu);
  EXPECT_EQ(line_.gear(1).searchAddress(), 0x2A3B4Cu);
}

// The gear changes its address without a search. The new address is taken from the register in the
// form of an address byte, 9 * 2 + 1 = 19.
TEST_F(LineTest, StoreDtrAsShortAddressMovesAGear) {
  line_.addGear(Gear(5));
  line_.forward(dali::kDataTransferRegister, Cmd(9));
  twice(Cmd(5), dali::kStoreDtrAsShortAddress);
  EXPECT_EQ(ask(Cmd(9), dali::kQueryControlGear), dali::kYes);
  // After the move nobody is left at the old address.
  EXPECT_EQ(ask(Cmd(5), dali::kQueryControlGear), std::nullopt);
  // DTR 0xFF broadcast deletes every short address.
  line_.forward(dali::kDataTransferRegister, 0xFF);
  twice(dali::kBroadcastCommand, dali::kStoreDtrAsShortAddress);
  EXPECT_EQ(line_.gear(0).shortAddress(), 0xFF);
  // Without a short address the gear can still be reached by broadcast.
  EXPECT_EQ(ask(dali::kBroadcastCommand, dali::kQueryMissingShortAddress), dali::kYes);
}

// --- Emergency units ----------------------------------------------------------------------------

struct EnableCase {
  std::string name;
  bool enable;
  // The frame in between goes to the same gear and is a normal query, which is enough to use up
  // the enable.
  bool frameBetween;
  uint8_t enabledType;
  uint8_t gearType;
  bool answered;
};
void PrintTo(const EnableCase& c, std::ostream* os) {
  *os << c.name;
}

class EmergencyEnable : public LineTest, public ::testing::WithParamInterface<EnableCase> {};

// ENABLE DEVICE TYPE opens the emergency commands for the next frame only. The type in that frame
// and the type of the gear must both be 1; in the other cases the query stays unanswered.
TEST_P(EmergencyEnable, QueriesAnswerOnlyRightAfterEnableDeviceType1) {
  const EnableCase& c = GetParam();
  GearConfig g = Gear(12, 0x0F0F0F, c.gearType);
  g.emergency.ratedDuration = 45;
  line_.addGear(g);
  if (c.enable) line_.forward(dali::kEnableDeviceType, c.enabledType);
  if (c.frameBetween) line_.forward(Cmd(12), dali::kQueryActualLevel);
  const std::optional<uint8_t> a = ask(Cmd(12), dali::kQueryRatedDuration);
  EXPECT_EQ(a.has_value(), c.answered);
  // The value may be read only if there was an answer, since the optional is empty in the refused
  // cases.
  if (c.answered) {
    EXPECT_EQ(*a, 45);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EmergencyEnable,
                         ::testing::Values(EnableCase{"Enabled", true, false, 1, 1, true},
                                           EnableCase{"NotEnabled", false, false, 1, 1, false},
                                           EnableCase{"FrameBetween", true, true, 1, 1, false},
                                           EnableCase{"OtherTypeEnabled", true, false, 6, 1, false},
                                           EnableCase{"NotAnEmergencyGear", true, false, 1, 0,
                                                      false}),
                         [](const auto& info) { return info.param.name; });

// The twelve expected values all differ, so two fields in exchanged places would be noticed.
TEST_F(LineTest, EmergencyQueriesReadEveryValue) {
  GearConfig g = Gear(3, 0x0A0A0A, 1);
  // The values are assigned by position, so a change in the order of the emergency members changes
  // what this line means.
  g.emergency = {200, 80, 6, 40, 180, 100, 250, 90, 0x02, 0x0B, 0x04, 0x08, 90, false, 1, 1};
  line_.addGear(g);
  const std::pair<uint8_t, uint8_t> expected[] = {
      {241, 200}, {243, 80}, {244, 6},    {245, 40},   {246, 180},  {247, 100},
      {248, 250}, {249, 90}, {251, 0x0B}, {250, 0x02}, {253, 0x08}, {252, 0x04}};
  for (auto [query, value] : expected) {
    // Each answer uses up the enable, so every query needs a new one.
    line_.forward(dali::kEnableDeviceType, 1);
    EXPECT_EQ(ask(Cmd(3), query), value) << "query " << int(query);
  }
}

// The test runs on the clock for the 30 s set below and then leaves a result, a done flag and, if
// the battery was too weak, a failure flag. Durations count in steps of 2 minutes.
TEST_F(LineTest, DurationTestRunsItsTimeThenGivesItsResult) {
  GearConfig g = Gear(4, 0x0B0B0B, 1);
  g.emergency.ratedDuration = 90;
  g.emergency.batteryDuration = 60;  // lasts 120 minutes: short of the rated 180
  g.emergency.lampEmergencyTime = 3;
  g.emergency.durationTestMs = 30'000;
  line_.addGear(g);
  // Sends the enable with each query, so the order of the checks below does not matter to the
  // device type rule.
  const auto query = [&](uint8_t q) {
    line_.forward(dali::kEnableDeviceType, 1);
    return ask(Cmd(4), q);
  };
  // A single enable covers both frames of the pair; it does not have to be sent again before the
  // repeat.
  const auto test = [&](uint8_t opcode) {
    line_.forward(dali::kEnableDeviceType, 1);
    twice(Cmd(4), opcode);
  };

  // Sent once (without the repeat) the test command is not taken.
  line_.forward(dali::kEnableDeviceType, 1);
  line_.forward(Cmd(4), dali::kStartDurationTest);
  // Taking the value without a check is part of the test: the gear has to answer here.
  EXPECT_FALSE(*query(dali::kQueryEmergencyMode) & ControlGear::kModeDurationTestRunning);

  test(dali::kStartDurationTest);
  EXPECT_TRUE(*query(dali::kQueryEmergencyMode) & ControlGear::kModeDurationTestRunning);
  // One millisecond before the end the done flag must still be missing; the next step completes
  // the 30,000 ms.
  clock_.advance(29'999);
  EXPECT_FALSE(*query(dali::kQueryEmergencyStatus) & ControlGear::kEmStatusDurationTestDone);
  clock_.advance(1);
  EXPECT_EQ(query(dali::kQueryEmergencyMode), ControlGear::kModeNormal);
  EXPECT_TRUE(*query(dali::kQueryEmergencyStatus) & ControlGear::kEmStatusDurationTestDone);
  // 60 steps are the 120 minutes that the battery lasted.
  EXPECT_EQ(query(dali::kQueryDurationTestResult), 60);
  EXPECT_EQ(query(dali::kQueryLampEmergencyTime), 5);  // 3 h + 120 min
  // 60 steps reached against 90 rated set the failure bit.
  EXPECT_TRUE(*query(dali::kQueryFailureStatus) & ControlGear::kFailureBatteryDuration);

  // A stopped test gives no result.
  test(dali::kStartFunctionTest);
  EXPECT_EQ(query(dali::kQueryEmergencyMode), ControlGear::kModeFunctionTestRunning);
  // Stopping follows the same rule as starting: an enable and then the pair.
  test(dali::kStopTest);
  clock_.advance(60'000);
  EXPECT_EQ(query(dali::kQueryEmergencyMode), ControlGear::kModeNormal);
  EXPECT_FALSE(*query(dali::kQueryEmergencyStatus) & ControlGear::kEmStatusFunctionTestDone);
}

TEST_F(LineTest, EnableKeptForTheRepeatOfATestCommandServesThatRepeatAlone) {
  line_.addGear(Gear(4, 0x0C0C0C, 1));
  // Leaves just the two running bits, so one comparison tells whether a test runs and which one.
  // The enable it sends also begins a new sequence on the line.
  const auto runningMode = [&]() {
    line_.forward(dali::kEnableDeviceType, 1);
    return *ask(Cmd(4), dali::kQueryEmergencyMode) &
           (ControlGear::kModeFunctionTestRunning | ControlGear::kModeDurationTestRunning);
  };
  // A test command sent once leaves the enable open for its repeat only: the query that follows
  // instead finds the device type closed.
  line_.forward(dali::kEnableDeviceType, 1);
  line_.forward(Cmd(4), dali::kStartFunctionTest);
  EXPECT_EQ(ask(Cmd(4), dali::kQueryEmergencyMode), std::nullopt);
  // Asked again because the first query must close the enable for good, not merely miss it.
  EXPECT_EQ(ask(Cmd(4), dali::kQueryEmergencyMode), std::nullopt);
  EXPECT_EQ(runningMode(), 0);

  // A repeat that comes too late is no repeat, and is not enabled either.
  line_.forward(dali::kEnableDeviceType, 1);
  line_.forward(Cmd(4), dali::kStartFunctionTest);
  clock_.advance(150);
  line_.forward(Cmd(4), dali::kStartFunctionTest);
  clock_.advance(10);
  // It follows the second frame after 10 ms and would complete a pair by timing alone. The late
  // second frame has already lost the enable, so no test starts.
  line_.forward(Cmd(4), dali::kStartFunctionTest);
  EXPECT_EQ(runningMode(), 0);

  // The pair right after one ENABLE DEVICE TYPE 1 is taken.
  line_.forward(dali::kEnableDeviceType, 1);
  // Both frames arrive at the same clock time and directly after the enable, so the pair is
  // complete and still enabled.
  twice(Cmd(4), dali::kStartFunctionTest);
  EXPECT_EQ(runningMode(), ControlGear::kModeFunctionTestRunning);
}

// --- Fault switches -----------------------------------------------------------------------------

TEST_F(LineTest, SilentGearAndGearMissingOneQuery) {
  GearConfig silent = Gear(1);
  // Suppresses the answers of the gear and nothing else, so its state has to be read from the
  // object instead of the line.
  silent.silent = true;
  GearConfig deaf = Gear(2, 0x777777);
  // Drops one single query code, here the one for scene 5; the neighbouring scene 6 is still
  // answered.
  deaf.ignoredQuery = dali::kQuerySceneLevel + 5;
  line_.addGear(silent);
  line_.addGear(deaf);
  EXPECT_EQ(ask(Cmd(1), dali::kQueryDeviceType), std::nullopt);
  twice(Cmd(1), dali::kAddToGroup + 1);  // still acts on commands
  EXPECT_EQ(line_.gear(0).groups(), 0x0002);
  EXPECT_EQ(ask(Cmd(2), dali::kQuerySceneLevel + 5), std::nullopt);
  // kMask is a real answer, from a gear without a level for this scene, and differs from the
  // silence one line above.
  EXPECT_EQ(ask(Cmd(2), dali::kQuerySceneLevel + 6), dali::kMask);
}

}  // namespace
