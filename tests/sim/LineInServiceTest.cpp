// A line in service as a DALI client sees it through the frame window: gear that share a short
// address, gear with a factory or stale address, a failed gear, and the frames that reach one
// address or the gear without one (INITIALISE 0AAAAAA1 and 0xFF, the random-address queries), as
// IEC 62386-102 describes them. Then the searches a client builds on them, run over the example
// lines with the tool's own search step, with the simulator's state as the oracle: the duplicates
// found and resolved, a failed gear's replacement addressed, and no other gear touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/RunNow.h"
#include "platform/clock/Clock.h"
#include "sim/DaliCommands.h"
#include "sim/Gateway.h"
#include "sim/LineFile.h"
#include "sim/LineState.h"
#include "tests/sim/SimTestSupport.h"

namespace {

using sim::Gateway;
using simtest::Exchange;
using simtest::Gear;
namespace dali = sim::dali;

constexpr uint8_t kSend = 170, kSendTwice = 171;
constexpr uint8_t kNoAnswer = Gateway::kStatusNoAnswer;
constexpr uint8_t kAnswered = Gateway::kStatusAnswered;
constexpr uint8_t kCollision = Gateway::kStatusFramingError;

constexpr uint8_t Cmd(uint8_t a) {
  return static_cast<uint8_t>(a * 2 + 1);
}
constexpr uint8_t GroupCmd(uint8_t g) {
  return static_cast<uint8_t>(0x81 + 2 * g);
}

struct Frame {
  uint8_t code, d1, d2;
};

sim::GearConfig With(sim::GearConfig g, void (*change)(sim::GearConfig&)) {
  change(g);
  return g;
}

// --- Backward frames of several gear ------------------------------------------------------------

struct CollisionCase {
  std::string name;
  std::vector<sim::GearConfig> gear;
  std::vector<Frame> before;  // frames that set the query up (DTR, ENABLE DEVICE TYPE, a search)
  Frame query;
  uint8_t status, value;
  uint8_t senders;  // gear whose backward frames met on the line
};
void PrintTo(const CollisionCase& c, std::ostream* os) {
  *os << c.name;
}

class Collisions : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(Collisions, DifferentBackwardFramesReadAsFramingErrorAndEqualOnesAsOne) {
  const CollisionCase& c = GetParam();
  platform::FakeClock clock;
  Gateway gw(clock);
  for (const sim::GearConfig& g : c.gear) gw.line().addGear(g);
  for (const Frame& f : c.before) Exchange(gw, f.code, f.d1, f.d2);
  std::optional<sim::BackwardFrame> first;
  gw.line().setMonitor([&](uint8_t, uint8_t, const sim::BackwardFrame& b) {
    if (!first) first = b;
  });
  const simtest::WindowAnswer a = Exchange(gw, c.query.code, c.query.d1, c.query.d2);
  EXPECT_EQ(a.status, c.status);
  EXPECT_EQ(a.value, c.value);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->senders, c.senders);
}

