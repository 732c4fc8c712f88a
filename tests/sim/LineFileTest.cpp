#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "sim/Gateway.h"
#include "sim/LineFile.h"
#include "tests/sim/SimTestSupport.h"

namespace {

// OSMER_SIM_LINES_DIR has to be defined as a string at compile time, without a closing slash being
// needed, since one is added here.
std::string Lines(const std::string& file) {
  return std::string(OSMER_SIM_LINES_DIR) + "/" + file;
}

// The counts a file must give. They overlap and need not add up: demo.json has 4 gear, all 4
// without a short address, and 1 of those 4 is also an emergency unit.
struct ExampleCase {
  std::string file;
  std::size_t gear;
  std::size_t unaddressed;
  std::size_t emergency;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExampleCase. Without it a failing case would be shown as a dump of bytes.
void PrintTo(const ExampleCase& c, std::ostream* os) {
  *os << c.file;
}

class ExampleLines : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleLines, LoadWithTheirGear) {
  const ExampleCase& c = GetParam();
  const sim::LoadResult r = sim::LoadLine(Lines(c.file));
  // ASSERT rather than EXPECT: the counts below mean nothing for a file that did not load, and the
  // loader's own error is the useful message.
  ASSERT_TRUE(r.ok) << r.error;
  const auto& gear = r.line.gear;
  EXPECT_EQ(gear.size(), c.gear);
  // A short address of 0xFF marks gear that has none. The expected count is cast because count_if
  // returns a signed type, while the table holds size_t.
  EXPECT_EQ(std::count_if(gear.begin(), gear.end(), [](auto& g) { return g.shortAddress == 0xFF; }),
            static_cast<std::ptrdiff_t>(c.unaddressed));
  EXPECT_EQ(std::count_if(gear.begin(), gear.end(), [](auto& g) { return g.deviceType == 1; }),
            static_cast<std::ptrdiff_t>(c.emergency));
  // A set drops duplicates, so its size equals the gear count only if no two gear share a random
  // address. The commissioning search tells gear apart by that address alone.
  std::set<uint32_t> randoms;
  for (const auto& g : gear) randoms.insert(g.randomAddress);
  EXPECT_EQ(randoms.size(), gear.size()) << "random addresses are distinct";
}

INSTANTIATE_TEST_SUITE_P(Files, ExampleLines,
                         ::testing::Values(ExampleCase{"empty.json", 0, 0, 0},
                                           ExampleCase{"three-unaddressed.json", 3, 3, 0},
                                           ExampleCase{"mixed-10.json", 10, 0, 2},
                                           ExampleCase{"unaddressed-64.json", 64, 64, 0},
                                           ExampleCase{"extension.json", 5, 2, 1},
                                           ExampleCase{"demo.json", 4, 4, 1},
                                           ExampleCase{"duplicate-2.json", 11, 0, 2},
                                           ExampleCase{"duplicate-3.json", 12, 0, 2},
                                           ExampleCase{"duplicates-two-addresses.json", 13, 0, 2},
                                           ExampleCase{"replacement.json", 11, 1, 2},
                                           ExampleCase{"replacement-two-candidates.json", 12, 2, 2},
                                           ExampleCase{"factory-address.json", 11, 0, 2}),
                         simtest::LineFileCaseName());

TEST(LineFile, ValuesOfTheFileReachTheGearAndTheGateway) {
  const sim::LoadResult r = sim::ParseLine(R"({
    "gateway": {"latencyMs": 200, "commandAck": "noAnswer", "fastSearch": true},
    "faults": {"lostEtsLink": true},
    "gear": [{"randomAddress": "0x0A0B0C", "shortAddress": 4, "deviceType": 1,
              "maxLevel": 200, "minLevel": 10, "actualLevel": 100, "fadeTime": 3, "fadeRate": 9,
              "groups": [1, 9], "scenes": {"2": 50, "15": 0},
              "emergency": {"ratedDuration": 45, "batteryCharge": 120},
              "faults": {"ignoresQuery": 161}}]
  })",
                                           "inline");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.line.gateway.latencyMs, 200);
  EXPECT_EQ(r.line.gateway.commandAck, sim::CommandAck::NoAnswer);
  EXPECT_TRUE(r.line.gateway.fastSearch);
  EXPECT_TRUE(r.line.gateway.lostEtsLink);

  platform::FakeClock clock;
  sim::LineDescription reachable = r.line;
  reachable.gateway.lostEtsLink = false;
  sim::Gateway gw(clock, reachable);
  const auto query = [&](uint8_t q) { return simtest::Exchange(gw, 170, 9, q); };
  EXPECT_EQ(query(160).value, 100);
  EXPECT_EQ(query(161).status, sim::Gateway::kStatusNoAnswer);  // the missed query
  EXPECT_EQ(query(162).value, 10);
  EXPECT_EQ(query(165).value, 0x39);
  EXPECT_EQ(query(192).value, 0x02);
  EXPECT_EQ(query(193).value, 0x02);
  EXPECT_EQ(query(178).value, 50);
  EXPECT_EQ(query(191).value, 0);
  EXPECT_EQ(query(177).value, 255);
  EXPECT_EQ(query(194).value, 0x0A);
  simtest::Exchange(gw, 170, 193, 1);
  EXPECT_EQ(query(241).value, 120);
  EXPECT_EQ(clock.nowMs(), 12 * 200);  // the file's latency per round trip
}

