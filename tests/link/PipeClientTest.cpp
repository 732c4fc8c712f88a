#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/pipe/PipeMessage.h"
#include "link/ScriptedServer.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "tool/link/PipeClient.h"
#include "tool/link/ShortRequest.h"

namespace {

using piping::PipeMessageType;

std::vector<uint8_t> KeepAlive(uint8_t byte4) {
  std::vector<uint8_t> m(piping::kShortSize, 0);
  m[0] = static_cast<uint8_t>(PipeMessageType::KeepAlive);
  m[4] = byte4;  // what the last message left in the plugin's receive buffer
  return m;
}

class PipeClientTest : public ::testing::Test {
 protected:
  platform::FakeClock clock{0};
  platform::InMemoryChannelPair pair;
  tool::PipeClient pipe{pair.client(), clock};
};

TEST_F(PipeClientTest, DropsKeepAlivesAndReturnsTheNextMessage) {
  pair.injectToClient(KeepAlive(0));
  pair.injectToClient(KeepAlive(0));
  pair.injectToClient({1, 2, 3});
  std::vector<uint8_t> buf(30, 0xEE);

  ASSERT_EQ(pipe.read(buf.data(), buf.size()), 3);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[2], 3);
  EXPECT_EQ(buf[3], 0xEE);  // beyond the message: untouched
  EXPECT_EQ(pipe.staleDropped(), 2u);
}

TEST_F(PipeClientTest, FailureLeavesTheBufferAlone) {
  pair.injectToClient(KeepAlive(0));
  pair.closeClient();
  std::vector<uint8_t> buf(30, 0xEE);
  EXPECT_EQ(pipe.read(buf.data(), buf.size()), -1);
  EXPECT_EQ(buf, std::vector<uint8_t>(30, 0xEE));
}

TEST_F(PipeClientTest, ReadFailsWhenOnlyKeepAlivesComeForASecond) {
  // The plugin lost the answer and is idle again: it sends a KeepAlive on every poll.
  pair.setPump([&] {
    clock.advance(10);
    pair.server().write(KeepAlive(0).data(), piping::kShortSize);
  });
  std::vector<uint8_t> buf(30, 0);
  EXPECT_EQ(pipe.read(buf.data(), buf.size()), -1);
  EXPECT_EQ(clock.nowMs(), tool::PipeClient::kAnswerLapseMs);
}

TEST_F(PipeClientTest, WritesPassThrough) {
  const uint8_t msg[3] = {8, 0, 0};
  EXPECT_TRUE(pipe.write(msg, sizeof msg));
  ASSERT_EQ(pair.clientWrites().size(), 1u);
  EXPECT_EQ(pair.clientWrites()[0], std::vector<uint8_t>(msg, msg + 3));
  pair.failClientWrites(true);
  EXPECT_FALSE(pipe.write(msg, sizeof msg));
}

// A channel whose answers come only after a number of empty waits, as on a socket while the
// plugin relays a frame to the gateway.
class SlowChannel final : public platform::ClientChannel {
 public:
  explicit SlowChannel(platform::InMemoryChannelPair& pair) : pair_(pair), inner_(pair.client()) {}
  int quietWaits = 0;  // waits that find nothing before the next message shows
  bool write(const uint8_t* buf, std::size_t size) override { return inner_.write(buf, size); }
  ssize_t read(uint8_t* buf, std::size_t cap) override { return inner_.read(buf, cap); }
  std::size_t discardPending() override { return inner_.discardPending(); }
  bool waitReadable(int) override {
    if (quietWaits > 0) {
      --quietWaits;
      return false;
    }
    // Nothing queued: a socket would find nothing; a test that waits for ever fails instead.
    return pair_.pendingToClient() > 0 || ++emptyWaits_ > 100;
  }

 private:
  platform::InMemoryChannelPair& pair_;
  platform::ClientChannel& inner_;
  int emptyWaits_ = 0;
};

class PipeClientWait : public ::testing::Test {
 protected:
  std::vector<uint8_t> request(PipeMessageType t) {
    std::vector<uint8_t> m(piping::kShortSize, 0);
    m[0] = static_cast<uint8_t>(t);
    return m;
  }
  void answer(uint8_t mark) {
    std::vector<uint8_t> m(piping::kDaliAnswerSize, 0);
    m[11] = mark;
    pair.injectToClient(m);
  }
  uint8_t readMark() {
    std::vector<uint8_t> buf(30, 0);
    if (pipe.read(buf.data(), buf.size()) < 0) return 0;
    return buf[11];
  }
  void send(PipeMessageType t) {
    const auto m = request(t);
    ASSERT_TRUE(pipe.write(m.data(), m.size()));
  }

