// The ConnectDevice result byte as the plugin's server writes it and the tool reads it: the tool
// decides online or offline from the same three values the plugin's device link names.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "common/pipe/PipeMessage.h"
#include "fakes/RecordingPluginServices.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "plugin/pipe/PipeServer.h"
#include "tool/link/ShortRequest.h"

namespace {

using piping::ConnectResult;

// The tool's names of the result must stay the plugin's values.
static_assert(tool::kConnected == static_cast<uint8_t>(ConnectResult::Connected));
static_assert(tool::kConnectFailed == static_cast<uint8_t>(ConnectResult::Failed));
static_assert(tool::kNoConnectionObject == static_cast<uint8_t>(ConnectResult::NoConnectionObject));
static_assert(tool::kConnectResultOffset == piping::kByte4Offset);

TEST(ConnectResult, TheToolReadsTheResultTheDeviceLinkGave) {
  const std::pair<ConnectResult, uint8_t> cases[] = {
      {ConnectResult::Connected, tool::kConnected},
      {ConnectResult::Failed, tool::kConnectFailed},
      {ConnectResult::NoConnectionObject, tool::kNoConnectionObject}};
  for (const auto& [result, toolValue] : cases) {
    SCOPED_TRACE(static_cast<int>(toolValue));
    platform::FakeClock clock;
    platform::InMemoryChannelPair pair;
    auto store = std::make_unique<plugin::BlockStore>();
    fakes::RecordingPluginServices services;
    services.connectResult = static_cast<uint8_t>(result);
    plugin::PipeServer server{pair.server(), clock, *store, services};
    pair.setPump([&] {
      clock.advance(10);
      server.Poll();
    });
    pair.setPumpLimit(100);

    tool::ShortRequest request(piping::PipeMessageType::ConnectDevice);
    request.set(tool::kConnectResultOffset, tool::kNoResult);
    ASSERT_TRUE(pair.client().write(request.bytes().data(), request.bytes().size()));
    std::array<uint8_t, piping::kShortSize> answer = request.bytes();
    ASSERT_EQ(pair.client().read(answer.data(), answer.size()),
              static_cast<ssize_t>(piping::kShortSize));
    EXPECT_EQ(answer[tool::kConnectResultOffset], toolValue);
    EXPECT_EQ(services.count(fakes::RecordingPluginServices::Op::OpenConnection), 1u);
  }
}

}  // namespace
