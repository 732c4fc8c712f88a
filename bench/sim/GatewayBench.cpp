// Forward frames per second through the gateway's frame window on a full 64-gear line, with no
// latency: the cost the simulator adds to every exchange of the tool.
#include <benchmark/benchmark.h>

#include "platform/clock/Clock.h"
#include "sim/Gateway.h"

namespace {

sim::LineDescription FullLine() {
  sim::LineDescription line;
  line.gateway.latencyMs = 0;
  for (uint8_t a = 0; a < 64; ++a) {
    sim::GearConfig g;
    g.shortAddress = a;
    g.randomAddress = 0x010203u * (a + 1u) & 0xFFFFFF;
    g.deviceType = a % 8 == 0 ? 1 : 6;
    line.gear.push_back(g);
  }
  return line;
}

void Exchange(sim::Gateway& gw, uint8_t code, uint8_t d1, uint8_t d2) {
  uint8_t frame[8] = {0, 255, 0xFF, 0xFE, code, d1, d2, 0};
  gw.write(sim::Gateway::kFrameWindow, frame, 8);
  gw.read(sim::Gateway::kFrameWindow, frame, 8);
  benchmark::DoNotOptimize(frame);
}

// QUERY DEVICE TYPE to each short address in turn, as the detection does (code 170).
void BM_QueryThroughWindow(benchmark::State& state) {
  platform::FakeClock clock;
  sim::Gateway gw(clock, FullLine());
  uint8_t a = 0;
  for (auto _ : state) {
    Exchange(gw, 170, static_cast<uint8_t>(a * 2 + 1), 153);
    a = (a + 1) & 63;
  }
  state.SetItemsProcessed(static_cast<int64_t>(gw.line().framesSent()));
}
BENCHMARK(BM_QueryThroughWindow);

// A broadcast configuration command by code 171: two forward frames per window round trip.
void BM_SendTwiceThroughWindow(benchmark::State& state) {
  platform::FakeClock clock;
  sim::Gateway gw(clock, FullLine());
  uint8_t g = 0;
  for (auto _ : state) {
    Exchange(gw, 171, 0xFF, static_cast<uint8_t>(96 + g));
    g = (g + 1) & 15;
  }
  state.SetItemsProcessed(static_cast<int64_t>(gw.line().framesSent()));
}
BENCHMARK(BM_SendTwiceThroughWindow);

// One search step's COMPARE with every gear in the initialise state.
void BM_CompareThroughWindow(benchmark::State& state) {
  platform::FakeClock clock;
  sim::Gateway gw(clock, FullLine());
  Exchange(gw, 171, 0xA5, 0x00);
  for (auto _ : state) Exchange(gw, 170, 0xA9, 0x00);
  state.SetItemsProcessed(static_cast<int64_t>(gw.line().framesSent()));
}
BENCHMARK(BM_CompareThroughWindow);

}  // namespace

BENCHMARK_MAIN();
