// A New Initialization of a full line of 64 new gear through the whole chain (tool core,
// in-memory channel, the plugin's server and bridge, the host's connection, the simulated
// gateway) on one FakeClock: the real time the tool's own work costs for the longest operation
// it has. The simulated time is what the run takes on a real gateway. The argument is the
// gateway's time per transaction: 160 ms as over a quiet KNX line, 240 ms and 400 ms as over a
// busy line or a slow IP tunnel, where the run outlasts the 15 minutes an INITIALISE keeps the
// gear in the search; every gear must still end with a short address.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "chain/WholeChain.h"
#include "sim/LineFile.h"

namespace {

class FullLine final : public chain::Chain {
 public:
  explicit FullLine(const sim::LineDescription& line) : Chain(line) {}

  // Online with the project loaded (the chain's start lets Timer1 load it); every question
  // answered OK or Yes.
  bool prepare() { return connect(); }
  void newInitialization() { click(ctl::NewInitialization); }

  int64_t nowMs() const { return clock.nowMs(); }
  uint64_t frames() { return gateway().windowFrames(); }
  int stored() { return session.model().CountDevices(); }
  // Gear of the line that hold a short address now.
  int addressed() {
    int n = 0;
    for (std::size_t i = 0; i < gateway().line().size(); ++i)
      if (gateway().line().gear(i).shortAddress() != 0xFF) ++n;
    return n;
  }
};

void BM_NewInitialization64(benchmark::State& state) {
  sim::LoadResult line = sim::LoadLine(std::string(OSMER_SIM_LINES_DIR) + "/unaddressed-64.json");
  if (!line.ok) {
    state.SkipWithError(line.error.c_str());
    return;
  }
  line.line.gateway.latencyMs = state.range(0);
  double simulatedMs = 0, frames = 0;
  int stored = 0, addressed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto chain = std::make_unique<FullLine>(line.line);
    if (!chain->prepare()) {
      state.SkipWithError("not online");
      return;
    }
    const int64_t start = chain->nowMs();
    const uint64_t framesBefore = chain->frames();
    state.ResumeTiming();
    chain->newInitialization();
    state.PauseTiming();
    simulatedMs = static_cast<double>(chain->nowMs() - start);
    frames = static_cast<double>(chain->frames() - framesBefore);
    stored = chain->stored();
    addressed = chain->addressed();
    chain.reset();
    state.ResumeTiming();
  }
  state.counters["transactions"] = frames;
  state.counters["simulated_s"] = simulatedMs / 1000.0;
  state.counters["line_min"] = simulatedMs / 60000.0;
  state.counters["devices"] = stored;
  state.counters["addressed"] = addressed;
  if (stored != 64) state.SkipWithError("not all 64 gear were stored");
  if (addressed != 64) state.SkipWithError("not all 64 gear hold a short address");
}

}  // namespace

BENCHMARK(BM_NewInitialization64)
    ->ArgName("ms_per_transaction")
    ->Arg(160)
    ->Arg(240)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