// Covers values that need more than a plain query: those of one device type, and those read
// through a selection or a memory location sent beforehand.
TEST(LineFile, LedModuleTestTimingAndMemoryBankValuesReachTheGear) {
  const sim::LoadResult r = sim::ParseLine(R"({
    "gear": [{"shortAddress": 2, "deviceType": 6, "gtin": 1193046, "identificationNumber": 4660,
              "led": {"gearType": 3, "failureStatus": 2, "dimmingCurve": 1, "fastFadeTime": 12,
                      "minFastFadeTime": 6, "currentProtectorEnabled": true}},
             {"shortAddress": 3, "deviceType": 1,
              "emergency": {"functionTestInterval": 14, "nextDurationTest": 513,
                            "prolongTime": 9}}]
  })",
                                           "inline");
  ASSERT_TRUE(r.ok) << r.error;
  platform::FakeClock clock;
  sim::Gateway gw(clock, r.line);
  // A type other than 0 is announced with 0xC1 right before the query; 0 leaves that frame out for
  // queries common to all gear. A missing answer becomes -1, which no byte can equal, so it cannot
  // pass for a value of 0.
  const auto ask = [&](uint8_t type, uint8_t d1, uint8_t q) {
    if (type) simtest::Exchange(gw, 170, 0xC1, type);
    const simtest::WindowAnswer a = simtest::Exchange(gw, 170, d1, q);
    return a.status == sim::Gateway::kStatusAnswered ? int(a.value) : -1;
  };
  // D1 5 is short address 2 (2 * 2 + 1), the LED module; the emergency unit at short address 3 is
  // asked with 7.
  EXPECT_EQ(ask(6, 5, 237), 3);
  // The failure status 2 has only bit 1 set. The query for that one bit answers yes as 0xFF, not
  // with the status value itself.
  EXPECT_EQ(ask(6, 5, 243), 0xFF);  // open circuit
  EXPECT_EQ(ask(6, 5, 238), 1);
  EXPECT_EQ(ask(6, 5, 252) & 0x10, 0x10);  // the linear curve shows in the operating mode
  EXPECT_EQ(ask(6, 5, 253), 12);
  EXPECT_EQ(ask(6, 5, 254), 6);
  EXPECT_EQ(ask(6, 5, 251), 0xFF);
  simtest::Exchange(gw, 170, 0xC3, 0);  // bank 0
  // Sets the location within the bank. The GTIN 1193046 is 0x123456 padded to six bytes, and its
  // last three start here. Each read moves on by one location, so the reads below depend on their
  // order.
  simtest::Exchange(gw, 170, 0xA3, 0x06);
  EXPECT_EQ(ask(0, 5, 197), 0x12);  // GTIN 0x000000123456, MSB first
  EXPECT_EQ(ask(0, 5, 197), 0x34);
  EXPECT_EQ(ask(0, 5, 197), 0x56);
  // Moves to the last two bytes of the identification number; 4660 is 0x1234.
  simtest::Exchange(gw, 170, 0xA3, 0x11);
  EXPECT_EQ(ask(0, 5, 197), 0x12);  // identification number 0x1234, MSB first
  EXPECT_EQ(ask(0, 5, 197), 0x34);
  // One query serves several timing values, and the selection sent just before it decides which is
  // answered.
  const auto timing = [&](uint8_t selection) {
    simtest::Exchange(gw, 170, 0xA3, selection);
    return ask(1, 7, 242);
  };
  // The next duration test is a 16-bit value split over two selections: 513 is 0x0201, so
  // selection 2 gives the high byte 0x02 and selection 3 the low byte 0x01.
  EXPECT_EQ(timing(2), 0x02);
  EXPECT_EQ(timing(3), 0x01);
  EXPECT_EQ(timing(4), 14);
  EXPECT_EQ(timing(7), 9);
}

