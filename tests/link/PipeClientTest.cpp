// The tool's end of the channel, which never waits: each request gets its own answer, whatever
// KeepAlives, stale messages and late answers lie on the channel before or around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/pipe/PipeMessage.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "tool/link/PipeClient.h"

namespace {

using piping::PipeMessageType;
using Took = tool::PipeClient::Took;

std::vector<uint8_t> KeepAlive(uint8_t byte4) {
  std::vector<uint8_t> m(piping::kShortSize, 0);
  m[0] = static_cast<uint8_t>(PipeMessageType::KeepAlive);
  m[4] = byte4;  // what the last message left in the plugin's receive buffer
  return m;
}
std::vector<uint8_t> Answer(uint8_t mark) {
  std::vector<uint8_t> m(piping::kDaliAnswerSize, 0);
  m[11] = mark;
  return m;
}

class PipeClientTest : public ::testing::Test {
 protected:
  // Writes a request whose answer is awaited.
  void request() {
    const std::vector<uint8_t> m(piping::kShortSize, 0);
    ASSERT_TRUE(pipe.Send(m.data(), m.size(), true));
  }
  // What Take gives now, and the mark of the answer it took.
  Took take(uint8_t* mark = nullptr) {
    std::vector<uint8_t> buf(30, 0xEE);
    std::size_t n = 0;
    const Took t = pipe.Take(buf.data(), buf.size(), &n);
    if (mark != nullptr) *mark = t == Took::Answer ? buf[11] : 0;
    return t;
  }