const std::vector<Frame> kEnableEmergency = {{kSend, dali::kEnableDeviceType, 1}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Collisions,
    ::testing::Values(
        CollisionCase{
            "OneGearAnswers", {Gear(5, 0x100000, 6)}, {}, {kSend, Cmd(5), 153}, kAnswered, 6, 1},
        CollisionCase{"NobodyAtTheAddress",
                      {Gear(5, 0x100000, 6)},
                      {},
                      {kSend, Cmd(6), 153},
                      kNoAnswer,
                      0,
                      0},
        CollisionCase{"SharedAddressSameTypeOverlapsUnseen",
                      {Gear(5, 0x100000, 6), Gear(5, 0x200000, 6)},
                      {},
                      {kSend, Cmd(5), 153},
                      kAnswered,
                      6,
                      2},
        CollisionCase{"SharedAddressDifferentTypesCollide",
                      {Gear(5, 0x100000, 6), Gear(5, 0x200000, 0)},
                      {},
                      {kSend, Cmd(5), 153},
                      kCollision,
                      0,
                      2},
        CollisionCase{"SharedAddressAnyoneThereIsYes",
                      {Gear(5, 0x100000, 6), Gear(5, 0x200000, 0)},
                      {},
                      {kSend, Cmd(5), dali::kQueryControlGear},
                      kAnswered,
                      dali::kYes,
                      2},
        CollisionCase{"RandomHighBytesDifferCollide",
                      {Gear(5, 0x10AAAA), Gear(5, 0x20AAAA)},
                      {},
                      {kSend, Cmd(5), dali::kQueryRandomAddressH},
                      kCollision,
                      0,
                      2},
        CollisionCase{"RandomHighBytesAlikeOverlapUnseen",
                      {Gear(5, 0x10AAAA), Gear(5, 0x10BBBB)},
                      {},
                      {kSend, Cmd(5), dali::kQueryRandomAddressH},
                      kAnswered,
                      0x10,
                      2},
        CollisionCase{"RandomMiddleBytesDifferCollide",
                      {Gear(5, 0x10AAAA), Gear(5, 0x10BBBB)},
                      {},
                      {kSend, Cmd(5), dali::kQueryRandomAddressM},
                      kCollision,
                      0,
                      2},
        CollisionCase{"ThreeGearTwoAlikeOneDifferent",
                      {Gear(5, 0x100000, 6), Gear(5, 0x200000, 6), Gear(5, 0x300000, 0)},
                      {},
                      {kSend, Cmd(5), 153},
                      kCollision,
                      0,
                      3},
        CollisionCase{"SilentPartnerLeavesTheOtherAnswerAlone",
                      {Gear(5, 0x100000, 6),
                       With(Gear(5, 0x200000, 0), [](sim::GearConfig& g) { g.silent = true; })},
                      {},
                      {kSend, Cmd(5), 153},
                      kAnswered,
                      6,
                      1},
        CollisionCase{"FailedPartnerIsNoLongerOnTheLine",
                      {Gear(5, 0x100000, 6),
                       With(Gear(5, 0x200000, 0), [](sim::GearConfig& g) { g.failed = true; })},
                      {},
                      {kSend, Cmd(5), 153},
                      kAnswered,
                      6,
                      1},
        CollisionCase{"FailedGearAloneAnswersNothing",
                      {With(Gear(5, 0x200000, 0), [](sim::GearConfig& g) { g.failed = true; })},
                      {},
                      {kSend, Cmd(5), dali::kQueryControlGear},
                      kNoAnswer,
                      0,
                      0},
        CollisionCase{"GroupMembersDiffer",
                      {With(Gear(1, 0x100000, 6), [](sim::GearConfig& g) { g.groups = 1u << 3; }),
                       With(Gear(2, 0x200000, 0), [](sim::GearConfig& g) { g.groups = 1u << 3; })},
                      {},
                      {kSend, GroupCmd(3), 153},
                      kCollision,
                      0,
                      2},
        CollisionCase{"BroadcastReachesEveryGear",
                      {Gear(1, 0x100000), Gear(2, 0x200000)},
                      {},
                      {kSend, dali::kBroadcastCommand, dali::kQueryRandomAddressH},
                      kCollision,
                      0,
                      2},
        CollisionCase{"BroadcastUnaddressedReachesTheGearWithoutAddressOnly",
                      {Gear(1, 0x100000), Gear(0xFF, 0x300000)},
                      {},
                      {kSend, 0xFD, dali::kQueryRandomAddressH},
                      kAnswered,
                      0x30,
                      1},
        CollisionCase{"TwoGearWithoutAddressCollide",
                      {Gear(0xFF, 0x300000), Gear(0xFF, 0x400000)},
                      {},
                      {kSend, 0xFD, dali::kQueryRandomAddressH},
                      kCollision,
                      0,
                      2},
        CollisionCase{"QuerySentTwiceCollidesInItsFirstFrame",
                      {Gear(5, 0x10AAAA), Gear(5, 0x20AAAA)},
                      {},
                      {kSendTwice, Cmd(5), dali::kQueryRandomAddressH},
                      kCollision,
                      0,
                      2},
        CollisionCase{"EmergencyUnitsAtOneAddress",
                      {With(Gear(4, 0x100000, 1),
                            [](sim::GearConfig& g) { g.emergency.batteryCharge = 254; }),
                       With(Gear(4, 0x200000, 1),
                            [](sim::GearConfig& g) { g.emergency.batteryCharge = 90; })},
                      kEnableEmergency,
                      {kSend, Cmd(4), 241},
                      kCollision,
                      0,
                      2},
        CollisionCase{
            "IdentificationNumbersInMemoryBank0",
            {With(Gear(5, 0x100000), [](sim::GearConfig& g) { g.identificationNumber = 0x1111; }),
             With(Gear(5, 0x200000), [](sim::GearConfig& g) { g.identificationNumber = 0x2222; })},
            {{kSend, dali::kDataTransferRegister1, 0}, {kSend, dali::kDataTransferRegister, 0x12}},
            {kSend, Cmd(5), dali::kReadMemoryLocation},
            kCollision,
            0,
            2},
        CollisionCase{"TwoSelectedGearWithOneRandomAddressAnswerTheirShortAddresses",
                      {Gear(3, 0x123456), Gear(7, 0x123456)},
                      {{kSend, dali::kTerminate, 0},
                       {kSendTwice, dali::kInitialise, 0x00},
                       {kSend, dali::kSearchAddrH, 0x12},
                       {kSend, dali::kSearchAddrM, 0x34},
                       {kSend, dali::kSearchAddrL, 0x56}},
                      {kSend, dali::kQueryShortAddress, 0},
                      kCollision,
                      0,
                      2},
        CollisionCase{"VerifyShortAddressOfASharedAddressIsYes",
                      {Gear(5, 0x100000), Gear(5, 0x200000), Gear(6, 0x300000)},
                      {{kSend, dali::kTerminate, 0}, {kSendTwice, dali::kInitialise, 0x00}},
                      {kSend, dali::kVerifyShortAddress, Cmd(5)},
                      kAnswered,
                      dali::kYes,
                      2}),
    [](const auto& info) { return info.param.name; });

