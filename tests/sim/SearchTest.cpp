// The commissioning searches as the tool runs them, one window round trip per frame, against the
// simulated line: what the tool relies on is that the line makes them find every gear.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock/Clock.h"
#include "sim/Gateway.h"
#include "sim/LineFile.h"
#include "tests/sim/SimTestSupport.h"

namespace {

using simtest::Answered;
using simtest::Exchange;

using Frame = std::pair<uint8_t, uint8_t>;  // D1, D2

// The tool's random-address search step: 24-bit descent, most significant bit first.
class ToolSearch {
 public:
  enum class Step { NoneLeft, Stored, Randomised };

  explicit ToolSearch(sim::Gateway& gw) : gw_(gw) {}

  simtest::WindowAnswer tx(uint8_t c, uint8_t d1, uint8_t d2) {
    sent_.push_back({d1, d2});
    return Exchange(gw_, c, d1, d2);
  }
  bool compare() { return Answered(tx(170, 0xA9, 0x00)); }

  Step step(uint8_t next) {
    tx(170, 0xB5, 0xFF);
    tx(170, 0xB3, 0xFF);
    tx(170, 0xB1, 0xFF);
    if (!compare()) return Step::NoneLeft;
    tx(170, 0xB5, 0x00);
    tx(170, 0xB3, 0x00);
    const auto descend = [&](uint8_t command, bool setAfter) {
      uint8_t v = 0;
      for (int b = 0x80; b != 0; b >>= 1) {
        tx(170, command, static_cast<uint8_t>(v | b));
        if (!compare()) v = static_cast<uint8_t>(v | b);
      }
      if (setAfter) tx(170, command, v);
      return v;
    };
    const uint8_t h = descend(0xB1, true);
    const uint8_t m = descend(0xB3, true);
    const uint8_t l = descend(0xB5, false);
    descentEnd_ = (uint32_t{h} << 16) | (uint32_t{m} << 8) | l;
    afterDescent_ = sent_.size();
    const uint32_t s = descentEnd_ + 1;
    tx(170, 0xB5, static_cast<uint8_t>(s));
    if (l == 0xFF) {
      tx(170, 0xB3, static_cast<uint8_t>(s >> 8));
      tx(170, 0xB1, static_cast<uint8_t>(s >> 16));
    }
    programAt_ = sent_.size();
    tx(170, 0xB7, static_cast<uint8_t>(next * 2 + 1));
    if (!Answered(tx(170, 0xBB, 0x00))) {
      tx(171, 0xA7, 0x00);
      return Step::Randomised;
    }
    tx(170, 0xAB, 0x00);
    return Step::Stored;
  }

  // The frames that set the search address between the descent and PROGRAM SHORT ADDRESS.
  std::vector<Frame> successorFrames() const {
    return {sent_.begin() + static_cast<std::ptrdiff_t>(afterDescent_),
            sent_.begin() + static_cast<std::ptrdiff_t>(programAt_)};
  }
  uint32_t descentEnd() const { return descentEnd_; }
  std::size_t sent() const { return sent_.size(); }

 private:
  sim::Gateway& gw_;
  std::vector<Frame> sent_;
  uint32_t descentEnd_ = 0;
  std::size_t afterDescent_ = 0;
  std::size_t programAt_ = 0;
};

sim::GearConfig Unaddressed(uint32_t random) {
  sim::GearConfig g;
  g.randomAddress = random;
  return g;
}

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

TEST_P(Descent, IsolatesExactlyTheGearWithTheLowestRandomAddress) {
  const DescentCase& c = GetParam();
  platform::FakeClock clock;
  sim::Gateway gw(clock);
  for (uint32_t r : c.randoms) gw.line().addGear(Unaddressed(r));
  ToolSearch search(gw);
  search.tx(170, 0xA1, 0x00);
  search.tx(171, 0xA5, 0x00);

  ASSERT_EQ(search.step(0), ToolSearch::Step::Stored);
  EXPECT_EQ(search.descentEnd(), c.descentEnd);
  EXPECT_EQ(search.successorFrames(), c.successor);
  const uint32_t lowest = *std::min_element(c.randoms.begin(), c.randoms.end());
  for (std::size_t i = 0; i < gw.line().size(); ++i) {
    const sim::ControlGear& g = gw.line().gear(i);
    const bool isLowest = g.randomAddress() == lowest;
    EXPECT_EQ(g.shortAddress(), isLowest ? 0 : 0xFF) << "gear " << i;
    EXPECT_EQ(g.withdrawn(), isLowest) << "gear " << i;
  }
}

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
  search.tx(170, 0xA1, 0x00);
  search.tx(171, 0xA5, 0x00);
  search.tx(170, 0xA3, 0xFF);
  search.tx(171, 0xFF, 0x80);
  for (uint8_t g = 0; g < 16; ++g) search.tx(171, 0xFF, static_cast<uint8_t>(0x70 + g));
  search.tx(171, 0xA7, 0x00);
  uint8_t next = 0;
  std::vector<const sim::ControlGear*> found;
  for (int pass = 0; pass < 6; ++pass) {
    for (;;) {
      const ToolSearch::Step step = search.step(next);
      if (step == ToolSearch::Step::NoneLeft) break;
      if (step == ToolSearch::Step::Stored) {
        const auto type = search.tx(170, static_cast<uint8_t>(next * 2 + 1), 0x99);
        EXPECT_TRUE(Answered(type));
        found.push_back(gw.line().findByShortAddress(next));
        ++next;
      }
    }
  }
  search.tx(171, 0xA1, 0x00);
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
  EXPECT_GE(search.sent(), 21 + 61 * found.size() + 6 * 4 + 1);
  // Every round trip costs the default latency.
  EXPECT_EQ(clock.nowMs(), static_cast<int64_t>(search.sent()) * 160);
}

INSTANTIATE_TEST_SUITE_P(Lines, NewInitializationRun,
                         ::testing::Values(LineCase{"empty.json", 0},
                                           LineCase{"three-unaddressed.json", 3},
                                           LineCase{"mixed-10.json", 10},
                                           LineCase{"unaddressed-64.json", 64}),
                         [](const auto& info) {
                           std::string n = info.param.file.substr(0, info.param.file.find('.'));
                           n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                           return n;
                         });

TEST(SystemExtension, FindsOnlyTheGearWithoutShortAddress) {
  const sim::LoadResult loaded =
      sim::LoadLine(std::string(OSMER_SIM_LINES_DIR) + "/extension.json");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  platform::FakeClock clock;
  sim::Gateway gw(clock, loaded.line);
  ToolSearch search(gw);
  search.tx(171, 0xA1, 0x00);
  search.tx(170, 0xA1, 0x00);
  search.tx(171, 0xA5, 0xFF);
  std::vector<uint8_t> freeAddresses = {2, 4, 5};
  std::size_t stored = 0;
  std::vector<uint32_t> randomWhenFound;  // later passes draw new random addresses
  for (int pass = 0; pass < 6; ++pass) {
    search.tx(171, 0xA7, 0x00);
    for (;;) {
      const ToolSearch::Step step = search.step(freeAddresses[stored]);
      if (step == ToolSearch::Step::NoneLeft) break;
      if (step == ToolSearch::Step::Stored) {
        const sim::ControlGear* g = gw.line().findByShortAddress(freeAddresses[stored]);
        ASSERT_NE(g, nullptr);
        randomWhenFound.push_back(g->randomAddress());
        ++stored;
      }
    }
  }
  search.tx(171, 0xA1, 0x00);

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
