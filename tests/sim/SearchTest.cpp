// The commissioning searches as the tool runs them, one window round trip per frame, against the
// simulated line: what the tool relies on is that the line makes them find every gear.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fakes/RunNow.h"
#include "platform/clock/Clock.h"
#include "sim/Gateway.h"
#include "sim/LineFile.h"
#include "tests/sim/SimTestSupport.h"
#include "tool/commissioning/SearchStep.h"

namespace {

using simtest::Answered;
using simtest::Exchange;

using Frame = simtest::WindowLink::Frame;
using fakes::RunNow;

// The tool's own search step, sending each frame as one window round trip.
class ToolSearch : public simtest::WindowLink {
 public:
  using Step = tool::commissioning::StepEnd;

  explicit ToolSearch(sim::Gateway& gw) : WindowLink(gw) {}

  Step step(uint8_t next) {
    tool::commissioning::SearchAddress end;
    const std::size_t before = sent_.size();
    const Step s = RunNow(tool::commissioning::SearchStep(*this, next, &end));
    descentEnd_ = end.value();
    // The successor frames are those between the last COMPARE and PROGRAM SHORT ADDRESS.
    programAt_ = afterDescent_ = before;
    for (std::size_t i = before; i < sent_.size(); ++i) {
      if (sent_[i].first == 0xA9) afterDescent_ = i + 1;
      if (sent_[i].first == 0xB7) {
        programAt_ = i;
        break;
      }
    }
    return s;
  }

  // The frames that set the search address between the descent and PROGRAM SHORT ADDRESS.
  std::vector<Frame> successorFrames() const {
    return {sent_.begin() + static_cast<std::ptrdiff_t>(afterDescent_),
            sent_.begin() + static_cast<std::ptrdiff_t>(programAt_)};
  }
  uint32_t descentEnd() const { return descentEnd_; }

 private:
  uint32_t descentEnd_ = 0;
  std::size_t afterDescent_ = 0;
  std::size_t programAt_ = 0;
};

sim::GearConfig Unaddressed(uint32_t random) {
  sim::GearConfig g;
  g.randomAddress = random;
  return g;
}

// descentEnd is the search address at which the descent stops, one below the lowest random
// address. successor lists the frames that then raise it by one.
struct DescentCase {
  std::string name;
  std::vector<uint32_t> randoms;
  uint32_t descentEnd;
  std::vector<Frame> successor;
};
void PrintTo(const DescentCase& c, std::ostream* os) {
  *os << c.name;
}

class Descent : public ::testing::TestWithParam<DescentCase> {};

// After one step only the gear with the lowest random address may have changed: it holds short
// address 0 and is withdrawn, while the rest stay without an address.
TEST_P(Descent, IsolatesExactlyTheGearWithTheLowestRandomAddress) {
  const DescentCase& c = GetParam();
  platform::FakeClock clock;
  sim::Gateway gw(clock);
  for (uint32_t r : c.randoms) gw.line().addGear(Unaddressed(r));
  ToolSearch search(gw);
  // Opens the search by hand. Randomise is not called, because it would replace the random
  // addresses the case sets.
  search.tx(170, 0xA1, 0x00);
  search.tx(171, 0xA5, 0x00);

  ASSERT_EQ(search.step(0), ToolSearch::Step::Withdrawn);
  EXPECT_EQ(search.descentEnd(), c.descentEnd);
  EXPECT_EQ(search.successorFrames(), c.successor);
  // A case needs at least one random address, since min_element on an empty list gives nothing to
  // dereference.
  const uint32_t lowest = *std::min_element(c.randoms.begin(), c.randoms.end());
  for (std::size_t i = 0; i < gw.line().size(); ++i) {
    const sim::ControlGear& g = gw.line().gear(i);
    const bool isLowest = g.randomAddress() == lowest;
    EXPECT_EQ(g.shortAddress(), isLowest ? 0 : 0xFF) << "gear " << i;
    EXPECT_EQ(g.withdrawn(), isLowest) << "gear " << i;
  }
}

// Without a carry only the low byte is sent (0xB5): 0x050300 + 1 needs just 0x01. When the low
// byte is 0xFF the carry reaches further and all three bytes go out: 0x0502FF + 1 = 0x050300 sends
// 0x00, 0x03 and 0x05 with 0xB5, 0xB3 and 0xB1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Descent,
    ::testing::Values(
        DescentCase{"Alone050301", {0x050301}, 0x050300, {{0xB5, 0x01}}},
        DescentCase{
            "Alone050300", {0x050300}, 0x0502FF, {{0xB5, 0x00}, {0xB3, 0x03}, {0xB1, 0x05}}},
        DescentCase{
            "Alone010000", {0x010000}, 0x00FFFF, {{0xB5, 0x00}, {0xB3, 0x00}, {0xB1, 0x01}}},
        DescentCase{
            "LowestAmongFour", {0x800000, 0x7FFFFF, 0x000001, 0xFFFFFF}, 0x000000, {{0xB5, 0x01}}},
        DescentCase{"NeighboursDifferInTheLastBit", {0x3C5A11, 0x3C5A10}, 0x3C5A0F, {{0xB5, 0x10}}},
        DescentCase{"HighestPossible", {0xFFFFFF}, 0xFFFFFE, {{0xB5, 0xFF}}}),
    [](const auto& info) { return info.param.name; });