// A command draws no backward frame, so a shared address shows nothing: every gear there acts on
// it, and the gateway acknowledges it as for one gear.
TEST(SharedAddress, EveryGearThereActsOnACommand) {
  platform::FakeClock clock;
  Gateway gw(clock);
  gw.line().addGear(Gear(5, 0x100000));
  gw.line().addGear(Gear(5, 0x200000));
  gw.line().addGear(Gear(6, 0x300000));
  const simtest::WindowAnswer a = Exchange(gw, kSendTwice, Cmd(5), dali::kAddToGroup + 9);
  EXPECT_EQ(a.status, kAnswered);
  EXPECT_EQ(gw.line().gear(0).groups(), 1u << 9);
  EXPECT_EQ(gw.line().gear(1).groups(), 1u << 9);
  EXPECT_EQ(gw.line().gear(2).groups(), 0u);
  ASSERT_EQ(gw.line().gearAt(5).size(), 2u);
  EXPECT_EQ(gw.line().gearAt(6).size(), 1u);
  EXPECT_TRUE(gw.line().gearAt(7).empty());
}

// --- INITIALISE: all, the gear without a short address, one short address ------------------------

// The line every INITIALISE case starts from: two gear share 5, one holds 7, two have no short
// address, one holds 63, and a failed gear holds 9.
std::vector<sim::GearConfig> InitialiseLine() {
  sim::GearConfig failed = Gear(9, 0x700000);
  failed.failed = true;
  return {Gear(5, 0x100000),
          Gear(5, 0x200000),
          Gear(7, 0x300000),
          Gear(0xFF, 0x400000),
          Gear(0xFF, 0x500000),
          Gear(63, 0x600000),
          failed};
}

struct InitialiseCase {
  std::string name;
  uint8_t data;
  bool repeated;               // sent twice within 100 ms (code 171), as the standard asks
  std::vector<bool> expected;  // which gear of InitialiseLine() joined the search
};
void PrintTo(const InitialiseCase& c, std::ostream* os) {
  *os << c.name;
}

class Initialise : public ::testing::TestWithParam<InitialiseCase> {};

TEST_P(Initialise, OpensTheSearchForTheGearItNames) {
  const InitialiseCase& c = GetParam();
  platform::FakeClock clock;
  Gateway gw(clock);
  for (const sim::GearConfig& g : InitialiseLine()) gw.line().addGear(g);
  Exchange(gw, kSend, dali::kTerminate, 0);
  Exchange(gw, c.repeated ? kSendTwice : kSend, dali::kInitialise, c.data);
  bool any = false;
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    EXPECT_EQ(gw.line().gear(i).initialising(), c.expected[i]) << "gear " << i;
    EXPECT_EQ(gw.line().gear(i).traffic().initialised, c.expected[i] ? 1u : 0u) << "gear " << i;
    any = any || c.expected[i];
  }
  // What a client sees: COMPARE at the highest search address is answered while any gear is in
  // the search.
  Exchange(gw, kSend, dali::kSearchAddrH, 0xFF);
  Exchange(gw, kSend, dali::kSearchAddrM, 0xFF);
  Exchange(gw, kSend, dali::kSearchAddrL, 0xFF);
  EXPECT_EQ(Exchange(gw, kSend, dali::kCompare, 0).status, any ? kAnswered : kNoAnswer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Initialise,
    ::testing::Values(
        InitialiseCase{"All", 0x00, true, {true, true, true, true, true, true, false}},
        InitialiseCase{"WithoutShortAddress", 0xFF, true, {false, false, false, true, true, false}},
        InitialiseCase{"SharedAddressOpensForEveryGearThere", Cmd(5), true, {true, true, false}},
        InitialiseCase{"OneAddress", Cmd(7), true, {false, false, true, false, false, false}},
        InitialiseCase{"HighestAddress", Cmd(63), true, {false, false, false, false, false, true}},
        InitialiseCase{"AddressNobodyHolds", Cmd(20), true, {false, false, false, false, false}},
        InitialiseCase{"AddressOfAFailedGear",
                       Cmd(9),
                       true,
                       {false, false, false, false, false, false, false}},
        InitialiseCase{"EvenByteIsNoAddress", 0x0A, true, {false, false, false, false, false}},
        InitialiseCase{"ByteWithBit7IsNoAddress", 0x8B, true, {false, false, false, false, false}},
        InitialiseCase{"FE", 0xFE, true, {false, false, false, false, false, false}},
        InitialiseCase{"NotRepeated", Cmd(5), false, {false, false, false, false, false}}),
    [](const auto& info) { return info.param.name; });

