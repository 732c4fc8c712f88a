// The CPU cost of the groups and scenes operations through the whole chain on the FakeClock:
// "Recall Groups and scenes" (18 queries a device) and "Send Groups and scenes" (48 frames a
// device) for a full line of 64 gear. On the real gateway each exchange takes its latency
// (160 ms): 64 devices are about 3 minutes of recall and 8 of sending; here the clock's time
// costs nothing, so this is what a test of these operations spends.
#include <benchmark/benchmark.h>

#include "chain/WholeChain.h"
#include "tool/operations/GroupsAndScenes.h"

namespace {

using tool::model::Slot;

sim::LineDescription FullLine() {
  std::vector<sim::GearConfig> gear;
  for (uint8_t a = 0; a < 64; ++a) {
    sim::GearConfig g = chain::Chain::Gear(a, 6);
    g.groups = static_cast<uint16_t>(1u << (a % 16));
    for (int s = 0; s < 16; ++s)
      g.scenes[static_cast<std::size_t>(s)] = static_cast<uint8_t>(a + s);
    gear.push_back(g);
  }
  return chain::Chain::Line(std::move(gear));
}

// A chain online with all 64 devices in its table.
struct FullChain {
  chain::Chain c{FullLine()};
  bool ready = false;
  FullChain() {
    for (int a = 0; a < 64; ++a) {
      auto& r = c.session.model().record(*Slot::device(a));
      r.Address = static_cast<uint8_t>(a);
      r.Kind = tool::model::kKindDevice;
    }
    ready = c.connect();
  }
};

void BM_RecallGroupsAndScenesOf64Devices(benchmark::State& state) {
  FullChain f;
  if (!f.ready) state.SkipWithError("no connection");
  for (auto _ : state) {
    tool::operations::RecallAll(f.c.session, tool::operations::RecallWhat::ScenesAndGroups);
    if (f.c.session.model().record(*Slot::group(15)).Address != 15)
      state.SkipWithError("group 15 not found");
  }
  state.SetItemsProcessed(state.iterations() * 64 * 18);
  state.counters["frames"] = benchmark::Counter(static_cast<double>(f.c.gateway().windowFrames()),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RecallGroupsAndScenesOf64Devices)->Unit(benchmark::kMillisecond);

void BM_SendGroupsAndScenesTo64Devices(benchmark::State& state) {
  FullChain f;
  if (!f.ready) state.SkipWithError("no connection");
  for (auto _ : state) {
    f.c.view.answers = {tool::BoxAnswer::Ok};
    tool::operations::SendAllGroupsAndScenes(f.c.session);
  }
  state.SetItemsProcessed(state.iterations() * 64 * 48);
  state.counters["frames"] = benchmark::Counter(static_cast<double>(f.c.gateway().windowFrames()),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SendGroupsAndScenesTo64Devices)->Unit(benchmark::kMillisecond);

}  // namespace