TEST(LineFile, LowerMaxLevelWithoutActualLevelHoldsTheDefaultLevel) {
  const sim::LoadResult r = sim::ParseLine(
      R"({"gear": [{"maxLevel": 200}, {"maxLevel": 120, "actualLevel": 0}]})", "limits");
  ASSERT_TRUE(r.ok) << r.error;
  // No actual level was given, so it comes down to the max level of 200 and the file still loads.
  EXPECT_EQ(r.line.gear[0].actualLevel, 200);
  // A level of 0 that is written in the file stays 0, so it must be kept apart from a level that
  // is absent.
  EXPECT_EQ(r.line.gear[1].actualLevel, 0);
  // A level given outright is still checked against the limits.
  const sim::LoadResult bad =
      sim::ParseLine(R"({"gear": [{"maxLevel": 200, "actualLevel": 254}]})", "limits");
  ASSERT_FALSE(bad.ok);
  // 254 is above the max level of 200. The error points at the key by its path, with gear counted
  // from 0.
  EXPECT_NE(bad.error.find("/gear/0/actualLevel"), std::string::npos) << bad.error;
}

// Two parses of one text must agree even though their source names differ: the name serves error
// messages and must not influence the random draw.
TEST(LineFile, RandomLineIsTheSameForTheSameSeed) {
  const char* text =
      R"({"seed": 9, "random": {"count": 20, "addressed": true, "emergencyUnits": 3}})";
  const sim::LoadResult a = sim::ParseLine(text, "a");
  const sim::LoadResult b = sim::ParseLine(text, "b");
  const sim::LoadResult other = sim::ParseLine(R"({"seed": 10, "random": {"count": 20}})", "c");
  ASSERT_TRUE(a.ok && b.ok && other.ok);
  ASSERT_EQ(a.line.gear.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(a.line.gear[i].randomAddress, b.line.gear[i].randomAddress);
    // With "addressed" the gear get short addresses 0 to 19 in order, and the 3 emergency units
    // are gear 0, 1 and 2.
    EXPECT_EQ(a.line.gear[i].shortAddress, i);
    EXPECT_EQ(a.line.gear[i].deviceType, i < 3 ? 1 : 0);
  }
  EXPECT_NE(a.line.gear[0].randomAddress, other.line.gear[0].randomAddress);
  // Without "addressed" the generated gear have no short address.
  EXPECT_EQ(other.line.gear[0].shortAddress, 0xFF);
}

// The same conditions without their switches are errors, as the DuplicateShortAddress and
// TooManyGear cases below show.
TEST(LineFile, FaultSwitchesAllowDuplicatesAndMoreThan64Gear) {
  const sim::LoadResult dup = sim::ParseLine(
      R"({"faults": {"duplicateShortAddresses": true},
          "gear": [{"shortAddress": 5}, {"shortAddress": 5, "deviceType": 1}]})",
      "dup");
  ASSERT_TRUE(dup.ok) << dup.error;
  const sim::LoadResult many =
      sim::ParseLine(R"({"faults": {"moreThan64Gear": true}, "random": {"count": 70}})", "many");
  ASSERT_TRUE(many.ok) << many.error;
  EXPECT_EQ(many.line.gear.size(), 70u);
}

