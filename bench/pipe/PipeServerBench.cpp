// What one poll of the plugin costs: a DaliFrame relayed through a gateway that answers at once,
// an idle poll with its KeepAlive, and a BlockRead. The channel is a fixed buffer, so the figures
// are those of Poll and the dispatcher alone.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "common/pipe/PipeMessage.h"
#include "fakes/FixedServerChannel.h"
#include "fakes/RecordingPluginServices.h"
#include "platform/clock/Clock.h"
#include "plugin/pipe/PipeServer.h"

namespace {

struct Rig {
  platform::FakeClock clock;
  std::unique_ptr<fakes::FixedServerChannel> channel =
      std::make_unique<fakes::FixedServerChannel>();
  std::unique_ptr<plugin::BlockStore> store = std::make_unique<plugin::BlockStore>();
  std::unique_ptr<fakes::RecordingPluginServices> services =
      std::make_unique<fakes::RecordingPluginServices>();
  plugin::PipeServer server{*channel, clock, *store, *services};
};

void BM_PollDaliFrame(benchmark::State& state) {
  Rig rig;
  // A zero-latency gateway: the device answers QUERY DEVICE TYPE with 6 at once.
  rig.services->relayHook = [](uint8_t* frame) {
    frame[5] = 0xFF;
    frame[6] = 6;
  };
  std::array<uint8_t, piping::kShortSize> msg{};
  piping::PutLe16(msg.data(), 2, 7);
  msg[7] = 255;
  msg[8] = 0xFF;
  msg[9] = 0xFE;
  msg[10] = 170;
  msg[11] = 11;
  msg[12] = 153;
  for (auto _ : state) {
    rig.channel->deliver(msg.data(), msg.size());
    rig.server.Poll();
    benchmark::DoNotOptimize(rig.channel->lastWrite());
  }
  if (rig.channel->lastWriteSize() != piping::kDaliAnswerSize) state.SkipWithError("no answer");
}
BENCHMARK(BM_PollDaliFrame);

void BM_PollIdleKeepAlive(benchmark::State& state) {
  Rig rig;
  for (int i = 0; i < 102; ++i) rig.server.Poll();
  for (auto _ : state) rig.server.Poll();
}
BENCHMARK(BM_PollIdleKeepAlive);

void BM_PollBlockRead(benchmark::State& state) {
  Rig rig;
  std::array<uint8_t, piping::kShortSize> msg{};
  msg[0] = static_cast<uint8_t>(piping::PipeMessageType::BlockRead);
  piping::PutLe16(msg.data(), piping::kIdOffset, 482);
  for (auto _ : state) {
    rig.channel->deliver(msg.data(), msg.size());
    rig.server.Poll();  // the 1 ms wait runs on the FakeClock
  }
}
BENCHMARK(BM_PollBlockRead);

}  // namespace

BENCHMARK_MAIN();