  platform::FakeClock clock{0};
  platform::InMemoryChannelPair pair;
  tool::PipeClient pipe{pair.client(), clock};
};

TEST_F(PipeClientTest, KeepAlivesAreDroppedAndTheAnswerIsTaken) {
  request();
  EXPECT_EQ(take(), Took::Nothing);
  pair.injectToClient(KeepAlive(0xFF));
  pair.injectToClient(KeepAlive(7));
  pair.injectToClient(Answer(0x42));
  uint8_t mark = 0;
  EXPECT_EQ(take(&mark), Took::Answer);
  EXPECT_EQ(mark, 0x42);
  EXPECT_FALSE(pipe.awaiting());
  EXPECT_EQ(pipe.staleDropped(), 2u);
}

TEST_F(PipeClientTest, OnlyTheBytesOfTheAnswerReachTheBuffer) {
  request();
  pair.injectToClient({1, 2, 3});
  std::vector<uint8_t> buf(30, 0xEE);
  std::size_t n = 0;
  EXPECT_EQ(pipe.Take(buf.data(), buf.size(), &n), Took::Answer);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(buf[2], 3);
  EXPECT_EQ(buf[3], 0xEE) << "a byte the answer does not reach keeps what the caller put there";
}

TEST_F(PipeClientTest, AnAnswerThePluginWentIdleWithoutLapsesASecondAfterTheRequest) {
  request();
  clock.advance(999);
  pair.injectToClient(KeepAlive(0));
  EXPECT_EQ(take(), Took::Nothing) << "a KeepAlive within the second is one written before";
  EXPECT_TRUE(pipe.awaiting());
  clock.advance(1);
  pair.injectToClient(KeepAlive(0));
  EXPECT_EQ(take(), Took::Lapsed);
  EXPECT_FALSE(pipe.awaiting());
}

TEST_F(PipeClientTest, WhatArrivesWhileNoAnswerIsAwaitedIsStale) {
  pair.injectToClient(KeepAlive(0));
  pair.injectToClient(Answer(1));  // a late answer
  EXPECT_EQ(take(), Took::Nothing);
  EXPECT_EQ(pair.pendingToClient(), 0u);
  // Left on the channel, they are thrown away before the next request goes out.
  pair.injectToClient(KeepAlive(0));
  pair.injectToClient(Answer(2));
  request();
  EXPECT_EQ(pair.pendingToClient(), 0u);
  pair.injectToClient(Answer(3));
  uint8_t mark = 0;
  EXPECT_EQ(take(&mark), Took::Answer);
  EXPECT_EQ(mark, 3);
  EXPECT_EQ(pipe.staleDropped(), 4u);
}

// A cancel gives up the awaited answer; the plugin still answers every request in order, so the
// next message that is not a KeepAlive is that late answer and is dropped, never taken for the
// next request. A KeepAlive says the plugin went idle: every answer before it has come.
TEST_F(PipeClientTest, AnAbandonedAnswerIsDroppedWhenItComes) {
  request();
  pipe.Abandon();
  EXPECT_EQ(pipe.answersOwed(), 1);
  request();
  pair.injectToClient(Answer(1));  // the abandoned request's
  pair.injectToClient(Answer(2));
  uint8_t mark = 0;
  EXPECT_EQ(take(&mark), Took::Answer);
  EXPECT_EQ(mark, 2);
  EXPECT_EQ(pipe.answersOwed(), 0);

  request();
  pipe.Abandon();
  pair.injectToClient(KeepAlive(0));
  EXPECT_EQ(take(), Took::Nothing);
  EXPECT_EQ(pipe.answersOwed(), 0) << "the plugin went idle: nothing more is owed";
}

TEST_F(PipeClientTest, AFailedChannelSaysSoOnceAndForGood) {
  request();
  pair.closeClient();
  EXPECT_EQ(take(), Took::Failed);
  EXPECT_TRUE(pipe.failed());
  EXPECT_FALSE(pipe.awaiting());
  const std::vector<uint8_t> m(piping::kShortSize, 0);
  EXPECT_FALSE(pipe.Send(m.data(), m.size(), true));
  EXPECT_EQ(take(), Took::Failed);
}

TEST_F(PipeClientTest, ARefusedWriteAwaitsNoAnswer) {
  pair.failClientWrites(true);
  const std::vector<uint8_t> m(piping::kShortSize, 0);
  EXPECT_FALSE(pipe.Send(m.data(), m.size(), true));
  EXPECT_FALSE(pipe.awaiting());
  pair.failClientWrites(false);
  EXPECT_TRUE(pipe.Send(m.data(), m.size(), false));
  EXPECT_FALSE(pipe.awaiting());
  ASSERT_EQ(pair.clientWrites().size(), 1u);
}

// A channel that reports a message larger than it was asked for (the size of the message sent,
// not of what it delivered): no more is copied than the reader's buffer holds.
class OverReportingChannel final : public platform::ClientChannel {
 public:
  bool write(const uint8_t*, std::size_t) override {
    answered_ = false;
    return true;
  }
  ssize_t read(uint8_t*, std::size_t) override { return -1; }
  // One answer per request.
  ssize_t tryRead(uint8_t* buf, std::size_t cap) override {
    if (answered_) return 0;
    answered_ = true;
    std::fill(buf, buf + cap, 0x5A);
    return static_cast<ssize_t>(cap + 7000);
  }

 private:
  bool answered_ = true;
};

TEST(PipeClientOverReport, CopiesNoMoreThanTheBufferHolds) {
  platform::FakeClock clock{0};
  OverReportingChannel channel;
  tool::PipeClient pipe{channel, clock};
  for (std::size_t cap : {std::size_t{13}, std::size_t{2058}, piping::kBulkSize}) {
    const std::vector<uint8_t> m(piping::kShortSize, 0);
    ASSERT_TRUE(pipe.Send(m.data(), m.size(), true));
    std::vector<uint8_t> buf(cap + 16, 0xEE);
    std::size_t n = 0;
    EXPECT_EQ(pipe.Take(buf.data(), cap, &n), Took::Answer);
    EXPECT_EQ(n, cap);
    EXPECT_EQ(buf[cap - 1], 0x5A);
    EXPECT_EQ(buf[cap], 0xEE) << cap;  // past the buffer the caller gave: untouched
  }
}

}  // namespace
