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

#include "host/HostObjects.h"
#include "host/Project.h"
#include "platform/clock/Clock.h"
#include "plugin/ets/ComEtsDevice.h"
#include "plugin/ets/LiveDeviceBridge.h"
#include "plugin/ets/storage/ImageText.h"

namespace {

constexpr std::size_t kRecord = 73;

// 48 ballasts, 8 emergency units and 12 groups; the other slots empty; FullRebuild 0.
void WriteTypicalImage(plugin::BlockStore& store) {
  std::array<uint8_t, plugin::kImageSize> image{};
  for (std::size_t s = 0; s < 80; ++s) image[s * kRecord] = 0xFF;
  for (std::size_t s = 0; s < 56; ++s) {
    image[s * kRecord] = static_cast<uint8_t>(s);
    image[s * kRecord + 14] = s < 48 ? 0 : 1;
  }
  for (std::size_t g = 0; g < 12; ++g) {
    image[(64 + g) * kRecord] = static_cast<uint8_t>(g);
    image[(64 + g) * kRecord + 1] = 1;
  }
  std::memcpy(&image[6192], "Dali Balast ", 12);
  std::memcpy(&image[6207], "Dali group ", 11);
  std::memcpy(&image[6222], "Dali Emergency ", 15);
  const uint8_t dp[6] = {0xB7, 0x4F, 0xB7, 0x4F, 0xB7, 0x4F};
  std::memcpy(&image[6372], dp, 6);

  std::vector<char> text(plugin::kImageBlocks * plugin::kImageBlockChars + 1, 0);
  for (std::size_t k = 0; k < image.size(); ++k) std::snprintf(&text[2 * k], 3, "%2x", image[k]);
  for (std::size_t b = 0; b < plugin::kImageBlocks; ++b) {
    auto& slot =
        store.slots[static_cast<std::size_t>(piping::BlockSlotOfId(plugin::kImageBlockIds[b]))];
    std::memcpy(slot.data(), &text[b * plugin::kImageBlockChars], plugin::kImageBlockChars);
  }
  store.BlocksWritten = store.ImageBlocksWritten = true;
}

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
  WriteTypicalImage(*store);
  plugin::LiveDeviceBridge bridge(clock, nullptr, nullptr);
  plugin::ComEtsDevice ets([device] { return device; }, nullptr, nullptr);
  plugin::ComProjectStorage storage(ets, clock, *store, bridge);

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
