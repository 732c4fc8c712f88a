// The cost of the whole chain on the FakeClock: a QUERY DEVICE TYPE from the tool core through the
// in-memory channel, the plugin's server and live device bridge, the host's live connection and
// the simulated gateway, and a scan of all 64 short addresses as a detection makes it. The clock's
// time (160 ms of gateway latency per exchange) costs nothing here: this is the CPU time a test
// of a long operation spends.
#include <benchmark/benchmark.h>

#include "chain/WholeChain.h"
#include "tool/link/DaliCommands.h"

namespace {

sim::LineDescription FullLine() {
  std::vector<sim::GearConfig> gear;
  for (uint8_t a = 0; a < 64; ++a) gear.push_back(chain::Chain::Gear(a, a % 8 == 0 ? 1 : 6));
  return chain::Chain::Line(std::move(gear));
}

tool::GatewayFrame Query(tool::core::Session& s, uint8_t a) {
  return s.Frame(tool::cmd::QueryDeviceType(a));
}

void BM_QueryThroughTheWholeChain(benchmark::State& state) {
  chain::Chain c(FullLine());
  if (!c.connect()) state.SkipWithError("no connection");
  uint8_t a = 0;
  for (auto _ : state) {
    const tool::core::FrameReply r = c.loop.run(c.session.Send(Query(c.session, a), true));
    benchmark::DoNotOptimize(r);
    a = (a + 1) & 63;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueryThroughTheWholeChain);

void BM_ScanOf64Addresses(benchmark::State& state) {
  chain::Chain c(FullLine());
  if (!c.connect()) state.SkipWithError("no connection");
  for (auto _ : state) {
    int answered = 0;
    for (uint8_t a = 0; a < 64; ++a) {
      answered += c.loop.run(c.session.Send(Query(c.session, a), true)).answered();
    }
    if (answered != 64) state.SkipWithError("a gear did not answer");
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ScanOf64Addresses);

}  // namespace

BENCHMARK_MAIN();
