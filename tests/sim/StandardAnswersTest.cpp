// The line as an independent DALI client sees it through the frame window: per device type, what
// each query answers (or that it has no answer) and what each command changes, as IEC 62386-102
// (every gear), -202 (emergency units, device type 1) and -207 (LED modules, device type 6)
// describe them. The expected values come from the standards' text, not from the simulator's
// tables: the command ranges below are written out again here on purpose.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "sim/Gateway.h"
#include "tests/sim/SimTestSupport.h"

namespace {

using sim::Gateway;
using simtest::Exchange;

// Code 170 puts the frame on the line once, 171 puts it there twice, which a configuration command
// needs before it takes effect. With 99 in the DTR, opcode 45 stores the power-on level under 171
// and leaves it at 180 under 170, although both are acknowledged.
constexpr uint8_t kSend = 170, kSendTwice = 171;
// A special command: the first byte is the command itself and the second the device type. It holds
// for the frame that comes next, so nothing may be sent between it and the frame it is meant for.
constexpr uint8_t kEnableDeviceType = 0xC1;
// These carry no address, so each gear on the line takes the second byte into its register. That
// lets a test load DTR once and then read from whichever gear it likes.
constexpr uint8_t kDtr = 0xA3, kDtr1 = 0xC3, kDtr2 = 0xC5;
constexpr uint8_t kNone = 0xFF;  // no ENABLE DEVICE TYPE before the frame

// Short addresses of the line: a fluorescent ballast, an emergency unit, a LED module, and one
// address with nothing behind it.
constexpr uint8_t kBallast = 0, kEmergencyUnit = 1, kLedModule = 6, kNobody = 40;

// Builds the first byte of a command frame: the short address sits in bits 1 to 6, and bit 0 set
// says that the second byte is an opcode. Address 6 gives 13 and address 40 gives 81. With bit 0
// clear the second byte is an arc power level instead, as in the frame 0x00, 254 further down.
constexpr uint8_t Cmd(uint8_t a) {
  return static_cast<uint8_t>(a * 2 + 1);
}

// The levels are all different (3, 10, 250, 200, 180, 170, and 77 for the scene), so a query that
// reads the wrong field gives a wrong number. Keep them distinct when changing one, and change the
// expected answers with it.
sim::GearConfig Ballast() {
  sim::GearConfig g;
  g.shortAddress = kBallast;
  // Three different bytes, since opcodes 194, 195 and 196 return the high, middle and low byte:
  // 0x12, 0x34, 0x56.
  g.randomAddress = 0x123456;
  g.deviceType = 0;
  g.physicalMinLevel = 3;
  g.minLevel = 10;
  // Below 254 on purpose: an arc power of 254 is then held to 250 and raises the limit error that
  // opcode 148 reports.
  g.maxLevel = 250;
  g.actualLevel = 200;
  g.powerOnLevel = 180;
  g.systemFailureLevel = 170;
  // Fade time and fade rate share one answer byte, time in the high four bits and rate in the low
  // four: 4 and 9 read back as 0x49.
  g.fadeTime = 4;
  g.fadeRate = 9;
  // One group in each half of the 16-bit mask. Opcode 192 returns the low byte, 0x04 for group 2,
  // and opcode 193 the high byte, 0x02 for group 9.
  g.groups = (1u << 2) | (1u << 9);
  // Scene 3 is the one scene given a level. The query for scene 4 expects 0xFF, so the tests also
  // rely on scenes left alone being unset.
  g.scenes[3] = 77;
  // Opcode 155 expects silence from this gear, which it gets while no power failure is recorded.
  g.powerFailure = false;
  return g;
}

// The battery, lamp, level and test values differ from each other, so an answer shows which field
// it came from. The start values of mode and status matter to the command cases as well, which
// expect bits to be added to them or taken away.
sim::GearConfig EmergencyUnit() {
  sim::GearConfig g;
  g.shortAddress = kEmergencyUnit;
  g.randomAddress = 0x222222;
  g.deviceType = 1;
  g.powerFailure = false;
  sim::EmergencyValues& e = g.emergency;
  e.batteryCharge = 201;
  e.durationTestResult = 88;
  e.lampEmergencyTime = 6;
  e.lampTotalOperationTime = 50;
  e.level = 180;
  e.minLevel = 100;
  e.maxLevel = 250;
  e.ratedDuration = 90;
  e.mode = 0x02;  // normal mode
  e.features = 0x0B;
  e.failureStatus = 0x04;
  // A bit that none of the commands tested here touch. It has to survive them: inhibit gives 0x09,
  // a finished function test 0x0A, and resetting the done flag gives 0x08 again.
  e.status = 0x08;
  // The two 16-bit times are read one byte at a time, with the DTR as selector: 0 and 1 give 0x01
  // and 0x02 of this one, 2 and 3 give 0x03 and 0x04 of the next.
  e.nextFunctionTest = 0x0102;
  e.nextDurationTest = 0x0304;
  // Selected by DTR 4. It is also the value that must still be there when the store command comes
  // without its device type being enabled.
  e.functionTestInterval = 7;
  e.durationTestInterval = 52;
  e.testExecutionTimeout = 5;
  e.prolongTime = 4;
  return g;
}

sim::GearConfig LedModule() {
  sim::GearConfig g;
  g.shortAddress = kLedModule;
  g.randomAddress = 0x333333;
  g.deviceType = 6;
  g.powerFailure = false;
  sim::LedValues& l = g.led;
  l.gearType = 0x05;
  l.possibleOperatingModes = 0x03;
  l.features = 0x3F;
  // Opcodes 242 to 245 each test one bit of this byte, from bit 0 up. With 0x05 the first and
  // third answer yes, the second and fourth stay silent.
  l.failureStatus = 0x05;  // short circuit and load decrease
  l.operatingMode = 0x01;
  l.dimmingCurve = 0;
  l.fastFadeTime = 8;
  // The lower bound for a stored fast fade time: a DTR of 2 is raised to 4, while 0 is kept, as it
  // turns the fast fade off.
  l.minFastFadeTime = 4;
  l.currentProtectorEnabled = true;
  // The 20 s run is what the command case with Wait(20) counts on: the reference measurement is
  // reported as running right after the start and as over once that time has passed.
  l.referenceMs = 20'000;
  return g;
}

// Gives each test its own gateway with the three gear on it and a clock that the test moves
// itself. State such as the DTR lasts from one ask() to the next within a test, so the order of
// calls matters.
class StandardAnswers : public ::testing::Test {
 protected:
  StandardAnswers() {
    gw_.line().addGear(Ballast());
    gw_.line().addGear(EmergencyUnit());
    gw_.line().addGear(LedModule());
  }
  // One frame, after ENABLE DEVICE TYPE when a type is given: nullopt when there was no answer
  // (status 0x00), else the byte.
  std::optional<uint8_t> ask(uint8_t enable, uint8_t d1, uint8_t d2, uint8_t code = kSend) {
    // Sent directly before the frame, since the enabled type counts for that one alone. This is
    // why ask() sends it anew each time instead of leaving it to the fixture.
    if (enable != kNone) Exchange(gw_, kSend, kEnableDeviceType, enable);
    const simtest::WindowAnswer a = Exchange(gw_, code, d1, d2);
    // Silence is a result of its own in DALI: a query with a yes or no answer says no by not
    // answering. It must therefore stay distinct from a byte of value 0, which is what the
    // ballast's device type reads as.
    if (a.status == Gateway::kStatusNoAnswer) return std::nullopt;
    // An expectation that does not stop the test: the byte is still returned, and the message
    // names the frame, as the caller's comparison would not.
    EXPECT_EQ(a.status, Gateway::kStatusAnswered) << "d1 " << int(d1) << " d2 " << int(d2);
    return a.value;
  }