class InitialiseState : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const sim::GearConfig& g : InitialiseLine()) gw_.line().addGear(g);
  }
  void search(uint32_t s) {
    Exchange(gw_, kSend, dali::kSearchAddrH, static_cast<uint8_t>(s >> 16));
    Exchange(gw_, kSend, dali::kSearchAddrM, static_cast<uint8_t>(s >> 8));
    Exchange(gw_, kSend, dali::kSearchAddrL, static_cast<uint8_t>(s));
  }
  sim::ControlGear& gear(std::size_t i) { return gw_.line().gear(i); }

  platform::FakeClock clock_;
  Gateway gw_{clock_};
};

// INITIALISE adds the gear it names to the search and leaves the others as they are: a search
// restricted to one address starts with TERMINATE.
TEST_F(InitialiseState, OneAddressJoinsAnOpenSearchWithoutClosingItForOthers) {
  Exchange(gw_, kSendTwice, dali::kInitialise, 0xFF);
  Exchange(gw_, kSendTwice, dali::kInitialise, Cmd(7));
  EXPECT_TRUE(gear(2).initialising());
  EXPECT_TRUE(gear(3).initialising());
  EXPECT_FALSE(gear(0).initialising());
  Exchange(gw_, kSend, dali::kTerminate, 0);
  Exchange(gw_, kSendTwice, dali::kInitialise, Cmd(7));
  EXPECT_TRUE(gear(2).initialising());
  EXPECT_FALSE(gear(3).initialising());
}

// The search address bytes are among the addressing commands a gear takes only while it is
// initialising: a client that sets the search address before INITIALISE selects nobody.
TEST_F(InitialiseState, SearchAddressIsTakenOnlyWhileInitialising) {
  search(0x100000);
  EXPECT_EQ(gear(0).searchAddress(), 0xFFFFFFu);
  Exchange(gw_, kSendTwice, dali::kInitialise, Cmd(5));
  Exchange(gw_, kSend, dali::kProgramShortAddress, Cmd(30));
  EXPECT_EQ(gear(0).shortAddress(), 5);
  EXPECT_EQ(gear(0).traffic().selected, 0u);

  search(0x100000);
  EXPECT_EQ(gear(0).searchAddress(), 0x100000u);
  EXPECT_EQ(gear(2).searchAddress(), 0xFFFFFFu);  // not in this search
  Exchange(gw_, kSend, dali::kProgramShortAddress, Cmd(30));
  EXPECT_EQ(gear(0).shortAddress(), 30);
  EXPECT_EQ(gear(1).shortAddress(), 5);
}

// RANDOMISE draws new random addresses for the gear in the search only.
TEST_F(InitialiseState, RandomiseReachesOnlyTheGearOfTheSearch) {
  const std::vector<sim::GearState> before = sim::StateOf(gw_.line());
  Exchange(gw_, kSendTwice, dali::kRandomise, 0);  // no search open: nobody
  EXPECT_EQ(sim::StateOf(gw_.line()), before);
  Exchange(gw_, kSendTwice, dali::kInitialise, Cmd(5));
  Exchange(gw_, kSendTwice, dali::kRandomise, 0);
  EXPECT_NE(gear(0).randomAddress(), 0x100000u);
  EXPECT_NE(gear(1).randomAddress(), 0x200000u);
  EXPECT_NE(gear(0).randomAddress(), gear(1).randomAddress());
  for (std::size_t i = 2; i < before.size(); ++i) {
    EXPECT_EQ(sim::StateOf(gear(i)), before[i]) << "gear " << i;
  }
}