// A failed gear stays in the description with what it held, shares its address with nobody
// (its replacement may hold it), and keeps it from the random gear that are given addresses.
TEST(LineFile, FailedGearKeepTheirAddressAndRecordButAreOffTheLine) {
  const sim::LoadResult r = sim::ParseLine(
      R"({"gear": [{"shortAddress": 0, "groups": [3], "description": "dead driver",
                    "faults": {"failed": true}},
                   {"shortAddress": 0, "description": "its replacement"}],
          "random": {"count": 2, "addressed": true}})",
      "failed");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.line.gear.size(), 4u);
  EXPECT_TRUE(r.line.gear[0].failed);
  EXPECT_EQ(r.line.gear[0].groups, 1u << 3);
  EXPECT_FALSE(r.line.gear[1].failed);
  EXPECT_EQ(r.line.gear[2].shortAddress, 1);
  EXPECT_EQ(r.line.gear[3].shortAddress, 2);

  platform::FakeClock clock;
  sim::Gateway gw(clock, r.line);
  ASSERT_EQ(gw.line().size(), 4u);
  EXPECT_TRUE(gw.line().gear(0).failed());
  EXPECT_EQ(gw.line().gearAt(0).size(), 1u);
  EXPECT_EQ(simtest::Exchange(gw, 170, 1, 192).value, 0);  // the replacement's groups
}

// A text that must be refused. The name becomes part of the test name, so it may hold only
// letters, digits and underscores.
struct BrokenCase {
  std::string name;
  std::string text;
  std::vector<std::string> mentions;  // every one must appear in the error
};
void PrintTo(const BrokenCase& c, std::ostream* os) {
  *os << c.name;
}