  platform::FakeClock clock{0};
  platform::InMemoryChannelPair pair;
  SlowChannel slow{pair};
  tool::PipeClient pipe{slow, clock};
  int pumps = 0;
  bool cancel = false;
};

TEST_F(PipeClientWait, TheWindowIsPumpedUntilTheAnswerComes) {
  pipe.setWaiting({[&] { ++pumps; }, [&] { return cancel; }});
  send(PipeMessageType::DaliFrame);
  slow.quietWaits = 7;
  answer(0xA1);
  EXPECT_EQ(readMark(), 0xA1);
  EXPECT_EQ(pumps, 7);
  EXPECT_EQ(pipe.answersOwed(), 0);
}

TEST_F(PipeClientWait, ACancelEndsTheWaitAndTheLateAnswerIsNotTakenForTheNext) {
  pipe.setWaiting({[&] { ++pumps; }, [&] { return cancel = pumps >= 3; }});
  send(PipeMessageType::DaliFrame);
  slow.quietWaits = 1000;
  EXPECT_EQ(readMark(), 0);  // failed at once
  EXPECT_EQ(pumps, 3);
  EXPECT_EQ(pipe.answersOwed(), 1);
  // The plugin still answers the frame given up on, then the next one: each read gets its own.
  cancel = false;
  slow.quietWaits = 0;
  send(PipeMessageType::DaliFrame);
  answer(0xA1);  // late
  answer(0xA2);
  EXPECT_EQ(readMark(), 0xA2);
  EXPECT_EQ(pipe.answersOwed(), 0);
  // The late answer already there when the next request goes out is taken off first.
  pumps = 0;
  send(PipeMessageType::DaliFrame);
  slow.quietWaits = 1000;
  EXPECT_EQ(readMark(), 0);
  answer(0xB1);
  slow.quietWaits = 0;
  send(PipeMessageType::DaliFrame);
  answer(0xB2);
  EXPECT_EQ(readMark(), 0xB2);
  EXPECT_EQ(pipe.answersOwed(), 0);
}

TEST_F(PipeClientWait, OnlyACancelThatComesDuringTheWaitEndsItAndAKeepAliveSettlesWhatIsOwed) {
  pipe.setWaiting({[&] { cancel = ++pumps >= 2; }, [&] { return cancel; }});
  // A cancel pending when the connect went out: the connect the user asked for is awaited.
  cancel = true;
  pumps = 10;
  send(PipeMessageType::ConnectDevice);
  slow.quietWaits = 4;
  answer(0xC1);
  EXPECT_EQ(readMark(), 0xC1);
  // A request that does not wait on the gateway (a block read) is awaited whatever comes.
  cancel = false;
  pumps = 0;
  send(PipeMessageType::BlockRead);
  slow.quietWaits = 4;
  answer(0xC2);
  EXPECT_EQ(readMark(), 0xC2);
  // A connect cancelled while it waits (the gateway gone), then the plugin goes idle: its
  // KeepAlive says every answer has come.
  cancel = false;
  pumps = 0;
  send(PipeMessageType::ConnectDevice);
  slow.quietWaits = 1000;
  EXPECT_EQ(readMark(), 0);
  EXPECT_EQ(pumps, 2);
  EXPECT_EQ(pipe.answersOwed(), 1);
  slow.quietWaits = 0;
  pair.injectToClient(KeepAlive(0));
  answer(0xC3);
  send(PipeMessageType::ConnectDevice);  // drops the KeepAlive, nothing owed any more
  EXPECT_EQ(pipe.answersOwed(), 0);
}

// Connect: byte 4 of the answer is the result; 0xFF preset there shows a missing answer.
struct ConnectCase {
  const char* name;
  std::vector<std::vector<uint8_t>> inbox;  // what the client finds, in order (nothing more comes)
  ssize_t size;
  uint8_t result;
};

