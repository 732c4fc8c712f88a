// One DALI frame's round trip as the plugin makes it (write the eight-byte window, read it back,
// through the host's live device connection), over a real knxd with the simulated gateway
// program on it, against the same round trip over the direct simulated link; both in one run,
// so the ratio is that of one machine at one moment. The gateway answers without its latency
// (latencyMs 0) in the first pair, so that the figures are those of the links; the second pair
// keeps the 160 ms a gateway takes, which is what an installer sees.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "fakes/LocalKnxBus.h"
#include "host/HostObjects.h"
#include "host/KnxdGatewayLink.h"
#include "host/SimGatewayLink.h"

namespace {

const uint8_t kQueryDeviceType5[8] = {0, 255, 0xFF, 0xFE, 170, 11, 153, 0};

double RoundTripUs(DeviceConnection* connection) {
  uint8_t window[8];
  std::copy(kQueryDeviceType5, kQueryDeviceType5 + 8, window);
  const auto start = std::chrono::steady_clock::now();
  const HRESULT written = connection->Write(2, 0xF123, 8, window, 0, 0);
  const HRESULT read = connection->Read(2, 0xF123, 8, window);
  const auto end = std::chrono::steady_clock::now();
  if (FAILED(written) || FAILED(read) || window[5] != 0xFF || window[6] != 6) return -1;
  return std::chrono::duration<double, std::micro>(end - start).count();
}

void BM_FrameRoundTripKnxdVsDirect(benchmark::State& state) {
  const int latencyMs = static_cast<int>(state.range(0));
  fakes::LocalKnxBus bus;
  const std::string line = bus.dir() + "/line.json";
  std::ofstream(line) << "{\"gateway\": {\"latencyMs\": " << latencyMs
                      << "}, \"gear\": [{\"shortAddress\": 5, \"deviceType\": 6}]}";
  std::string error;
  if (!bus.start(line, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  host::KnxdLinkOptions options;
  options.url = bus.url();
  options.device = 0x1101;
  DeviceConnection* overKnxd = host::NewDeviceConnection(host::NewKnxdGatewayLink(options));
  DeviceConnection* direct = host::NewDeviceConnection(host::NewSimGatewayLink(line, &error));
  if (FAILED(overKnxd->Open()) || FAILED(direct->Open())) {
    state.SkipWithError("a connection did not open");
    return;
  }
  double knxdUs = 0, directUs = 0;
  for (auto _ : state) {
    const double k = RoundTripUs(overKnxd);
    const double d = RoundTripUs(direct);
    if (k < 0 || d < 0) {
      state.SkipWithError("a round trip failed");
      break;
    }
    knxdUs += k;
    directUs += d;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["knxd_us"] = knxdUs / n;
  state.counters["direct_us"] = directUs / n;
  state.counters["ratio"] = directUs > 0 ? knxdUs / directUs : 0;
  overKnxd->Close();
  overKnxd->Release();
  direct->Release();
}
BENCHMARK(BM_FrameRoundTripKnxdVsDirect)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameRoundTripKnxdVsDirect)->Arg(160)->Iterations(12)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
