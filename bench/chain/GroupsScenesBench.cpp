// The CPU cost of the groups and scenes operations through the whole chain on the FakeClock:
// "Recall Groups and scenes" (18 queries a device) and "Send Groups and scenes" (48 frames a
// device) for a full line of 64 gear. On the real gateway each exchange takes its latency
// (160 ms): 64 devices are about 3 minutes of recall and 8 of sending; here the clock's time
// costs nothing, so this is what a test of these operations spends.
#include <benchmark/benchmark.h>

#include "chain/WholeChain.h"
#include "fakes/ProjectBytes.h"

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
    for (int a = 0; a < 64; ++a) fakes::PutDevice(c.session.model(), a);
    ready = c.connect();
  }
};

void BM_RecallGroupsAndScenesOf64Devices(benchmark::State& state) {
  FullChain f;
  if (!f.ready) state.SkipWithError("no connection");
  for (auto _ : state) {
    f.c.click(ctl::RecallGroupsAndScenes);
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
    f.c.click(ctl::SendGroupsAndScenes);
  }
  state.SetItemsProcessed(state.iterations() * 64 * 48);
  state.counters["frames"] = benchmark::Counter(static_cast<double>(f.c.gateway().windowFrames()),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SendGroupsAndScenesTo64Devices)->Unit(benchmark::kMillisecond);

// The edit of a commissioned line of 64 gear: device 10 moves from group 10 to group 3 and
// scene 4 of device 20 becomes 99, then programmed three ways, side by side:
//   0: "Send Groups and scenes" (the full send),
//   1: "Send changes" after "Recall Groups and scenes",
//   2: "Send changes" with nothing known of the line (the table as the project holds it).
// Counters: the transactions of the sending, and its line time (the chain's clock, the
// gateway's 160 ms a transaction included). Afterwards every gear must hold the table.
enum class Way { FullSend = 0, ChangesAfterRecall = 1, ChangesOnAnUnknownLine = 2 };

void BM_TheEditOf64Devices(benchmark::State& state) {
  const auto way = static_cast<Way>(state.range(0));
  for (auto _ : state) {
    FullChain f;
    if (!f.ready) {
      state.SkipWithError("no connection");
      return;
    }
    tool::core::Session& s = f.c.session;
    // The table holds what the line holds, as a project saved after its commissioning does.
    fakes::EditProject(s.model(), [&f](tool::model::ProjectModel::Kept& p) {
      for (int a = 0; a < 64; ++a) {
        tool::model::NodeRecord& r = p.image.Nodes[*Slot::device(a)];
        const sim::ControlGear& g =
            *f.c.gateway().line().findByShortAddress(static_cast<uint8_t>(a));
        for (int grp = 0; grp < 16; ++grp)
          r.GroupMember[grp] = static_cast<uint8_t>((g.groups() >> grp) & 1);
        for (int sc = 0; sc < 16; ++sc) r.SceneLevel[sc] = g.scene(sc);
      }
    });
    if (way == Way::ChangesAfterRecall) f.c.click(ctl::RecallGroupsAndScenes);
    // The installer's edit: device 10 from group 10 to group 3, a scene level of device 20.
    s.model().SetMember(*Slot::device(10), 10, false);
    s.model().SetMember(*Slot::device(10), 3, true);
    s.model().SetSceneLevel(*Slot::device(20), 4, 99);

    const uint64_t frames = f.c.gateway().windowFrames();
    const int64_t start = f.c.clock.nowMs();
    f.c.view.answers = {tool::BoxAnswer::Ok};
    f.c.click(way == Way::FullSend ? ctl::SendGroupsAndScenes : ctl::SendChanges);
    const double transactions = static_cast<double>(f.c.gateway().windowFrames() - frames);
    state.counters["transactions"] = transactions;
    state.counters["line_s"] = static_cast<double>(f.c.clock.nowMs() - start) / 1000.0;
    state.counters["latency_s"] = transactions * 0.160;

    for (int a = 0; a < 64; ++a) {
      const auto& r = s.model().record(*Slot::device(a));
      const sim::ControlGear& g = *f.c.gateway().line().findByShortAddress(static_cast<uint8_t>(a));
      for (int grp = 0; grp < 16; ++grp)
        if (((g.groups() >> grp) & 1) != (r.GroupMember[grp] == 1 ? 1 : 0))
          state.SkipWithError("a gear's groups differ from the table");
      for (int sc = 0; sc < 16; ++sc)
        if (g.scene(sc) != r.SceneLevel[sc])
          state.SkipWithError("a gear's scene differs from the table");
    }
  }
}
BENCHMARK(BM_TheEditOf64Devices)
    ->ArgName("way")
    ->Arg(static_cast<int>(Way::FullSend))
    ->Arg(static_cast<int>(Way::ChangesAfterRecall))
    ->Arg(static_cast<int>(Way::ChangesOnAnUnknownLine))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