class ConnectResult : public PipeClientTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectResult, IsReadFromByte4OrStaysAtThePreset) {
  // What the plugin writes after it took the request.
  pair.setPumpLimit(5);
  bool answered = false;
  pair.setPump([&] {
    if (answered) return;
    answered = true;
    for (const auto& m : GetParam().inbox) pair.injectToClient(m);
  });
  tool::ShortRequest r(PipeMessageType::ConnectDevice);
  r.set(tool::kConnectResultOffset, tool::kNoResult);

  EXPECT_EQ(r.exchange(pipe), GetParam().size);
  EXPECT_EQ(r[tool::kConnectResultOffset], GetParam().result);
  ASSERT_EQ(pair.clientWrites().size(), 1u);
  EXPECT_EQ(pair.clientWrites()[0].size(), piping::kShortSize);
  EXPECT_EQ(pair.clientWrites()[0][0], static_cast<uint8_t>(PipeMessageType::ConnectDevice));
}

std::vector<uint8_t> ConnectAnswer(uint8_t result, std::size_t size = 30) {
  std::vector<uint8_t> m(size, 0);
  m[0] = 1;
  if (size > 4) m[4] = result;
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectResult,
    ::testing::Values(
        ConnectCase{"Connected", {ConnectAnswer(0)}, 30, tool::kConnected},
        ConnectCase{"NoConnectionObject", {ConnectAnswer(2)}, 30, tool::kNoConnectionObject},
        ConnectCase{"ShortAnswer", {ConnectAnswer(0, 3)}, 3, tool::kNoResult},
        ConnectCase{"NoAnswer", {}, -1, tool::kNoResult},
        // A stale KeepAlive carrying a 0 at byte 4 must not read as "connected".
        ConnectCase{"OnlyAStaleKeepAlive", {KeepAlive(0)}, -1, tool::kNoResult},
        ConnectCase{
            "KeepAliveThenFailed", {KeepAlive(0), ConnectAnswer(1)}, 30, tool::kConnectFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PipeClientTest, ASentRequestReadsNoAnswer) {
  int pumps = 0;
  pair.setPump([&] { ++pumps; });
  EXPECT_TRUE(tool::ShortRequest(PipeMessageType::DisconnectDevice).set(6, 0x9F).send(pipe));
  ASSERT_EQ(pair.clientWrites().size(), 1u);
  std::vector<uint8_t> expected(30, 0);
  expected[0] = 3;
  expected[6] = 0x9F;
  EXPECT_EQ(pair.clientWrites()[0], expected);
  EXPECT_EQ(pumps, 0);
}

}  // namespace

namespace {

TEST_F(PipeClientTest, MessagesWaitingBeforeARequestAreThrownAwayFirst) {
  // A late answer and KeepAlives written while the tool was idle: none of them may answer the
  // next request, which gets the message the plugin writes after taking it.
  pair.injectToClient(KeepAlive(0));
  pair.injectToClient({1, 0, 0, 0, 0});
  pair.injectToClient(KeepAlive(0));
  pair.setPump([&] {
    if (pair.pendingToClient() == 0) pair.server().write(std::vector<uint8_t>{1, 9}.data(), 2);
  });
  tool::ShortRequest r(PipeMessageType::ConnectDevice);
  ASSERT_EQ(r.exchange(pipe), 2);
  EXPECT_EQ(r[1], 9);
  EXPECT_EQ(pipe.staleDropped(), 3u);
}

// A channel that reports a message larger than it was asked for (the size of the message sent,
// not of what it delivered): the read copies no more than the reader's buffer holds.
class OverReportingChannel final : public platform::ClientChannel {
 public:
  bool write(const uint8_t*, std::size_t) override { return true; }
  ssize_t read(uint8_t* buf, std::size_t cap) override {
    std::fill(buf, buf + cap, 0x5A);
    return static_cast<ssize_t>(cap + 7000);
  }
};

TEST(PipeClientOverReport, CopiesNoMoreThanTheBufferHolds) {
  platform::FakeClock clock{0};
  OverReportingChannel channel;
  tool::PipeClient pipe{channel, clock};
  for (std::size_t cap : {std::size_t{13}, std::size_t{2058}, piping::kBulkSize}) {
    std::vector<uint8_t> buf(cap + 16, 0xEE);
    EXPECT_EQ(pipe.read(buf.data(), cap), static_cast<ssize_t>(cap));
    EXPECT_EQ(buf[cap - 1], 0x5A);
    EXPECT_EQ(buf[cap], 0xEE) << cap;  // past the buffer the caller gave: untouched
  }
}

}  // namespace