// --- QUERY RANDOM ADDRESS (H), (M), (L)
// ------------------------------------------------------------

struct RandomQueryCase {
  std::string name;
  std::vector<Frame> before;
  uint8_t d1;                     // the address byte of the three queries
  std::optional<std::size_t> by;  // the gear whose random address answers; none: no answer
  std::optional<uint32_t> value;  // the random address the answer must give, where it is known
};
void PrintTo(const RandomQueryCase& c, std::ostream* os) {
  *os << c.name;
}

class RandomAddressQueries : public ::testing::TestWithParam<RandomQueryCase> {};

TEST_P(RandomAddressQueries, AnswerTheThreeBytesOfTheGearAddressed) {
  const RandomQueryCase& c = GetParam();
  platform::FakeClock clock;
  Gateway gw(clock);  // commands acknowledged: a query nobody answers still has no answer
  gw.line().addGear(Gear(5, 0x2A3B4C));
  gw.line().addGear(With(Gear(6, 0x5D6E7F), [](sim::GearConfig& g) { g.groups = 1u << 2; }));
  gw.line().addGear(Gear(0xFF, 0x0F1E2D));
  for (const Frame& f : c.before) Exchange(gw, f.code, f.d1, f.d2);
  uint32_t answered = 0;
  for (uint8_t q :
       {dali::kQueryRandomAddressH, dali::kQueryRandomAddressM, dali::kQueryRandomAddressL}) {
    const simtest::WindowAnswer a = Exchange(gw, kSend, c.d1, q);
    EXPECT_EQ(a.status, c.by ? kAnswered : kNoAnswer) << "query " << int(q);
    answered = (answered << 8) | a.value;
  }
  if (!c.by) return;
  EXPECT_EQ(answered, gw.line().gear(*c.by).randomAddress());
  if (c.value) {
    EXPECT_EQ(answered, *c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RandomAddressQueries,
    ::testing::Values(RandomQueryCase{"ByShortAddress", {}, Cmd(5), 0, 0x2A3B4C},
                      RandomQueryCase{"ByGroup", {}, GroupCmd(2), 1, 0x5D6E7F},
                      RandomQueryCase{"BroadcastUnaddressed", {}, 0xFD, 2, 0x0F1E2D},
                      RandomQueryCase{"NobodyThere", {}, Cmd(9), std::nullopt, std::nullopt},
                      RandomQueryCase{"RandomiseOutsideASearchChangesNothing",
                                      {{kSendTwice, dali::kRandomise, 0}},
                                      Cmd(5),
                                      0,
                                      0x2A3B4C},
                      RandomQueryCase{"AfterRandomiseOfOneAddress",
                                      {{kSend, dali::kTerminate, 0},
                                       {kSendTwice, dali::kInitialise, Cmd(5)},
                                       {kSendTwice, dali::kRandomise, 0},
                                       {kSend, dali::kTerminate, 0}},
                                      Cmd(5),
                                      0,
                                      std::nullopt},
                      RandomQueryCase{"OthersKeepTheirsAfterRandomiseOfOneAddress",
                                      {{kSendTwice, dali::kInitialise, Cmd(5)},
                                       {kSendTwice, dali::kRandomise, 0}},
                                      Cmd(6),
                                      1,
                                      0x5D6E7F},
                      RandomQueryCase{
                          "AfterReset", {{kSendTwice, Cmd(5), dali::kReset}}, Cmd(5), 0, 0xFFFFFF}),
    [](const auto& info) { return info.param.name; });

// --- The oracle: what reached each gear
// ---------------------------------------------------------------

TEST(Traffic, CountsWhatReachedEachGearAndHowItWasReached) {
  platform::FakeClock clock;
  Gateway gw(clock);
  gw.line().addGear(With(Gear(5, 0x100000), [](sim::GearConfig& g) { g.groups = 1u << 4; }));
  gw.line().addGear(Gear(6, 0x200000));
  gw.line().addGear(Gear(0xFF, 0x300000));
  const std::vector<Frame> frames = {
      {kSend, Cmd(5), dali::kQueryDeviceType},         // gear 0, answered
      {kSend, GroupCmd(4), dali::kOff},                // gear 0 by its group
      {kSend, dali::kBroadcastCommand, dali::kOff},    // everybody
      {kSend, 0xFD, dali::kQueryMissingShortAddress},  // gear 2, answered
      {kSend, dali::kTerminate, 0},                    // special: counts nowhere
      {kSendTwice, dali::kInitialise, Cmd(5)},         // gear 0 joins a search (taken once)
      {kSend, dali::kSearchAddrH, 0x10},               //
      {kSend, dali::kSearchAddrM, 0x00},               //
      {kSend, dali::kSearchAddrL, 0x00},               //
      {kSend, dali::kProgramShortAddress, Cmd(20)},    // gear 0, selected
      {kSend, dali::kQueryShortAddress, 0},            // gear 0, selected, answered
      {kSend, dali::kWithdraw, 0},                     // gear 0, selected
  };
  for (const Frame& f : frames) Exchange(gw, f.code, f.d1, f.d2);
  const auto& t0 = gw.line().gear(0).traffic();
  const auto& t1 = gw.line().gear(1).traffic();
  const auto& t2 = gw.line().gear(2).traffic();
  EXPECT_EQ(t0.addressed, 2u);
  EXPECT_EQ(t0.broadcast, 1u);
  EXPECT_EQ(t0.initialised, 1u);
  EXPECT_EQ(t0.selected, 3u);
  EXPECT_EQ(t0.answered, 2u);
  EXPECT_TRUE(t0.touched());
  EXPECT_EQ(t1.broadcast, 1u);
  EXPECT_FALSE(t1.touched());
  EXPECT_EQ(t2.addressed, 1u);
  EXPECT_EQ(t2.answered, 1u);
  EXPECT_EQ(gw.line().gear(0).shortAddress(), 20);
  gw.line().resetTraffic();
  EXPECT_FALSE(gw.line().gear(0).traffic().touched());
  EXPECT_EQ(gw.line().gear(0).traffic().broadcast, 0u);
}

TEST(Traffic, AFailedGearReceivesNothingAndIsShownAsFailed) {
  platform::FakeClock clock;
  Gateway gw(clock);
  sim::GearConfig failed = Gear(2, 0x100000, 6);
  failed.failed = true;
  failed.groups = 1u << 1;
  gw.line().addGear(failed);
  const sim::GearState before = sim::StateOf(gw.line().gear(0));
  Exchange(gw, kSendTwice, dali::kBroadcastCommand, dali::kReset);
  Exchange(gw, kSend, Cmd(2), dali::kQueryControlGear);
  EXPECT_EQ(sim::StateOf(gw.line().gear(0)), before);
  EXPECT_EQ(gw.line().gear(0).traffic().broadcast, 0u);
  EXPECT_EQ(gw.line().findByShortAddress(2), nullptr);
  EXPECT_EQ(sim::DescribeGear(gw.line().gear(0)),
            "gear 2: type=6 level=254 groups=1 scenes=- failed");
}

// --- The example lines in service, searched as a client would
// ---------------------------------------

sim::LineDescription Example(const std::string& file) {
  const sim::LoadResult r = sim::LoadLine(std::string(OSMER_SIM_LINES_DIR) + "/" + file);
  EXPECT_TRUE(r.ok) << r.error;
  return r.line;
}

// What the scan of one address found: nobody, one gear, or several (the random address collided).
enum class Found : uint8_t { Nobody, One, Several };

// Asks every short address for its random address as a client finding duplicates would: a
// framing error in any of the three bytes means several gear hold the address.
std::map<uint8_t, Found> ScanRandomAddresses(Gateway& gw) {
  std::map<uint8_t, Found> found;
  for (uint8_t a = 0; a < 64; ++a) {
    Found f = Found::Nobody;
    for (uint8_t q :
         {dali::kQueryRandomAddressH, dali::kQueryRandomAddressM, dali::kQueryRandomAddressL}) {
      const uint8_t status = Exchange(gw, kSend, Cmd(a), q).status;
      if (status == kCollision) f = Found::Several;
      if (status == kAnswered && f == Found::Nobody) f = Found::One;
    }
    if (f != Found::Nobody) found[a] = f;
  }
  return found;
}

std::vector<uint8_t> Several(const std::map<uint8_t, Found>& found) {
  std::vector<uint8_t> several;
  for (auto [a, f] : found) {
    if (f == Found::Several) several.push_back(a);
  }
  return several;
}

struct DuplicateCase {
  std::string file;
  std::map<uint8_t, std::size_t> duplicates;  // address -> gear holding it
};
void PrintTo(const DuplicateCase& c, std::ostream* os) {
  *os << c.file;
}

class DuplicateLines : public ::testing::TestWithParam<DuplicateCase> {};

// Each duplicate address is searched on its own: INITIALISE 0AAAAAA1 opens the search for the
// gear there alone, the tool's search step isolates them one by one, the first keeps the
// address and the others get the lowest addresses nobody answers at. Afterwards every address
// is held once, and no gear outside the case took part in anything.
TEST_P(DuplicateLines, AreFoundByTheirRandomAddressesAndResolvedOneAddressAtATime) {
  const DuplicateCase& c = GetParam();
  platform::FakeClock clock;
  Gateway gw(clock, Example(c.file));
  sim::DaliLine& line = gw.line();
  for (auto [a, n] : c.duplicates) ASSERT_EQ(line.gearAt(a).size(), n) << "address " << int(a);

  const std::map<uint8_t, Found> found = ScanRandomAddresses(gw);
  std::vector<uint8_t> expected;
  for (auto [a, n] : c.duplicates) expected.push_back(a);
  EXPECT_EQ(Several(found), expected);

  const std::vector<sim::GearState> before = sim::StateOf(line);
  std::vector<bool> inCase(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    inCase[i] = !line.gear(i).failed() && c.duplicates.count(line.gear(i).shortAddress()) != 0;
  }
  line.resetTraffic();

  simtest::WindowLink link(gw);
  std::map<uint8_t, Found> used = found;
  const auto nextFree = [&used]() {
    uint8_t a = 0;
    while (used.count(a) != 0) ++a;
    used[a] = Found::One;
    return a;
  };
  for (uint8_t a : Several(found)) {
    link.tx(kSend, dali::kTerminate, 0);
    link.tx(kSendTwice, dali::kInitialise, Cmd(a));
    uint8_t next = a;
    std::size_t isolated = 0;
    for (int step = 0; step < 10; ++step) {
      const tool::commissioning::StepEnd end =
          fakes::RunNow(tool::commissioning::SearchStep(link, next));
      if (end == tool::commissioning::StepEnd::NoneLeft) break;
      if (end == tool::commissioning::StepEnd::Withdrawn) {
        ++isolated;
        next = nextFree();
      }
    }
    EXPECT_EQ(isolated, c.duplicates.at(a)) << "address " << int(a);
    link.tx(kSend, dali::kTerminate, 0);
  }

  for (uint8_t a = 0; a < 64; ++a) EXPECT_LE(line.gearAt(a).size(), 1u) << "address " << int(a);
  for (auto [a, n] : c.duplicates) EXPECT_EQ(line.gearAt(a).size(), 1u) << "address " << int(a);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const sim::ControlGear& g = line.gear(i);
    sim::GearState expectedState = before[i];
    if (inCase[i]) {
      EXPECT_EQ(g.traffic().initialised, 1u) << "gear " << i;
      expectedState.shortAddress = g.shortAddress();  // only the address may have moved
    } else {
      EXPECT_FALSE(g.traffic().touched()) << "gear " << i;
      EXPECT_EQ(g.traffic().broadcast, 0u) << "gear " << i;
    }
    EXPECT_EQ(sim::StateOf(g), expectedState) << "gear " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DuplicateLines,
                         ::testing::Values(DuplicateCase{"duplicate-2.json", {{5, 2}}},
                                           DuplicateCase{"duplicate-3.json", {{3, 3}}},
                                           DuplicateCase{"duplicates-two-addresses.json",
                                                         {{5, 2}, {12, 2}}},
                                           DuplicateCase{"factory-address.json", {{0, 2}}},
                                           DuplicateCase{"mixed-10.json", {}}),
                         simtest::LineFileCaseName());

// Gear that never drew a random address all hold 0xFFFFFF: their random-address queries overlap
// unseen. RANDOMISE through INITIALISE 0AAAAAA1 tells them apart without touching the rest.
TEST(DuplicateLines, GearThatNeverRandomisedShowOnlyAfterRandomiseOfTheirAddress) {
  platform::FakeClock clock;
  Gateway gw(clock);
  gw.line().addGear(Gear(0, 0xFFFFFF));
  gw.line().addGear(Gear(0, 0xFFFFFF));
  gw.line().addGear(Gear(1, 0x444444));
  EXPECT_EQ(ScanRandomAddresses(gw).at(0), Found::One);
  Exchange(gw, kSend, dali::kTerminate, 0);
  Exchange(gw, kSendTwice, dali::kInitialise, Cmd(0));
  Exchange(gw, kSendTwice, dali::kRandomise, 0);
  Exchange(gw, kSend, dali::kTerminate, 0);
  EXPECT_EQ(ScanRandomAddresses(gw).at(0), Found::Several);
  EXPECT_EQ(gw.line().gear(2).randomAddress(), 0x444444u);
}

struct ReplacementCase {
  std::string file;
  uint8_t failedAddress;
  std::size_t candidates;
};
void PrintTo(const ReplacementCase& c, std::ostream* os) {
  *os << c.file;
}

class ReplacementLines : public ::testing::TestWithParam<ReplacementCase> {};

// The failed gear's address answers nothing; the new gear without a short address is found by
// INITIALISE 0xFF, the first isolated takes the failed gear's address and then the record the
// failed gear held; the line's other gear, the failed one included, receive nothing.
TEST_P(ReplacementLines, TheNewGearTakesTheFailedGearsAddressAndRecord) {
  const ReplacementCase& c = GetParam();
  platform::FakeClock clock;
  Gateway gw(clock, Example(c.file));
  sim::DaliLine& line = gw.line();
  std::optional<std::size_t> failed;
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line.gear(i).failed()) failed = i;
    if (line.gear(i).shortAddress() == dali::kNoShortAddress) candidates.push_back(i);
  }
  ASSERT_TRUE(failed.has_value());
  ASSERT_EQ(candidates.size(), c.candidates);
  const sim::ControlGear& old = line.gear(*failed);
  ASSERT_EQ(old.shortAddress(), c.failedAddress);

  EXPECT_EQ(Exchange(gw, kSend, Cmd(c.failedAddress), dali::kQueryControlGear).status, kNoAnswer);
  const simtest::WindowAnswer missing =
      Exchange(gw, kSend, dali::kBroadcastCommand, dali::kQueryMissingShortAddress);
  EXPECT_EQ(missing.status, kAnswered);  // YES from every new gear alike
  const std::vector<sim::GearState> before = sim::StateOf(line);
  line.resetTraffic();

  simtest::WindowLink link(gw);
  fakes::RunNow(tool::commissioning::PrepareExtension(link));
  fakes::RunNow(tool::commissioning::Randomise(link));
  ASSERT_EQ(fakes::RunNow(tool::commissioning::SearchStep(link, c.failedAddress)),
            tool::commissioning::StepEnd::Withdrawn);
  fakes::RunNow(tool::commissioning::TerminateSearch(link));
  const std::vector<sim::ControlGear*> there = line.gearAt(c.failedAddress);
  ASSERT_EQ(there.size(), 1u);
  sim::ControlGear& replacement = *there.front();

  // The failed gear's record, sent to its address as the tool sends a device's configuration.
  const uint8_t a = Cmd(c.failedAddress);
  for (uint8_t g = 0; g < 16; ++g) {
    if ((old.groups() >> g) & 1) Exchange(gw, kSendTwice, a, dali::kAddToGroup + g);
  }
  for (uint8_t s = 0; s < 16; ++s) {
    Exchange(gw, kSend, dali::kDataTransferRegister, old.scene(s));
    Exchange(gw, kSendTwice, a, dali::kStoreDtrAsScene + s);
  }
  Exchange(gw, kSend, dali::kDataTransferRegister, old.fadeTime());
  Exchange(gw, kSendTwice, a, dali::kStoreDtrAsFadeTime);

  sim::GearState sent = sim::StateOf(old);
  sim::GearState got = sim::StateOf(replacement);
  sent.randomAddress = got.randomAddress;
  sent.actualLevel = got.actualLevel;
  EXPECT_EQ(got, sent);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const sim::ControlGear& g = line.gear(i);
    const bool candidate = std::find(candidates.begin(), candidates.end(), i) != candidates.end();
    if (candidate) {
      EXPECT_EQ(g.traffic().initialised, 1u) << "gear " << i;
      continue;
    }
    EXPECT_FALSE(g.traffic().touched()) << "gear " << i;
    EXPECT_EQ(g.traffic().broadcast, 0u) << "gear " << i;
    EXPECT_EQ(sim::StateOf(g), before[i]) << "gear " << i;
  }
  EXPECT_EQ(line.gear(*failed).traffic().answered, 0u);
  // With two candidates the other stays without a short address for the installer's choice.
  EXPECT_EQ(line.gearAt(dali::kNoShortAddress).size(), c.candidates - 1);
}

INSTANTIATE_TEST_SUITE_P(Files, ReplacementLines,
                         ::testing::Values(ReplacementCase{"replacement.json", 2, 1},
                                           ReplacementCase{"replacement-two-candidates.json", 2,
                                                           2}),
                         simtest::LineFileCaseName());

}  // namespace
