// The cost of the device panels on the whole chain (tool core, the plugin's server and live
// device bridge, the host's live connection, the simulated gateway) on the FakeClock: opening the
// parameter panel (seven queries) and reading an emergency unit (eleven ENABLE DEVICE TYPE and
// query pairs). The clock's time is counted, not spent: "line_ms" is the bus time a reading takes
// with the gateway's 160 ms per exchange, the benchmark's own time is the CPU it costs.
#include <benchmark/benchmark.h>

#include "chain/WholeChain.h"
#include "fakes/ProjectBytes.h"

namespace {

sim::LineDescription TwoDevices() {
  return chain::Chain::Line({chain::Chain::Gear(5, 6), chain::Chain::Gear(12, 1)});
}

// The tool's table with devices 5 and 12 (an emergency unit), online.
struct Panels : chain::Chain {
  Panels() : Chain(TwoDevices()) {
    for (auto [a, type] : {std::pair{5, 6}, std::pair{12, 1}})
      fakes::PutDevice(session.model(), a, static_cast<uint8_t>(type));
    session.RebuildTree();
    ok = connect();
  }
  void open(int position) {
    form.select({{tool::core::TreeRoot::Lights, position}});
    click(ctl::Tree);
    session.events().raise(ctl::Tree, tool::core::ControlEvent::DblClick);
  }
  bool ok = false;
};

void BM_OpenTheParameterPanel(benchmark::State& state) {
  Panels p;
  if (!p.ok) state.SkipWithError("no connection");
  int64_t lineMs = 0;
  for (auto _ : state) {
    const int64_t before = p.clock.nowMs();
    p.open(0);
    lineMs = p.clock.nowMs() - before;
    p.click(ctl::CloseDeviceParameters);
  }
  state.counters["line_ms"] = static_cast<double>(lineMs);
}
BENCHMARK(BM_OpenTheParameterPanel);

void BM_ReadAnEmergencyUnit(benchmark::State& state) {
  Panels p;
  if (!p.ok) state.SkipWithError("no connection");
  p.open(1);
  int64_t lineMs = 0;
  for (auto _ : state) {
    const int64_t before = p.clock.nowMs();
    p.click(ctl::OpenEmergency);
    lineMs = p.clock.nowMs() - before;
    p.click(ctl::CloseEmergency);
  }
  state.counters["line_ms"] = static_cast<double>(lineMs);
}
BENCHMARK(BM_ReadAnEmergencyUnit);

}  // namespace

BENCHMARK_MAIN();