class BrokenLines : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenLines, GiveAClearError) {
  const BrokenCase& c = GetParam();
  const sim::LoadResult r = sim::ParseLine(c.text, "broken.json");
  ASSERT_FALSE(r.ok);
  // rfind with position 0 can match only at the start, so this checks that the source name comes
  // first.
  EXPECT_EQ(r.error.rfind("broken.json: ", 0), 0u) << r.error;
  // Each fragment is searched for on its own; their order in the message is not checked.
  for (const std::string& m : c.mentions) {
    EXPECT_NE(r.error.find(m), std::string::npos) << "'" << m << "' missing in: " << r.error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenLines,
    ::testing::Values(
        BrokenCase{"Syntax",
                   "{\n  \"gear\": [\n    {\"shortAddress\": 1,}\n  ]\n}",
                   {"line 3", "column", "not valid JSON"}},
        BrokenCase{"Empty", "", {"line 1", "not valid JSON"}},
        BrokenCase{"NotAnObject", "[1, 2]", {"/:", "must be an object"}},
        BrokenCase{"ShortAddressOutOfRange",
                   R"({"gear": [{}, {"shortAddress": 64}]})",
                   {"/gear/1/shortAddress", "0 to 63 or null", "64"}},
        BrokenCase{"ShortAddressAsText",
                   R"({"gear": [{"shortAddress": "5"}]})",
                   {"/gear/0/shortAddress", "\"5\""}},
        BrokenCase{"RandomAddressTooBig",
                   R"({"gear": [{"randomAddress": 16777216}]})",
                   {"/gear/0/randomAddress", "16777216"}},
        BrokenCase{"RandomAddressBadText",
                   R"({"gear": [{"randomAddress": "0xZZ"}]})",
                   {"/gear/0/randomAddress", "0x0A1B2C"}},
        BrokenCase{"UnknownKey",
                   R"({"gear": [{"shortAdress": 3}]})",
                   {"/gear/0/shortAdress", "unknown key"}},
        BrokenCase{"GroupOutOfRange",
                   R"({"gear": [{"groups": [1, 16]}]})",
                   {"/gear/0/groups/1", "0 to 15"}},
        BrokenCase{"TooFewScenes",
                   R"({"gear": [{"scenes": [1, 2, 3]}]})",
                   {"/gear/0/scenes", "16 scene levels", "3"}},
        BrokenCase{"SceneLevelNegative",
                   R"({"gear": [{"scenes": {"4": -1}}]})",
                   {"/gear/0/scenes/4", "0 to 255"}},
        BrokenCase{"MinAboveMax",
                   R"({"gear": [{"maxLevel": 100, "minLevel": 150}]})",
                   {"/gear/0/minLevel", "above the max level"}},
        BrokenCase{"EmergencyOnABallast",
                   R"({"gear": [{"emergency": {}}]})",
                   {"/gear/0/emergency", "deviceType 1"}},
        BrokenCase{"LedValuesOnAnEmergencyUnit",
                   R"({"gear": [{"deviceType": 1, "led": {}}]})",
                   {"/gear/0/led", "deviceType 6"}},
        BrokenCase{"NoSuchDimmingCurve",
                   R"({"gear": [{"deviceType": 6, "led": {"dimmingCurve": 2}}]})",
                   {"/gear/0/led/dimmingCurve", "0 to 1"}},
        BrokenCase{"FastFadeTimeBelowItsMinimum",
                   R"({"gear": [{"deviceType": 6, "led": {"fastFadeTime": 2,
                                                          "minFastFadeTime": 5}}]})",
                   {"/gear/0/led/fastFadeTime", "below the min fast fade time 5"}},
        BrokenCase{"GtinWiderThan48Bits",
                   R"({"gear": [{"gtin": 281474976710656}]})",
                   {"/gear/0/gtin", "must be an integer"}},
        BrokenCase{"DuplicateShortAddress",
                   R"({"gear": [{"shortAddress": 7}, {}, {"shortAddress": 7}]})",
                   {"/gear/2/shortAddress", "gear 0", "faults.duplicateShortAddresses"}},
        BrokenCase{"TooManyGear",
                   R"({"random": {"count": 65}})",
                   {"/random/count", "65", "faults.moreThan64Gear"}},
        BrokenCase{"BadAckMode",
                   R"({"gateway": {"commandAck": "sometimes"}})",
                   {"/gateway/commandAck", "\"acknowledge\", \"noAnswer\" or \"leaveWindow\""}},
        BrokenCase{
            "LatencyNegative", R"({"gateway": {"latencyMs": -5}})", {"/gateway/latencyMs", "-5"}},
        BrokenCase{"FaultNotABoolean",
                   R"({"gear": [{"faults": {"silent": 1}}]})",
                   {"/gear/0/faults/silent", "true or false"}},
        BrokenCase{"FailedNotABoolean",
                   R"({"gear": [{"faults": {"failed": "yes"}}]})",
                   {"/gear/0/faults/failed", "true or false"}},
        BrokenCase{"GearDescriptionNotAText",
                   R"({"gear": [{"description": 5}]})",
                   {"/gear/0/description", "must be a text"}},
        BrokenCase{"HugeNumber", R"({"gear": [{"deviceType": 1e400}]})", {"not valid JSON"}},
        // Deep nesting used to be written out in full for the error text, one recursion a level.
        BrokenCase{"DeeplyNestedGear",
                   "{\"gear\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
                   {"/gear/0", "must be an object", "an array of 1 value"}},
        BrokenCase{"DeeplyNestedDocument",
                   std::string(100000, '[') + std::string(100000, ']'),
                   {"/:", "must be an object", "an array of 1 value"}},
        BrokenCase{
            "DeeplyNestedDescription",
            "{\"description\": {\"a\": " + std::string(80000, '[') + std::string(80000, ']') + "}}",
            {"/description", "must be a text", "an object of 1 key"}},
        BrokenCase{"KeyWithSlashAndControlCharacter",
                   R"({"gear": [{"a/b~\nc": 1}]})",
                   {"/gear/0/a~1b~0?c", "unknown key \"a/b~\\nc\""}},
        BrokenCase{"FlatArrayIsQuoted", R"({"gear": [[1, 2]]})", {"/gear/0", "found [1,2]"}}),
    [](const auto& info) { return info.param.name; });

TEST(LineFile, TextFarTooBigForALineIsRefusedUnread) {
  // 17 MiB of valid JSON, so only its size can be the reason for refusing it. The error carries no
  // path into the document either.
  const std::string text = "{\"description\": \"" + std::string(17u << 20, 'x') + "\"}";
  const sim::LoadResult r = sim::ParseLine(text, "big.json");
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("big.json: is too big for a line file", 0), 0u) << r.error;
}

TEST(LineFile, MissingFileNamesThePath) {
  const sim::LoadResult r = sim::LoadLine("/nonexistent/dir/line.json");
  ASSERT_FALSE(r.ok);
  EXPECT_NE(r.error.find("/nonexistent/dir/line.json"), std::string::npos);
  EXPECT_NE(r.error.find("cannot open"), std::string::npos);
  // A directory exists and on some platforms can even be opened, so it needs its own message
  // instead of "cannot open".
  const sim::LoadResult dir = sim::LoadLine(OSMER_SIM_LINES_DIR);
  EXPECT_FALSE(dir.ok);
  EXPECT_NE(dir.error.find("is not a file"), std::string::npos) << dir.error;
}

}  // namespace
