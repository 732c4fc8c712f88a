// Proves that the plugin's poll path allocates nothing: every message type, the idle polls and the
// KeepAlive run under a counting global operator new.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "common/pipe/PipeMessage.h"
#include "fakes/CountingNew.h"
#include "fakes/FixedServerChannel.h"
#include "fakes/RecordingPluginServices.h"
#include "platform/clock/Clock.h"
#include "plugin/pipe/PipeServer.h"

namespace {

TEST(PipeAllocTest, CountingOperatorNewSeesAllocations) {
  const std::size_t before = fakes::AllocationCount();
  auto p = std::make_unique<int>(1);
  EXPECT_GT(fakes::AllocationCount(), before);
}

TEST(PipeAllocTest, PollAllocatesNothingForAnyMessageOrIdlePoll) {
  platform::FakeClock clock;
  auto channel = std::make_unique<fakes::FixedServerChannel>();
  auto store = std::make_unique<plugin::BlockStore>();
  auto services = std::make_unique<fakes::RecordingPluginServices>();
  services->clock = &clock;
  services->parameterText = "a parameter text longer than 22 characters";
  services->objectText = "EMPTY";
  services->parameterCount = 40;
  services->objectCount = 40;
  int hidden = 0;
  plugin::PipeServer server(*channel, clock, *store, *services);
  server.setHideDialogHook([&hidden] { ++hidden; });

  auto msg = std::make_unique<std::array<uint8_t, piping::kBulkSize>>();
  for (std::size_t i = 0; i < msg->size(); ++i) (*msg)[i] = static_cast<uint8_t>(i * 7 + 1);
  std::array<std::size_t, 256> perType{};
  std::array<std::size_t, 256> writes{};

  for (int t = 0; t < 256; ++t) {
    (*msg)[0] = static_cast<uint8_t>(t);
    piping::PutLe16(msg->data(), 6, t % 2 == 0 ? 482 : 1215);  // block ids with a slot
    const std::size_t writesBefore = channel->writes();
    const std::size_t before = fakes::AllocationCount();
    // Both forms: the short one first, then the bulk one.
    channel->deliver(msg->data(), piping::kShortSize);
    server.Poll();
    channel->deliver(msg->data(), piping::kBulkSize);
    server.Poll();
    perType[static_cast<std::size_t>(t)] = fakes::AllocationCount() - before;
    writes[static_cast<std::size_t>(t)] = channel->writes() - writesBefore;
  }
  const std::size_t writesBeforeIdle = channel->writes();
  const std::size_t idleBefore = fakes::AllocationCount();
  for (int i = 0; i < 150; ++i) server.Poll();  // past the 102nd: KeepAlive on every poll
  const std::size_t idle = fakes::AllocationCount() - idleBefore;
  const std::size_t keepAlives = channel->writes() - writesBeforeIdle;

  for (int t = 0; t < 256; ++t) EXPECT_EQ(perType[static_cast<std::size_t>(t)], 0u) << "type " << t;
  EXPECT_EQ(idle, 0u);
  // The loop did exercise the answers and the KeepAlive.
  EXPECT_EQ(writes[0], 2u);
  EXPECT_EQ(writes[33], 2u);
  EXPECT_EQ(keepAlives, 49u);
  EXPECT_EQ(hidden, 512 + 150);
  EXPECT_GT(services->total(), 0u);
}

}  // namespace
