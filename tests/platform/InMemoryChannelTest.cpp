/*
 * Runs both ends of an in-memory channel on one thread, with time taken from a fake clock. A
 * client read that finds no answer calls the pump, which moves the clock on by 10 ms and polls the
 * fake server once, until an answer is queued or the pump limit is reached. The tests check the
 * poll count, message boundaries, the limit and the fault switches.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"

namespace {

using platform::FakeClock;
using platform::InMemoryChannelPair;

// A stand-in for the plugin: polled every 10 ms of FakeClock time, it answers each request with
// its first byte plus one, but only once `readyAtMs` has come (a slow host call, say).
class FakeServer {
 public:
  FakeServer(InMemoryChannelPair& pair, FakeClock& clock) : pair_(pair), clock_(clock) {}

  // Polls are counted before any early return, so waiting polls count too. A request that comes
  // too early stays queued, and each poll answers at most one, at the length it was read.
  void poll() {
    ++polls_;
    if (!pair_.server().tryConnect()) return;
    if (clock_.nowMs() < readyAtMs_) return;
    const ssize_t n = pair_.server().tryRead(buf_.data(), buf_.size());
    if (n <= 0) return;
    buf_[0] = static_cast<uint8_t>(buf_[0] + 1);
    pair_.server().write(buf_.data(), static_cast<std::size_t>(n));
  }

  int64_t readyAtMs_ = 0;
  int polls_ = 0;

 private:
  InMemoryChannelPair& pair_;
  FakeClock& clock_;
  std::array<uint8_t, 65006> buf_{};
};

class InMemoryPump : public ::testing::Test {
 protected:
  InMemoryPump() {
    pair_.setPump([this] {
      // Time moves before the poll, so the first poll sees 10 ms, not 0.
      clock_.advance(10);
      server_.poll();
    });
  }
  FakeClock clock_;
  InMemoryChannelPair pair_;
  // Declared last because it keeps references to the two members above.
  FakeServer server_{pair_, clock_};
};

TEST_F(InMemoryPump, ClientReadDrivesServerPollsUntilTheAnswerIsThere) {
  server_.readyAtMs_ = 150;
  const std::vector<uint8_t> request(30, 7);
  ASSERT_TRUE(pair_.client().write(request.data(), request.size()));

  std::array<uint8_t, 30> answer{};
  ASSERT_EQ(pair_.client().read(answer.data(), answer.size()), 30);
  EXPECT_EQ(answer[0], 8);
  EXPECT_EQ(answer[29], 7);
  // The poll at 140 ms still returns early; the one at 150 ms answers.
  EXPECT_EQ(clock_.nowMs(), 150);  // fifteen 10 ms polls, no more
  EXPECT_EQ(server_.polls_, 15);
  EXPECT_EQ(pair_.clientWrites().size(), 1u);
  EXPECT_EQ(pair_.serverWrites().size(), 1u);
}

TEST_F(InMemoryPump, ReadCutsAtCapAndKeepsMessagesApart) {
  const std::vector<uint8_t> first(2058, 1), second(13, 5);
  ASSERT_TRUE(pair_.client().write(first.data(), first.size()));
  ASSERT_TRUE(pair_.client().write(second.data(), second.size()));
  std::array<uint8_t, 30> buf{};
  EXPECT_EQ(pair_.client().read(buf.data(), buf.size()), 30);  // 2058 cut at 30
  EXPECT_EQ(buf[0], 2);
  EXPECT_EQ(pair_.client().read(buf.data(), buf.size()), 13);
  EXPECT_EQ(buf[0], 6);
}

TEST_F(InMemoryPump, ReadFailsInsteadOfHangingWhenNoAnswerComes) {
  // Fifty polls reach only 500 ms, so the limit ends the read, not an answer.
  server_.readyAtMs_ = 1'000'000'000;
  pair_.setPumpLimit(50);
  const uint8_t request[30] = {};
  ASSERT_TRUE(pair_.client().write(request, sizeof request));
  uint8_t answer[30];
  EXPECT_EQ(pair_.client().read(answer, sizeof answer), -1);
  EXPECT_EQ(server_.polls_, 50);
}

TEST_F(InMemoryPump, FaultSwitches) {
  uint8_t msg[30] = {};
  pair_.setClientAttached(false);
  EXPECT_FALSE(pair_.server().tryConnect());
  EXPECT_EQ(pair_.server().tryRead(msg, sizeof msg), -1);
  EXPECT_FALSE(pair_.server().write(msg, sizeof msg));
  pair_.setClientAttached(true);
  EXPECT_TRUE(pair_.server().tryConnect());
  EXPECT_EQ(pair_.server().tryRead(msg, sizeof msg), 0);

  pair_.failClientWrites(true);
  EXPECT_FALSE(pair_.client().write(msg, sizeof msg));
  pair_.failClientWrites(false);

  // What the tool wrote before it went away is still read, then the server sees it gone.
  ASSERT_TRUE(pair_.client().write(msg, sizeof msg));
  pair_.closeClient();
  // Gone is reported while a message is still queued, so a reader must go on until -1. The single
  // 30 also shows that the failed write above queued nothing.
  EXPECT_TRUE(pair_.server().clientGone());
  EXPECT_EQ(pair_.server().tryRead(msg, sizeof msg), 30);
  EXPECT_EQ(pair_.server().tryRead(msg, sizeof msg), -1);
  EXPECT_FALSE(pair_.server().write(msg, sizeof msg));
  EXPECT_EQ(pair_.client().read(msg, sizeof msg), -1);
}

}  // namespace
