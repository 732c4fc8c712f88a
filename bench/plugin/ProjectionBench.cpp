// One projection of a saved configuration onto an application program of the gateway's size
// (1221 parameters, 1209 objects), with the 1 ms waits taken on a FakeClock so that only the
// plugin's own work and the host calls are measured.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "TypicalImage.h"
#include "fakes/FakeEtsDevice.h"
#include "platform/clock/Clock.h"
#include "plugin/ets/storage/ImageText.h"
#include "plugin/ets/storage/ProjectStorage.h"

namespace {

void BM_Projection(benchmark::State& state) {
  fakes::FakeEtsDevice host;
  host.recording = false;
  host.fillLikeApplication(1221, 1209);
  platform::FakeClock clock;
  auto store = std::make_unique<plugin::BlockStore>();
  bench::WriteTypicalImage(*store);
  fakes::StorageOnly storage{host, clock, *store};

  host.clearLog();
  for (auto _ : state) {
    storage.Projection();
    benchmark::ClobberMemory();
  }
  const double calls = static_cast<double>(host.hostCalls);
  state.counters["host_calls_per_run"] =
      benchmark::Counter(calls, benchmark::Counter::kAvgIterations);
  state.counters["host_calls_per_s"] = benchmark::Counter(calls, benchmark::Counter::kIsRate);
  state.counters["waited_ms_per_run"] =
      benchmark::Counter(static_cast<double>(clock.nowMs()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Projection)->Unit(benchmark::kMillisecond);

}  // namespace