// New initialization: reset the line, then up to six passes of search steps.
std::vector<const sim::ControlGear*> NewInitialization(sim::Gateway& gw, ToolSearch& search) {
  RunNow(tool::commissioning::ResetLine(search));
  uint8_t next = 0;
  std::vector<const sim::ControlGear*> found;
  for (int pass = 0; pass < 6; ++pass) {
    for (;;) {
      const ToolSearch::Step step = search.step(next);
      if (step == ToolSearch::Step::NoneLeft) break;
      if (step == ToolSearch::Step::Withdrawn) {
        const auto type = search.tx(170, static_cast<uint8_t>(next * 2 + 1), 0x99);
        EXPECT_TRUE(Answered(type));
        found.push_back(gw.line().findByShortAddress(next));
        ++next;
      }
    }
  }
  RunNow(tool::commissioning::TerminateSearch(search));
  return found;
}

struct LineCase {
  std::string file;
  std::size_t gear;
};
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.file;
}

class NewInitializationRun : public ::testing::TestWithParam<LineCase> {};

TEST_P(NewInitializationRun, AddressesEveryGearInOrderOfRandomAddress) {
  const sim::LoadResult loaded =
      sim::LoadLine(std::string(OSMER_SIM_LINES_DIR) + "/" + GetParam().file);
  ASSERT_TRUE(loaded.ok) << loaded.error;
  platform::FakeClock clock;
  sim::Gateway gw(clock, loaded.line);
  ToolSearch search(gw);
  const std::vector<const sim::ControlGear*> found = NewInitialization(gw, search);

  ASSERT_EQ(found.size(), GetParam().gear);
  for (std::size_t i = 0; i < found.size(); ++i) {
    ASSERT_NE(found[i], nullptr);
    EXPECT_EQ(found[i]->shortAddress(), i);
    if (i > 0) {
      EXPECT_LT(found[i - 1]->randomAddress(), found[i]->randomAddress());
    }
    EXPECT_FALSE(found[i]->initialising());  // the closing TERMINATE
  }
  // 21 reset frames, 61 per gear (63 on a carry; none here is likely), 4 per empty pass, 1 end.
  EXPECT_GE(search.sent(), std::size_t{21 + 24 + 1} + 61 * found.size());
  // Every round trip costs the default latency.
  EXPECT_EQ(clock.nowMs(), static_cast<int64_t>(search.sent()) * 160);
}

INSTANTIATE_TEST_SUITE_P(Lines, NewInitializationRun,
                         ::testing::Values(LineCase{"empty.json", 0},
                                           LineCase{"three-unaddressed.json", 3},
                                           LineCase{"mixed-10.json", 10},
                                           LineCase{"unaddressed-64.json", 64}),
                         simtest::LineFileCaseName());

TEST(SystemExtension, FindsOnlyTheGearWithoutShortAddress) {
  const sim::LoadResult loaded =
      sim::LoadLine(std::string(OSMER_SIM_LINES_DIR) + "/extension.json");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  platform::FakeClock clock;
  sim::Gateway gw(clock, loaded.line);
  ToolSearch search(gw);
  RunNow(tool::commissioning::PrepareExtension(search));
  std::vector<uint8_t> freeAddresses = {2, 4, 5};
  std::size_t stored = 0;
  std::vector<uint32_t> randomWhenFound;  // later passes draw new random addresses
  for (int pass = 0; pass < 6; ++pass) {
    RunNow(tool::commissioning::Randomise(search));
    for (;;) {
      const ToolSearch::Step step = search.step(freeAddresses[stored]);
      if (step == ToolSearch::Step::NoneLeft) break;
      if (step == ToolSearch::Step::Withdrawn) {
        const sim::ControlGear* g = gw.line().findByShortAddress(freeAddresses[stored]);
        ASSERT_NE(g, nullptr);
        randomWhenFound.push_back(g->randomAddress());
        ++stored;
      }
    }
  }
  RunNow(tool::commissioning::TerminateSearch(search));

  EXPECT_EQ(stored, 2u);
  const std::vector<std::pair<uint32_t, uint8_t>> kept = {
      {0x102030, 0}, {0x405060, 1}, {0x708090, 3}};
  for (auto [random, address] : kept) {
    const sim::ControlGear* g = gw.line().findByRandomAddress(random);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->shortAddress(), address);
  }
  ASSERT_EQ(randomWhenFound.size(), 2u);
  EXPECT_LT(randomWhenFound[0], randomWhenFound[1]);
  ASSERT_NE(gw.line().findByShortAddress(2), nullptr);
  ASSERT_NE(gw.line().findByShortAddress(4), nullptr);
  EXPECT_EQ(gw.line().findByShortAddress(5), nullptr);
}

}  // namespace
