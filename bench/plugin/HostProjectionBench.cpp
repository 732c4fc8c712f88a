// One projection (no full rebuild) through the whole host path: ProjectStorage on ComEtsDevice,
// the COM collections and items of etshost, and its SQLite project file (a temporary one made as
// `etshost new` makes it, inside one transaction as a run has it). The 1 ms waits are taken on a
// FakeClock, so the figures are the plugin's and the host's own work.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TypicalImage.h"
#include "host/HostObjects.h"
#include "host/Project.h"
#include "platform/clock/Clock.h"
#include "plugin/ets/ComEtsDevice.h"
#include "plugin/ets/LiveDeviceBridge.h"
#include "plugin/ets/storage/ImageText.h"

namespace {

// A project file like `etshost new` writes, in a directory of its own, removed at the end.
struct TempProject {
  TempProject() {
    char tmpl[] = "/tmp/osmer-bench-XXXXXX";
    if (mkdtemp(tmpl)) dir = tmpl;
    std::string error;
    project = host::Project::Create(dir + "/p.db", "1.1.1", &error);
    if (!project) std::fprintf(stderr, "cannot create the project: %s\n", error.c_str());
  }
  ~TempProject() {
    project.reset();
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
  std::shared_ptr<host::Project> project;
};

template <class Work>
void RunOnHost(benchmark::State& state, Work work) {
  TempProject temp;
  if (!temp.project || !temp.project->begin()) {
    state.SkipWithError("no project");
    return;
  }
  IUnknown* device = host::NewDevice(temp.project, temp.project->firstDevice()->id);
  platform::FakeClock clock;
  auto store = std::make_unique<plugin::BlockStore>();
  bench::WriteTypicalImage(*store);
  plugin::ComEtsDevice ets([device] { return device; }, nullptr, nullptr);
  plugin::ComProjectStorage storage(ets, clock, *store);

  for (auto _ : state) {
    work(storage);
    benchmark::ClobberMemory();
  }
  ets.ReleaseItem();
  device->Release();
  temp.project->rollback();

  const double calls = static_cast<double>(ets.hostCalls());
  state.counters["host_calls_per_run"] =
      benchmark::Counter(calls, benchmark::Counter::kAvgIterations);
  state.counters["host_calls_per_s"] = benchmark::Counter(calls, benchmark::Counter::kIsRate);
  state.counters["waited_ms_per_run"] =
      benchmark::Counter(static_cast<double>(clock.nowMs()), benchmark::Counter::kAvgIterations);
}

void BM_ProjectionOnEtshost(benchmark::State& state) {
  RunOnHost(state, [](plugin::ComProjectStorage& s) { s.Projection(); });
}
BENCHMARK(BM_ProjectionOnEtshost)->Unit(benchmark::kMillisecond);

// The dialog's start: the sixteen blocks, each after a rebuild of the parameter table.
void BM_LoadAllBlocksOnEtshost(benchmark::State& state) {
  RunOnHost(state, [](plugin::ComProjectStorage& s) { s.LoadAllBlocks(); });
}
BENCHMARK(BM_LoadAllBlocksOnEtshost)->Unit(benchmark::kMillisecond);

}  // namespace