  // Must be declared before the gateway, which is constructed from it; members are built in order
  // of declaration and destroyed in reverse.
  platform::FakeClock clock_;
  Gateway gw_{clock_};
};

// --- Queries: answer or no answer -------------------------------------------------------------

struct Frame {
  uint8_t d1, d2;
};

// One row of the query tables. The frames in `before` load registers, the enable comes after them,
// and the query itself is last.
struct QueryCase {
  std::string name;
  std::vector<Frame> before;  // sent with code 170 first (DTR, DTR1, ...)
  uint8_t enable;             // device type enabled right before the query, or kNone
  uint8_t d1, d2;
  std::optional<uint8_t> answer;  // nullopt: no answer
};
// GoogleTest finds this by argument type when it prints a parameter, so it has to stay in the
// namespace of the type. Without it a failing case would be shown as raw bytes.
void PrintTo(const QueryCase& c, std::ostream* os) {
  *os << c.name;
}

// Takes the parameter through WithParamInterface and not TestWithParam, because the fixture
// already derives from Test and a second Test base would be ambiguous.
class Queries : public StandardAnswers, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(Queries, AnswerAsTheStandardOfTheEnabledDeviceTypeSays) {
  const QueryCase& c = GetParam();
  // The registers go first. Sent after the enable, a DTR frame would be the one that follows
  // ENABLE DEVICE TYPE, and the query would no longer be.
  for (const Frame& f : c.before) Exchange(gw_, kSend, f.d1, f.d2);
  EXPECT_EQ(ask(c.enable, c.d1, c.d2), c.answer);
}

// Typed as the optional, so that it can stand in the same column as the byte answers.
constexpr std::optional<uint8_t> kNo = std::nullopt;
// The answer for yes is 0xFF, the same byte that an unset scene gives. Which of the two is meant
// follows from the query.
constexpr uint8_t kYes = 0xFF;
// The first frame bytes of the four addresses: 1, 3, 13 and 81. One letter each keeps a table row
// on one line.
constexpr uint8_t B = Cmd(kBallast), E = Cmd(kEmergencyUnit), L = Cmd(kLedModule), N = Cmd(kNobody);

// IEC 62386-102, every gear.
INSTANTIATE_TEST_SUITE_P(
    Iec102, Queries,
    ::testing::Values(
        QueryCase{"QueryStatusLampOn", {}, kNone, B, 144, 0x04},
        QueryCase{"QueryControlGear", {}, kNone, B, 145, kYes},
        QueryCase{"QueryControlGearNobody", {}, kNone, N, 145, kNo},
        QueryCase{"QueryLampFailureNo", {}, kNone, B, 146, kNo},
        QueryCase{"QueryLampPowerOn", {}, kNone, B, 147, kYes},
        QueryCase{"QueryLimitErrorNo", {}, kNone, B, 148, kNo},
        QueryCase{"QueryResetStateNo", {}, kNone, B, 149, kNo},
        QueryCase{"QueryMissingShortAddressNo", {}, kNone, B, 150, kNo},
        QueryCase{"QueryVersionNumber", {}, kNone, B, 151, 0x04},
        QueryCase{"QueryContentDtr", {{kDtr, 0x5A}}, kNone, B, 152, 0x5A},
        QueryCase{"QueryDeviceTypeBallast", {}, kNone, B, 153, 0},
        QueryCase{"QueryDeviceTypeEmergency", {}, kNone, E, 153, 1},
        QueryCase{"QueryDeviceTypeLed", {}, kNone, L, 153, 6},
        QueryCase{"QueryPhysicalMinimumLevel", {}, kNone, B, 154, 3},
        QueryCase{"QueryPowerFailureNo", {}, kNone, B, 155, kNo},
        QueryCase{"QueryContentDtr1", {{kDtr1, 0x11}}, kNone, B, 156, 0x11},
        QueryCase{"QueryContentDtr2", {{kDtr2, 0x22}}, kNone, B, 157, 0x22},
        QueryCase{"Reserved158", {}, kNone, B, 158, kNo},
        QueryCase{"QueryActualLevel", {}, kNone, B, 160, 200},
        QueryCase{"QueryMaxLevel", {}, kNone, B, 161, 250},
        QueryCase{"QueryMinLevel", {}, kNone, B, 162, 10},
        QueryCase{"QueryPowerOnLevel", {}, kNone, B, 163, 180},
        QueryCase{"QuerySystemFailureLevel", {}, kNone, B, 164, 170},
        QueryCase{"QueryFadeTimeFadeRate", {}, kNone, B, 165, 0x49},
        QueryCase{"Reserved170", {}, kNone, B, 170, kNo},
        QueryCase{"QuerySceneLevel3", {}, kNone, B, 179, 77},
        QueryCase{"QuerySceneLevelMask", {}, kNone, B, 180, 0xFF},
        QueryCase{"QueryGroups0To7", {}, kNone, B, 192, 0x04},
        QueryCase{"QueryGroups8To15", {}, kNone, B, 193, 0x02},
        QueryCase{"QueryRandomAddressH", {}, kNone, B, 194, 0x12},
        QueryCase{"QueryRandomAddressM", {}, kNone, B, 195, 0x34},
        QueryCase{"QueryRandomAddressL", {}, kNone, B, 196, 0x56},
        QueryCase{"ReadMemoryBank0LastLocation", {{kDtr1, 0}, {kDtr, 0}}, kNone, B, 197, 0x1A},
        QueryCase{"ReadMemoryBank0LastBank", {{kDtr1, 0}, {kDtr, 2}}, kNone, B, 197, 0},
        QueryCase{"ReadMemoryBank0Reserved", {{kDtr1, 0}, {kDtr, 1}}, kNone, B, 197, kNo},
        QueryCase{"ReadMemoryBank0PastTheEnd", {{kDtr1, 0}, {kDtr, 0x1B}}, kNone, B, 197, kNo},
        QueryCase{"ReadMemoryBank1NotThere", {{kDtr1, 1}, {kDtr, 0}}, kNone, B, 197, kNo},
        QueryCase{"Reserved200", {}, kNone, B, 200, kNo},
        QueryCase{"Reserved223", {}, kNone, B, 223, kNo},
        // Without ENABLE DEVICE TYPE the application extended range means nothing.
        QueryCase{"EmergencyQueryWithoutEnable", {}, kNone, E, 249, kNo},
        QueryCase{"LedQueryWithoutEnable", {}, kNone, L, 237, kNo},
        QueryCase{"ExtendedVersionWithoutEnable", {}, kNone, E, 255, kNo},
        // The bank is read-only: a write is not confirmed.
        QueryCase{
            "WriteMemoryLocationNotConfirmed", {{kDtr1, 0}, {kDtr, 0x03}}, kNone, 0xC7, 0x55, kNo},
        QueryCase{"CompareWithNobodyInitialising", {}, kNone, 0xA9, 0, kNo},
        QueryCase{"QueryShortAddressNobodySelected", {}, kNone, 0xBB, 0, kNo},
        QueryCase{"VerifyShortAddressNotInitialising", {}, kNone, 0xB9, B, kNo}),
    [](const auto& info) { return info.param.name; });

// IEC 62386-202, after ENABLE DEVICE TYPE 1.
INSTANTIATE_TEST_SUITE_P(
    Iec202, Queries,
    ::testing::Values(
        QueryCase{"QueryBatteryCharge", {}, 1, E, 241, 201},
        QueryCase{"QueryTestTimingNextFunctionHigh", {{kDtr, 0}}, 1, E, 242, 0x01},
        QueryCase{"QueryTestTimingNextFunctionLow", {{kDtr, 1}}, 1, E, 242, 0x02},
        QueryCase{"QueryTestTimingNextDurationHigh", {{kDtr, 2}}, 1, E, 242, 0x03},
        QueryCase{"QueryTestTimingNextDurationLow", {{kDtr, 3}}, 1, E, 242, 0x04},
        QueryCase{"QueryTestTimingFunctionInterval", {{kDtr, 4}}, 1, E, 242, 7},
        QueryCase{"QueryTestTimingDurationInterval", {{kDtr, 5}}, 1, E, 242, 52},
        QueryCase{"QueryTestTimingExecutionTimeout", {{kDtr, 6}}, 1, E, 242, 5},
        QueryCase{"QueryTestTimingProlongTime", {{kDtr, 7}}, 1, E, 242, 4},
        QueryCase{"QueryTestTimingNoSuchSelection", {{kDtr, 8}}, 1, E, 242, kNo},
        QueryCase{"QueryDurationTestResult", {}, 1, E, 243, 88},
        QueryCase{"QueryLampEmergencyTime", {}, 1, E, 244, 6},
        QueryCase{"QueryLampTotalOperationTime", {}, 1, E, 245, 50},
        QueryCase{"QueryEmergencyLevel", {}, 1, E, 246, 180},
        QueryCase{"QueryEmergencyMinLevel", {}, 1, E, 247, 100},
        QueryCase{"QueryEmergencyMaxLevel", {}, 1, E, 248, 250},
        QueryCase{"QueryRatedDuration", {}, 1, E, 249, 90},
        QueryCase{"QueryEmergencyMode", {}, 1, E, 250, 0x02},
        QueryCase{"QueryFeatures", {}, 1, E, 251, 0x0B},
        QueryCase{"QueryFailureStatus", {}, 1, E, 252, 0x04},
        QueryCase{"QueryEmergencyStatus", {}, 1, E, 253, 0x08},
        QueryCase{"QueryExtendedVersionNumber", {}, 1, E, 255, 1},
        // The emergency queries of a gear that is no emergency unit, or of the wrong type.
        QueryCase{"BatteryChargeOfALedModule", {}, 1, L, 241, kNo},
        QueryCase{"BatteryChargeOfABallast", {}, 1, B, 241, kNo},
        QueryCase{"BatteryChargeAfterEnableType6", {}, 6, E, 241, kNo},
        QueryCase{"BatteryChargeAfterEnableType4", {}, 4, E, 241, kNo}),
    [](const auto& info) { return info.param.name; });

// IEC 62386-207, after ENABLE DEVICE TYPE 6.
INSTANTIATE_TEST_SUITE_P(
    Iec207, Queries,
    ::testing::Values(QueryCase{"QueryGearType", {}, 6, L, 237, 0x05},
                      QueryCase{"QueryDimmingCurve", {}, 6, L, 238, 0},
                      QueryCase{"QueryPossibleOperatingModes", {}, 6, L, 239, 0x03},
                      QueryCase{"QueryFeatures", {}, 6, L, 240, 0x3F},
                      QueryCase{"QueryFailureStatus", {}, 6, L, 241, 0x05},
                      QueryCase{"QueryShortCircuitYes", {}, 6, L, 242, kYes},
                      QueryCase{"QueryOpenCircuitNo", {}, 6, L, 243, kNo},
                      QueryCase{"QueryLoadDecreaseYes", {}, 6, L, 244, kYes},
                      QueryCase{"QueryLoadIncreaseNo", {}, 6, L, 245, kNo},
                      QueryCase{"QueryCurrentProtectorActiveNo", {}, 6, L, 246, kNo},
                      QueryCase{"QueryThermalShutDownNo", {}, 6, L, 247, kNo},
                      QueryCase{"QueryThermalOverloadNo", {}, 6, L, 248, kNo},
                      QueryCase{"QueryReferenceRunningNo", {}, 6, L, 249, kNo},
                      QueryCase{"QueryReferenceMeasurementFailedNo", {}, 6, L, 250, kNo},
                      QueryCase{"QueryCurrentProtectorEnabledYes", {}, 6, L, 251, kYes},
                      QueryCase{"QueryOperatingMode", {}, 6, L, 252, 0x01},
                      QueryCase{"QueryFastFadeTime", {}, 6, L, 253, 8},
                      QueryCase{"QueryMinFastFadeTime", {}, 6, L, 254, 4},
                      QueryCase{"QueryExtendedVersionNumber", {}, 6, L, 255, 1},
                      QueryCase{"Reserved230", {}, 6, L, 230, kNo},
                      QueryCase{"Reserved236", {}, 6, L, 236, kNo},
                      // The LED queries of a gear of another type.
                      QueryCase{"GearTypeOfAnEmergencyUnit", {}, 6, E, 237, kNo},
                      QueryCase{"DimmingCurveOfABallast", {}, 6, B, 238, kNo},
                      QueryCase{"OperatingModeAfterEnableType1", {}, 1, L, 252, kNo},
                      QueryCase{"FailureStatusAfterEnableType1", {}, 1, L, 241, kNo}),
    [](const auto& info) { return info.param.name; });

// --- What a frame is: command, query or nothing -----------------------------------------------

// The opcodes of each standard, written out from their command tables.
struct Ranges {
  // Pairs of first and last opcode, both included; a single opcode is written twice, as in {254,
  // 254}.
  std::vector<std::pair<int, int>> commands;
  std::vector<std::pair<int, int>> queries;
};
// Gaps are reserved opcodes and must not be acknowledged: 9 to 15, 34 to 41, 48 to 63 and
// everything from 130 up to 223 is no command. From 224 on the meaning depends on the enabled
// device type, so this table ends before that.
const Ranges k102 = {{{0, 8}, {16, 33}, {42, 47}, {64, 129}}, {{144, 157}, {160, 165}, {176, 197}}};
// The same opcode can differ between the two extended tables. 254 is a command here and a query
// for LED modules, and 230 is a command here and reserved there.
const Ranges k202 = {{{224, 240}, {254, 254}}, {{241, 253}, {255, 255}}};
const Ranges k207 = {{{224, 228}}, {{237, 255}}};

bool In(const std::vector<std::pair<int, int>>& ranges, int op) {
  // Linear search with both ends included: for the first table 129 is found in {64, 129} and 130
  // in no pair.
  for (auto [lo, hi] : ranges)
    if (op >= lo && op <= hi) return true;
  return false;
}

struct SweepCase {
  std::string name;
  uint8_t enable;
  // Points to one of the constant tables above, so it needs no ownership. Null covers both no
  // enable at all and an enabled type that has no table here, such as 4.
  const Ranges* extended;  // the standard of 224..255, null: none
};
void PrintTo(const SweepCase& c, std::ostream* os) {
  *os << c.name;
}

// Needs no gear, so it does not use the fixture with the three of them; the gateway in the test
// stays empty.
class EveryOpcode : public ::testing::TestWithParam<SweepCase> {};

// To an address with nothing behind it every query goes unanswered, a reserved opcode too; a
// command is acknowledged with the request's byte; nothing comes back with its opcode as a
// value.
TEST_P(EveryOpcode, OnlyACommandOfTheStandardIsAcknowledged) {
  const SweepCase& c = GetParam();
  platform::FakeClock clock;
  Gateway gw(clock);
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int op = 0; op < 256; ++op) {
    SCOPED_TRACE("opcode " + std::to_string(op));
    // Repeated for every opcode, as the enable is used up by the frame after it. Sent once before
    // the loop, it would cover opcode 0 alone.
    if (c.enable != kNone) Exchange(gw, kSend, kEnableDeviceType, c.enable);
    const simtest::WindowAnswer a = Exchange(gw, kSend, N, static_cast<uint8_t>(op));
    // Below 224 the general table decides whatever type is enabled. From 224 on the extended table
    // does, and the null check has to come first. Opcode 227, for example, is a command with type
    // 1 or 6 enabled and none with type 4 or without an enable.
    const bool command =
        op < 224 ? In(k102.commands, op) : c.extended != nullptr && In(c.extended->commands, op);
    if (command) {
      // The frame goes out once even for opcodes that need sending twice, such as 32: being
      // acknowledged says that the frame is a command, not that it had an effect.
      EXPECT_EQ(a.status, Gateway::kStatusAnswered);
      EXPECT_EQ(a.value, op);
    } else {
      EXPECT_EQ(a.status, Gateway::kStatusNoAnswer);
      // An unanswered frame must carry 0, so that its opcode cannot be mistaken for an answer.
      EXPECT_EQ(a.value, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DeviceTypes, EveryOpcode,
                         ::testing::Values(SweepCase{"NoneEnabled", kNone, nullptr},
                                           SweepCase{"EmergencyEnabled", 1, &k202},
                                           SweepCase{"LedEnabled", 6, &k207},
                                           SweepCase{"IncandescentEnabled", 4, nullptr}),
                         [](const auto& info) { return info.param.name; });

// Checks frames whose first byte is no address. The line is empty here, so what comes back is the
// gateway's own acknowledgement and not a gear's answer.
TEST(SpecialCommands, ReservedOnesAndFirstBytesOfNoCommandHaveNoAnswer) {
  platform::FakeClock clock;
  Gateway gw(clock);
  // IEC 62386-102 special commands without a backward frame, with a data byte.
  for (uint8_t first :
       {0xA1, 0xA3, 0xA5, 0xA7, 0xAB, 0xB1, 0xB3, 0xB5, 0xB7, 0xBD, 0xC1, 0xC3, 0xC5}) {
    const simtest::WindowAnswer a = Exchange(gw, kSend, first, 0x21);
    EXPECT_EQ(a.status, Gateway::kStatusAnswered) << int(first);
    // The acknowledgement repeats the second byte of the request, here the data byte 0x21, just as
    // it repeats the opcode of an addressed command.
    EXPECT_EQ(a.value, 0x21) << int(first);
  }
  // Reserved special commands, and first bytes that are neither an address nor a command.
  for (uint8_t first : {0xAD, 0xAF, 0xBF, 0xC9, 0xCB, 0xA0, 0xC2, 0xCD, 0xE1, 0xFB}) {
    // The same data byte as above, so the first byte alone makes the difference. 0xA0 and 0xC2 are
    // even neighbours of valid commands and show that the lowest bit counts.
    const simtest::WindowAnswer a = Exchange(gw, kSend, first, 0x21);
    EXPECT_EQ(a.status, Gateway::kStatusNoAnswer) << int(first);
    EXPECT_EQ(a.value, 0) << int(first);
  }
  // Direct arc power is a command.
  EXPECT_EQ(Exchange(gw, kSend, 0x50, 100).status, Gateway::kStatusAnswered);
}

// --- Commands: state changes --------------------------------------------------------------------

struct Step {
  // With code 0 the step sends nothing and `d1` is a number of seconds, so one step can wait 255 s
  // at most.
  uint8_t code;  // 170 or 171; 0: let `d1` * 1000 ms pass on the clock
  uint8_t enable;
  uint8_t d1, d2;
  // Also true for a query step that gets its answer, such as the memory read with opcode 197; the
  // check looks at the status and not at the value.
  bool acknowledged = true;  // a command of its standard; false: a frame that is none
};
// The steps change the state, then one query reads it back. The result is seen through the line
// alone, never by looking into the gear.
struct CommandCase {
  std::string name;
  std::vector<Step> steps;
  uint8_t enable;  // for the query that reads the result
  uint8_t d1, d2;  // the query
  std::optional<uint8_t> answer;
  // Last and with a default, so that only the rows that start in another mode name it: 0x04 and
  // 0x08 in the two REST cases.
  uint8_t emergencyMode = 0x02;  // the emergency unit's mode at the start
};
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class Commands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Commands, ChangeTheStateTheStandardNames) {
  const CommandCase& c = GetParam();
  platform::FakeClock clock;
  Gateway gw(clock);
  // No latency, so that the Wait steps are the time that counts for the running tests and
  // measurements.
  gw.settings().latencyMs = 0;
  gw.line().addGear(Ballast());
  sim::GearConfig unit = EmergencyUnit();
  // Set before the gear is added, so that it is on the line in the mode of the case from the
  // start.
  unit.emergency.mode = c.emergencyMode;
  gw.line().addGear(unit);
  gw.line().addGear(LedModule());
  for (const Step& s : c.steps) {
    if (s.code == 0) {
      clock.advance(int64_t{s.d1} * 1000);
      continue;
    }
    // Sent per step, as each step may need another type or none. Rows with kNone show what happens
    // when the enable is left out.
    if (s.enable != kNone) Exchange(gw, kSend, kEnableDeviceType, s.enable);
    const simtest::WindowAnswer a = Exchange(gw, s.code, s.d1, s.d2);
    EXPECT_EQ(a.status, s.acknowledged ? Gateway::kStatusAnswered : Gateway::kStatusNoAnswer)
        << int(s.d1) << " " << int(s.d2);
  }
  // The enable of the last step no longer holds, so the reading query gets its own. It may be
  // another type than that of the steps, as in the row where a type 1 command is sent to the LED
  // module.
  if (c.enable != kNone) Exchange(gw, kSend, kEnableDeviceType, c.enable);
  const simtest::WindowAnswer a = Exchange(gw, kSend, c.d1, c.d2);
  const std::optional<uint8_t> got =
      a.status == Gateway::kStatusNoAnswer ? std::nullopt : std::optional<uint8_t>(a.value);
  EXPECT_EQ(got, c.answer);
}

// The register is loaded with a single send and no enable. In the rows for the test timings a
// second one follows the store command, because the reading query takes the DTR as its selector.
constexpr Step Dtr(uint8_t v) {
  return {kSend, kNone, kDtr, v};
}
constexpr Step Wait(uint8_t seconds) {
  return {0, kNone, seconds, 0};
}

// The answers follow from the ballast's start values. Group 5 added to 0x04 gives 0x24, and group
// 9 removed from 0x02 leaves 0. Scene opcodes are a base plus the number, so scene 1 is stored
// with 65 and read with 177. In the write row the DTR is loaded with 0x09 again before the read,
// which therefore looks at that location wherever the write left the register.
INSTANTIATE_TEST_SUITE_P(
    Iec102, Commands,
    ::testing::Values(
        CommandCase{"Off", {{kSend, kNone, B, 0}}, kNone, B, 160, 0},
        CommandCase{"RecallMaxLevel", {{kSend, kNone, B, 5}}, kNone, B, 160, 250},
        CommandCase{"RecallMinLevel", {{kSend, kNone, B, 6}}, kNone, B, 160, 10},
        CommandCase{"DirectArcPowerHeldToMax", {{kSend, kNone, 0x00, 254}}, kNone, B, 148, kYes},
        CommandCase{
            "StoreDtrAsPowerOnLevel", {Dtr(99), {kSendTwice, kNone, B, 45}}, kNone, B, 163, 99},
        CommandCase{
            "StoreDtrAsPowerOnLevelSentOnce", {Dtr(99), {kSend, kNone, B, 45}}, kNone, B, 163, 180},
        CommandCase{"StoreActualLevelInDtr", {{kSendTwice, kNone, B, 33}}, kNone, B, 152, 200},
        CommandCase{"AddToGroup5", {{kSendTwice, kNone, B, 96 + 5}}, kNone, B, 192, 0x24},
        CommandCase{"RemoveFromGroup9", {{kSendTwice, kNone, B, 112 + 9}}, kNone, B, 193, 0},
        CommandCase{
            "StoreDtrAsScene1", {Dtr(66), {kSendTwice, kNone, B, 64 + 1}}, kNone, B, 177, 66},
        CommandCase{"RemoveFromScene3", {{kSendTwice, kNone, B, 80 + 3}}, kNone, B, 179, 0xFF},
        CommandCase{"ResetGivesTheResetState", {{kSendTwice, kNone, B, 32}}, kNone, B, 149, kYes},
        CommandCase{"ReadMemoryMovesDtrOn",
                    {{kSend, kNone, kDtr1, 0}, Dtr(3), {kSend, kNone, B, 197}},
                    kNone,
                    B,
                    152,
                    4},
        CommandCase{"WriteMemoryLeavesTheReadOnlyBank",
                    {{kSend, kNone, kDtr1, 0},
                     Dtr(0x09),
                     {kSendTwice, kNone, B, 129},
                     {kSend, kNone, 0xC7, 0x55, false},
                     {kSend, kNone, kDtr, 0x09}},
                    kNone,
                    B,
                    197,
                    1}),  // firmware version 1.0, as made
    [](const auto& info) { return info.param.name; });

// A running test replaces the mode byte: 0x02 becomes 0x10 or 0x20, and stopping brings 0x02 back.
// The function test takes 10 s and the duration test 60 s, hence the waits. To read a stored
// interval the DTR is loaded anew: 9 is stored with opcode 236, then DTR 4 selects that field for
// opcode 242. The last row leaves out the enable, so the frame is not acknowledged and the 7
// stays.
INSTANTIATE_TEST_SUITE_P(
    Iec202, Commands,
    ::testing::Values(
        CommandCase{"RestInNormalModeChangesNothing", {{kSend, 1, E, 224}}, 1, E, 250, 0x02},
        CommandCase{"RestInEmergencyModeRests", {{kSend, 1, E, 224}}, 1, E, 250, 0x01, 0x04},
        CommandCase{
            "RestInExtendedEmergencyModeRests", {{kSend, 1, E, 224}}, 1, E, 250, 0x01, 0x08},
        CommandCase{"Inhibit", {{kSend, 1, E, 225}}, 1, E, 253, 0x09},
        CommandCase{"StartFunctionTest", {{kSendTwice, 1, E, 227}}, 1, E, 250, 0x10},
        CommandCase{"StartDurationTest", {{kSendTwice, 1, E, 228}}, 1, E, 250, 0x20},
        CommandCase{
            "StopTest", {{kSendTwice, 1, E, 228}, {kSendTwice, 1, E, 229}}, 1, E, 250, 0x02},
        CommandCase{"FunctionTestDone", {{kSendTwice, 1, E, 227}, Wait(10)}, 1, E, 253, 0x0A},
        CommandCase{"ResetFunctionTestDoneFlag",
                    {{kSendTwice, 1, E, 227}, Wait(10), {kSendTwice, 1, E, 230}},
                    1,
                    E,
                    253,
                    0x08},
        CommandCase{"ResetDurationTestDoneFlag",
                    {{kSendTwice, 1, E, 228}, Wait(60), {kSendTwice, 1, E, 231}},
                    1,
                    E,
                    253,
                    0x08},
        CommandCase{
            "ResetLampTimeZeroesTheTotalOperationTime", {{kSendTwice, 1, E, 232}}, 1, E, 245, 0},
        CommandCase{"ResetLampTimeZeroesTheEmergencyTime", {{kSendTwice, 1, E, 232}}, 1, E, 244, 0},
        CommandCase{
            "StoreDtrAsEmergencyLevel", {Dtr(150), {kSendTwice, 1, E, 233}}, 1, E, 246, 150},
        CommandCase{
            "StoreFunctionTestInterval", {Dtr(9), {kSendTwice, 1, E, 236}, Dtr(4)}, 1, E, 242, 9},
        CommandCase{
            "StoreDurationTestInterval", {Dtr(10), {kSendTwice, 1, E, 237}, Dtr(5)}, 1, E, 242, 10},
        CommandCase{
            "StoreTestExecutionTimeout", {Dtr(3), {kSendTwice, 1, E, 238}, Dtr(6)}, 1, E, 242, 3},
        CommandCase{"StoreProlongTime", {Dtr(20), {kSendTwice, 1, E, 239}, Dtr(7)}, 1, E, 242, 20},
        CommandCase{"StoreFunctionTestIntervalNeedsTheEnable",
                    {Dtr(9), {kSendTwice, kNone, E, 236, false}, Dtr(4)},
                    1,
                    E,
                    242,
                    7}),
    [](const auto& info) { return info.param.name; });

// The stored fast fade time is brought into range: 40 becomes 27, 2 becomes the minimum of 4, and
// 0 stays 0. The linear curve also adds 0x10 to the operating mode, 0x01 to 0x11. RESET, opcode
// 32, is a general command and goes without an enable. In the last row opcode 227 follows an
// enable for type 1, where it starts a function test, so the LED module's curve keeps its 0.
INSTANTIATE_TEST_SUITE_P(
    Iec207, Commands,
    ::testing::Values(
        CommandCase{"SelectLinearDimmingCurve", {Dtr(1), {kSendTwice, 6, L, 227}}, 6, L, 238, 1},
        CommandCase{"LinearCurveShowsInTheOperatingMode",
                    {Dtr(1), {kSendTwice, 6, L, 227}},
                    6,
                    L,
                    252,
                    0x11},
        CommandCase{"SelectNoSuchDimmingCurve", {Dtr(2), {kSendTwice, 6, L, 227}}, 6, L, 238, 0},
        CommandCase{"SelectDimmingCurveSentOnce", {Dtr(1), {kSend, 6, L, 227}}, 6, L, 238, 0},
        CommandCase{"StoreDtrAsFastFadeTime", {Dtr(10), {kSendTwice, 6, L, 228}}, 6, L, 253, 10},
        CommandCase{"FastFadeTimeAbove27", {Dtr(40), {kSendTwice, 6, L, 228}}, 6, L, 253, 27},
        CommandCase{"FastFadeTimeBelowTheMinimum", {Dtr(2), {kSendTwice, 6, L, 228}}, 6, L, 253, 4},
        CommandCase{"FastFadeTimeOff", {Dtr(0), {kSendTwice, 6, L, 228}}, 6, L, 253, 0},
        CommandCase{"DisableCurrentProtector", {{kSendTwice, 6, L, 226}}, 6, L, 251, kNo},
        CommandCase{"EnableCurrentProtector",
                    {{kSendTwice, 6, L, 226}, {kSendTwice, 6, L, 225}},
                    6,
                    L,
                    251,
                    kYes},
        CommandCase{"ReferenceSystemPowerRuns", {{kSendTwice, 6, L, 224}}, 6, L, 249, kYes},
        CommandCase{
            "ReferenceSystemPowerEnds", {{kSendTwice, 6, L, 224}, Wait(20)}, 6, L, 249, kNo},
        CommandCase{"ResetRestoresTheStandardCurve",
                    {Dtr(1), {kSendTwice, 6, L, 227}, {kSendTwice, kNone, L, 32}},
                    6,
                    L,
                    238,
                    0},
        CommandCase{"ResetTurnsFastFadeOff", {{kSendTwice, kNone, L, 32}}, 6, L, 253, 0},
        CommandCase{"EmergencyCommandDoesNotReachALedModule",
                    {Dtr(1), {kSendTwice, 1, L, 227}},
                    6,
                    L,
                    238,
                    0}),
    [](const auto& info) { return info.param.name; });

// --- Timing rules of the emergency tests ---------------------------------------------------------

class EmergencyTests : public StandardAnswers {
 protected:
  // Sends the start twice, as these commands require, through ask() so that the enable goes out
  // just before. The acknowledgement is checked there and the byte dropped.
  void start(uint8_t test) { ask(1, E, test, kSendTwice); }
  // No answer reads as 0 here, which is not a mode these tests expect.
  uint8_t mode() { return ask(1, E, 250).value_or(0); }
  uint8_t status() { return ask(1, E, 253).value_or(0); }
};

TEST_F(EmergencyTests, ASecondStartFunctionTestWhileOneRunsIsIgnored) {
  // The checks below are exact to the millisecond, so the line must add no delay of its own.
  gw_.settings().latencyMs = 0;
  start(227);  // 10 s test
  clock_.advance(6000);
  start(227);  // ignored: the test goes on and ends 10 s after its start
  // Now 9999 ms after the first start, the last moment of the test. Had the second start begun a
  // new one, it would run until 16 s.
  clock_.advance(3999);
  EXPECT_EQ(mode() & 0x10, 0x10);
  clock_.advance(1);
  // At exactly 10 s the mode is back to normal and the done bit 0x02 appears in the status.
  EXPECT_EQ(mode(), 0x02);
  EXPECT_EQ(status() & 0x02, 0x02);
  // Once done, a new start starts a new test.
  start(227);
  EXPECT_EQ(mode() & 0x10, 0x10);
  // The new start clears the done bit at once, so the bit tells about the latest test and not
  // about an earlier one.
  EXPECT_EQ(status() & 0x02, 0);
}

TEST_F(EmergencyTests, ASecondStartDurationTestWhileOneRunsIsIgnored) {
  gw_.settings().latencyMs = 0;
  start(228);  // 60 s test
  // The second start comes 50 s into the test, and 10 s more complete the 60 s. If it counted, the
  // new test would have 50 s still to go and the mode would be 0x20.
  clock_.advance(50'000);
  start(228);
  clock_.advance(10'000);
  EXPECT_EQ(mode(), 0x02);
  EXPECT_EQ(status() & 0x04, 0x04);
}

// --- Memory bank 0 -------------------------------------------------------------------------------

TEST_F(StandardAnswers, MemoryBank0ReadsInOneRunAndHoldsTheVersionQueryVersionNumberAnswers) {
  gw_.settings().latencyMs = 0;
  // DTR1 selects the bank and DTR the location. Both have to be loaded before the first read.
  Exchange(gw_, kSend, kDtr1, 0);
  Exchange(gw_, kSend, kDtr, 0);
  std::vector<std::optional<uint8_t>> bank;
  // Location 0 names the last location; one DTR and a run of reads give the bank.
  const std::optional<uint8_t> last = ask(kNone, B, 197);
  // Fatal, because the loop bound below dereferences the value.
  ASSERT_TRUE(last.has_value());
  bank.push_back(last);
  // Each read moves the DTR on by one, so the loop sends no address. It goes one past the last
  // location to see that silence too: with a last location of 0x1A it reads 0x01 to 0x1B. The sum
  // is computed as int, so it cannot wrap.
  for (int location = 1; location <= *last + 1; ++location) bank.push_back(ask(kNone, B, 197));
  // 0x1A is 26, so 28 entries: 27 locations and the one past the end. This also makes the fixed
  // indexes below line up with the locations.
  ASSERT_EQ(bank.size(), std::size_t{*last} + 2);
  EXPECT_EQ(bank[0x01], std::nullopt);        // reserved
  // Comes after the silent location 1 and still reads the right value, which shows that the DTR
  // moves on even when a location gives no answer.
  EXPECT_EQ(bank[0x02], 0);                   // bank 0 is the last bank
  EXPECT_EQ(bank.back(), std::nullopt);       // past the last location
  EXPECT_EQ(bank[0x16], ask(kNone, B, 151));  // the IEC 62386-102 version byte
  EXPECT_EQ(bank[0x19], 1);                   // one logical control gear unit
  // Gear differ in their identification number (locations 0x0B..0x12).
  std::vector<std::optional<uint8_t>> other;
  // The run above moved the ballast's DTR, so the location is set anew for the LED module. DTR1
  // still selects bank 0.
  Exchange(gw_, kSend, kDtr, 0x0B);
  for (int i = 0; i < 8; ++i) other.push_back(ask(kNone, L, 197));
  // The end iterator is exclusive, so 0x13 takes in location 0x12 and gives the same eight entries
  // as the loop.
  EXPECT_NE(std::vector<std::optional<uint8_t>>(bank.begin() + 0x0B, bank.begin() + 0x13), other);
}

}  // namespace
