#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "sim/DaliCommands.h"
#include "sim/Gateway.h"
#include "tests/sim/SimTestSupport.h"

namespace {

using sim::Gateway;
using simtest::Exchange;
using simtest::Gear;

class GatewayTest : public ::testing::Test {
 protected:
  // Must stay declared before gw_, which is constructed from it; members are initialised in
  // declaration order.
  platform::FakeClock clock_;
  Gateway gw_{clock_};
};

// --- The window -------------------------------------------------------------------------------

struct AnswerCase {
  std::string name;
  uint8_t code, d1, d2;
  sim::CommandAck ack;
  // Expected in bytes 5 and 6 of the window on read-back, the places where d1 and d2 were written.
  uint8_t status, value;
};
void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowAnswers : public GatewayTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(WindowAnswers, ReadBackCarriesStatusAndBackwardFrame) {
  const AnswerCase& c = GetParam();
  gw_.settings().commandAck = c.ack;
  // The three gear set up the three query outcomes: address 5 has one gear of type 6, address 6
  // has none, and address 7 has two whose types 6 and 1 differ, so their answers collide.
  gw_.line().addGear(Gear(5, 0x000100, 6));
  gw_.line().addGear(Gear(7, 0x000200, 6));
  gw_.line().addGear(Gear(7, 0x000300, 1));
  const simtest::WindowAnswer a = Exchange(gw_, c.code, c.d1, c.d2, 0x2A);
  // The second byte sent, the marker and the code come back unchanged; only the two data bytes are
  // replaced.
  const uint8_t expected[8] = {0, 0x2A, 0xFF, 0xFE, c.code, c.status, c.value, 0};
  EXPECT_TRUE(std::equal(a.bytes, a.bytes + 8, expected))
      << "status " << int(a.status) << " value " << int(a.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowAnswers,
    ::testing::Values(
        AnswerCase{"AnsweredQuery", 170, 11, 153, sim::CommandAck::Acknowledge, 0xFF, 6},
        AnswerCase{"UnansweredQuery", 170, 13, 153, sim::CommandAck::Acknowledge, 0x00, 0},
        AnswerCase{"CollidingAnswers", 170, 15, 153, sim::CommandAck::Acknowledge, 0xFD, 0},
        AnswerCase{"CommandAcknowledged", 170, 11, 0, sim::CommandAck::Acknowledge, 0xFF, 0},
        AnswerCase{"CommandNotAcknowledged", 170, 11, 5, sim::CommandAck::NoAnswer, 0x00, 0},
        AnswerCase{"SpecialCommandAcknowledged", 170, 0xA3, 0x13, sim::CommandAck::Acknowledge,
                   0xFF, 0x13},
        AnswerCase{"UnknownCode", 169, 11, 153, sim::CommandAck::Acknowledge,
                   Gateway::kStatusRejected, 0},
        // A gateway that writes into its window only what it has to say: a command, an
        // unanswered query and a probe it does not serve come back as written.
        AnswerCase{"CommandLeftAsWritten", 170, 11, 5, sim::CommandAck::LeaveWindow, 11, 5},
        AnswerCase{"UnansweredQueryLeftAsWritten", 170, 13, 153, sim::CommandAck::LeaveWindow, 13,
                   153},
        AnswerCase{"ProbeLeftAsWritten", 172, 18, 52, sim::CommandAck::LeaveWindow, 18, 52},
        AnswerCase{"AnsweredQueryStillAnswered", 170, 11, 153, sim::CommandAck::LeaveWindow, 0xFF,
                   6}),
    [](const auto& info) { return info.param.name; });

// Gear obeys a configuration command only when it arrives as a pair, so a single 170 leaves the
// groups alone. Group 4 is bit 4, hence 0x0010.
TEST_F(GatewayTest, Code171SendsTheFrameTwiceAnd170Once) {
  gw_.line().addGear(Gear(3, 0x000100));
  Exchange(gw_, 170, 7, sim::dali::kAddToGroup + 4);
  EXPECT_EQ(gw_.line().gear(0).groups(), 0);
  Exchange(gw_, 171, 7, sim::dali::kAddToGroup + 4);
  EXPECT_EQ(gw_.line().gear(0).groups(), 0x0010);
  // Two separate 170 round trips are 160 ms apart: too late to make a pair.
  Exchange(gw_, 170, 7, sim::dali::kRemoveFromGroup + 4);
  Exchange(gw_, 170, 7, sim::dali::kRemoveFromGroup + 4);
  EXPECT_EQ(gw_.line().gear(0).groups(), 0x0010);
  // One frame for the first 170, two for the 171, and one for each of the last two 170s: 1 + 2 + 1
  // + 1.
  EXPECT_EQ(gw_.line().framesSent(), 5u);
}

TEST_F(GatewayTest, ProgrammingModeByteKeepsWhatWasWritten) {
  // One odd and one even value: bit 0 alone decides programmingMode(), while the whole byte must
  // read back.
  for (uint8_t v : {uint8_t{0x9F}, uint8_t{0x1E}}) {
    ASSERT_TRUE(gw_.write(Gateway::kProgrammingModeByte, &v, 1));
    uint8_t back = 0;
    ASSERT_TRUE(gw_.read(Gateway::kProgrammingModeByte, &back, 1));
    EXPECT_EQ(back, v);
    EXPECT_EQ(gw_.programmingMode(), (v & 1) != 0);
  }
  EXPECT_EQ(clock_.nowMs(), 0);  // no frame, no latency
}

TEST_F(GatewayTest, MemoryOutsideTheGatewayIsRefusedAndPartialWritesSendNothing) {
  gw_.line().addGear(Gear(3, 0x000100));
  uint8_t bytes[8] = {0, 255, 0xFF, 0xFE, 170, 7, 0, 0};
  EXPECT_FALSE(gw_.write(0x1000, bytes, 8));
  EXPECT_FALSE(gw_.write(Gateway::kFrameWindow + 1, bytes, 8));  // runs past the window
  EXPECT_FALSE(gw_.read(0x0061, bytes, 1));
  EXPECT_FALSE(gw_.write(Gateway::kFrameWindow, nullptr, 8));
  // The first four bytes end before the code and data, so the write is accepted but no frame goes
  // out and the clock stands still.
  EXPECT_TRUE(gw_.write(Gateway::kFrameWindow, bytes, 4));
  EXPECT_EQ(gw_.line().framesSent(), 0u);
  EXPECT_EQ(clock_.nowMs(), 0);
  // A window without the 0xFF 0xFE marker is rejected without a DALI frame.
  const uint8_t broken[8] = {0, 255, 0x00, 0x00, 170, 7, 0, 0};
  gw_.write(Gateway::kFrameWindow, broken, 8);
  gw_.read(Gateway::kFrameWindow, bytes, 8);
  EXPECT_EQ(bytes[5], Gateway::kStatusRejected);
  EXPECT_EQ(gw_.line().framesSent(), 0u);
}

TEST_F(GatewayTest, LengthsThatWouldWrapPastTheWindowAreRefused) {
  gw_.line().addGear(Gear(3, 0x000100));
  uint8_t bytes[8] = {0, 255, 0xFF, 0xFE, 170, 7, 0, 0};
  // The second length added to the window address gives exactly SIZE_MAX + 1, which wraps to 0 and
  // would pass a plain end-of-range comparison. 9 is one byte more than the window holds. The
  // local array has only eight bytes, so refusal has to come before any copying.
  const std::size_t huge[] = {SIZE_MAX, SIZE_MAX - Gateway::kFrameWindow + 1, SIZE_MAX - 0xFFFF, 9};
  for (std::size_t n : huge) {
    EXPECT_FALSE(gw_.write(Gateway::kFrameWindow, bytes, n)) << n;
    EXPECT_FALSE(gw_.read(Gateway::kFrameWindow, bytes, n)) << n;
    EXPECT_FALSE(gw_.write(Gateway::kFrameWindow + 7, bytes, n)) << n;
    EXPECT_FALSE(gw_.read(0xFFFF, bytes, n)) << n;
  }
  // The last byte of the window alone is still window memory.
  EXPECT_TRUE(gw_.write(Gateway::kFrameWindow + 7, bytes, 1));
  EXPECT_TRUE(gw_.read(Gateway::kFrameWindow + 7, bytes, 1));
  EXPECT_FALSE(gw_.read(Gateway::kFrameWindow + 8, bytes, 1));
  EXPECT_EQ(gw_.line().framesSent(), 0u);
}

// --- Latency ----------------------------------------------------------------------------------

struct LatencyCase {
  std::string name;
  int64_t latencyMs;
  bool lostEtsLink;
  uint8_t code;
  int64_t roundTripMs;
};
void PrintTo(const LatencyCase& c, std::ostream* os) {
  *os << c.name;
}

class RoundTrip : public GatewayTest, public ::testing::WithParamInterface<LatencyCase> {};

TEST_P(RoundTrip, TakesTheConfiguredLatencyOnTheClock) {
  const LatencyCase& c = GetParam();
  gw_.settings().latencyMs = c.latencyMs;
  gw_.settings().lostEtsLink = c.lostEtsLink;
  gw_.line().addGear(Gear(5, 0x000100));
  // Starts from a time other than zero, so only the difference can match the expected round trip.
  clock_.advance(1234);
  const int64_t start = clock_.nowMs();
  Exchange(gw_, c.code, 11, 153);
  EXPECT_EQ(clock_.nowMs() - start, c.roundTripMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTrip,
                         ::testing::Values(LatencyCase{"Default", 160, false, 170, 160},
                                           LatencyCase{"SendTwiceCostsOneRoundTrip", 160, false,
                                                       171, 160},
                                           LatencyCase{"Configured", 40, false, 170, 40},
                                           LatencyCase{"Probe", 300, false, 172, 300}),
                         [](const auto& info) { return info.param.name; });

// With the ETS link lost nothing reaches the gateway: the window and the programming-mode byte
// can be neither written nor read, no time passes, and nothing goes out on the line.
TEST_F(GatewayTest, LostEtsLinkFailsEveryAccessAtOnce) {
  gw_.settings().lostEtsLink = true;
  gw_.line().addGear(Gear(5, 0x000100));
  const int64_t start = clock_.nowMs();
  const uint8_t frame[8] = {0, 255, 0xFF, 0xFE, 170, 11, 153, 0};
  uint8_t back[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(gw_.write(Gateway::kFrameWindow, frame, sizeof frame));
  EXPECT_FALSE(gw_.read(Gateway::kFrameWindow, back, sizeof back));
  const uint8_t led = 0x9F;
  EXPECT_FALSE(gw_.write(Gateway::kProgrammingModeByte, &led, 1));
  EXPECT_EQ(clock_.nowMs(), start);
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(gw_.windowFrames(), 0u);
  EXPECT_EQ(gw_.line().framesSent(), 0u);
  EXPECT_EQ(gw_.programmingModeByte(), 0);
}

TEST_F(GatewayTest, DefaultSettingsAreThoseOfTheProgramAndLoadReplacesThem) {
  EXPECT_EQ(gw_.settings().latencyMs, 160);
  EXPECT_EQ(gw_.settings().commandAck, sim::CommandAck::Acknowledge);
  EXPECT_FALSE(gw_.settings().fastSearch);
  EXPECT_FALSE(gw_.settings().lostEtsLink);

  gw_.line().addGear(Gear(1, 0x000100));
  sim::LineDescription other;
  other.gateway.latencyMs = 20;
  other.gear.push_back(Gear(2, 0x000200, 6));
  gw_.load(other);
  EXPECT_EQ(gw_.line().size(), 1u);
  // Address byte 3 is the old gear 1, gone after load; 5 is the new gear 2. Two round trips at the
  // loaded 20 ms make the 40 ms checked below.
  EXPECT_EQ(Exchange(gw_, 170, 3, 153).status, Gateway::kStatusNoAnswer);
  EXPECT_EQ(Exchange(gw_, 170, 5, 153).value, 6);
  EXPECT_EQ(clock_.nowMs(), 40);
}

// --- Duplicate short addresses through the window
// -------------------------------------------------

TEST_F(GatewayTest, DuplicateShortAddressWithDifferentTypesReadsAsFramingError) {
  gw_.line().addGear(Gear(5, 0x000100, 0));
  gw_.line().addGear(Gear(5, 0x000200, 1));
  EXPECT_EQ(Exchange(gw_, 170, 11, 153).status, Gateway::kStatusFramingError);
  // The tool's COMPARE, answered by both, reads as YES.
  Exchange(gw_, 171, 0xA5, 0x00);
  // Sets the search address to 0xFFFFFF, one byte per frame. Both random addresses lie below it,
  // so both gear answer the COMPARE, and with the same YES, unlike the differing types above.
  Exchange(gw_, 170, 0xB1, 0xFF);
  Exchange(gw_, 170, 0xB3, 0xFF);
  Exchange(gw_, 170, 0xB5, 0xFF);
  const simtest::WindowAnswer compare = Exchange(gw_, 170, 0xA9, 0x00);
  EXPECT_EQ(compare.status, Gateway::kStatusAnswered);
  EXPECT_EQ(compare.value, 0xFF);
}

// --- Emergency test through the window ----------------------------------------------------------

TEST_F(GatewayTest, StartDurationTestAsTheToolSendsIt) {
  sim::GearConfig g = Gear(12, 0x000100, 1);
  g.emergency.durationTestMs = 5000;
  g.emergency.batteryDuration = 100;
  gw_.line().addGear(g);
  // The enable covers only the next command, so it is repeated before each emergency command.
  // Address byte 25 is gear 12.
  Exchange(gw_, 170, 193, 1);
  Exchange(gw_, 171, 25, 228);
  Exchange(gw_, 170, 193, 1);
  const uint8_t mode = Exchange(gw_, 170, 25, 250).value;
  EXPECT_TRUE(mode & sim::ControlGear::kModeDurationTestRunning);
  // Four round trips have brought the clock to 640 ms, with the test started by 320 ms at the
  // latest. Another 5000 ms therefore takes it past its end, and the result is the configured
  // battery duration.
  clock_.advance(5000);
  Exchange(gw_, 170, 193, 1);
  EXPECT_EQ(Exchange(gw_, 170, 25, 243).value, 100);
  // Without the enable the same query goes unanswered.
  EXPECT_EQ(Exchange(gw_, 170, 25, 243).status, Gateway::kStatusNoAnswer);
}

// --- Fast search ------------------------------------------------------------------------------

// Polls the gateway's own search as the tool does: 173, then wait 1000 ms, at most 76 polls.
int PollFastSearch(Gateway& gw, platform::Clock& clock) {
  // Returns the number of the poll that reported the end, or -1 if none did. At the default
  // latency each poll takes 1160 ms of fake time.
  for (int poll = 1; poll <= 76; ++poll) {
    const simtest::WindowAnswer a = Exchange(gw, 173, 18, 52);
    clock.sleepMs(1000);
    if (a.status == 86 && a.value == 52) return poll;
  }
  return -1;
}

TEST_F(GatewayTest, FastSearchIsOffByDefault) {
  gw_.line().addGear(Gear(0xFF, 0x000100));
  const simtest::WindowAnswer probe = Exchange(gw_, 172, 18, 52);
  // An enabled search answers the probe with its two data bytes swapped, 18, 52 becoming status 52
  // and value 18.
  EXPECT_FALSE(probe.status == 52 && probe.value == 18);
  EXPECT_EQ(PollFastSearch(gw_, clock_), -1);
  EXPECT_EQ(gw_.line().framesSent(), 0u);
  EXPECT_EQ(gw_.line().gear(0).shortAddress(), 0xFF);
}

struct FastSearchCase {
  std::string name;
  std::size_t unaddressed;
  std::size_t addressed;  // gear that hold a short address before
  std::size_t expectAddressed;
};
void PrintTo(const FastSearchCase& c, std::ostream* os) {
  *os << c.name;
}

class FastSearch : public GatewayTest, public ::testing::WithParamInterface<FastSearchCase> {};

TEST_P(FastSearch, AddressesTheGearInOrderOfRandomAddressAndReportsItsEnd) {
  const FastSearchCase& c = GetParam();
  gw_.settings().fastSearch = true;
  uint32_t random = 0x9E3779;
  for (std::size_t i = 0; i < c.unaddressed + c.addressed; ++i) {
    // Kept to 24 bits, this generator runs through every value before repeating, so even 70 gear
    // get distinct random addresses and their sorted order is unambiguous.
    random = (random * 1103515245u + 12345u) & 0xFFFFFF;
    // Addressed gear count down from 63. In ReaddressesAll they hold 63 to 58, outside the
    // expected 0 to 9, so an address left untouched would show.
    sim::GearConfig g = Gear(i < c.addressed ? static_cast<uint8_t>(63 - i) : 0xFF, random);
    gw_.line().addGear(g);
  }
  const simtest::WindowAnswer probe = Exchange(gw_, 172, 18, 52);
  EXPECT_EQ(probe.status, 52);
  EXPECT_EQ(probe.value, 18);

  const int polls = PollFastSearch(gw_, clock_);
  ASSERT_GT(polls, 0);
  if (c.expectAddressed > 0) {
    EXPECT_GT(polls, 1);  // bus time is spent before the end
  }

  std::vector<const sim::ControlGear*> gear;
  for (std::size_t i = 0; i < gw_.line().size(); ++i) gear.push_back(&gw_.line().gear(i));
  std::sort(gear.begin(), gear.end(),
            [](auto* a, auto* b) { return a->randomAddress() < b->randomAddress(); });
  for (std::size_t i = 0; i < gear.size(); ++i) {
    // The lowest random address gets short address 0, the next 1, and so on. With 70 gear the
    // addresses run out after 63, and the last six stay at 0xFF.
    EXPECT_EQ(gear[i]->shortAddress(), i < c.expectAddressed ? i : 0xFF) << "gear " << i;
    EXPECT_FALSE(gear[i]->initialising());
  }
  // The end is reported once; the next poll starts a new search.
  EXPECT_FALSE(gw_.fastSearchRunning());
}

INSTANTIATE_TEST_SUITE_P(Cases, FastSearch,
                         ::testing::Values(FastSearchCase{"EmptyLine", 0, 0, 0},
                                           FastSearchCase{"TenNew", 10, 0, 10},
                                           FastSearchCase{"ReaddressesAll", 4, 6, 10},
                                           FastSearchCase{"FullLine", 64, 0, 64},
                                           FastSearchCase{"MoreThan64", 70, 0, 64}),
                         [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

// The window monitor sees every frame carried out, with its code, once per window write: a
// code-171 frame once although it goes out twice on the line, the fast-search codes that never
// reach the line, and a frame the gateway rejects.
TEST_F(GatewayTest, WindowMonitorSeesEveryFrameWithItsCode) {
  gw_.line().addGear(Gear(4, 0x123456));
  std::vector<std::vector<uint8_t>> seen;
  // Both monitors capture locals by reference and gw_ outlives them, so no frame may be sent once
  // the test body has ended, for instance from a TearDown.
  gw_.setWindowMonitor([&](uint8_t d, uint8_t c, uint8_t d1, uint8_t d2) {
    seen.push_back({d, c, d1, d2});
  });
  int lineFrames = 0;
  gw_.line().setMonitor([&](uint8_t, uint8_t, const sim::BackwardFrame&) { ++lineFrames; });
  Exchange(gw_, 170, 0x09, 0x99);
  Exchange(gw_, 171, 0xA7, 0x00);
  Exchange(gw_, 172, 18, 52);
  Exchange(gw_, 99, 1, 2, 7);
  const std::vector<std::vector<uint8_t>> expected = {
      {255, 170, 0x09, 0x99}, {255, 171, 0xA7, 0x00}, {255, 172, 18, 52}, {7, 99, 1, 2}};
  EXPECT_EQ(seen, expected);
  // One frame for code 170 and two for 171; codes 172 and 99 add none. The window counter below
  // still includes both, giving 4.
  EXPECT_EQ(lineFrames, 3);
  EXPECT_EQ(gw_.windowFrames(), 4u);
}

}  // namespace
