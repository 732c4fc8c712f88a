// The client side of the transport connection against the simulated gateway on a fake line, all
// on the FakeClock: the times of the transport layer are checked exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/knx/TransportConnection.h"
#include "fakes/FakeKnxBus.h"
#include "platform/clock/Clock.h"
#include "sim/BusGateway.h"
#include "sim/Gateway.h"
#include "sim/LineFile.h"

namespace {

using Strings = std::vector<std::string>;
constexpr knx::IndividualAddress kClient = 0x1102;   // 1.1.2
constexpr knx::IndividualAddress kGateway = 0x1101;  // 1.1.1
// QUERY DEVICE TYPE of short address 5 (a type 6 gear in the line), sent once.
const uint8_t kQueryDeviceType5[8] = {0, 255, 0xFF, 0xFE, 170, 11, 153, 0};

// Joins a client and a simulated gateway around a fake bus and one clock. The members are built in
// declaration order: the gateway needs the loaded line, and the device and the client each need a
// port of the bus, so moving a member can leave another built from one that does not exist yet.
class Transport : public ::testing::Test {
 protected:
  Transport()
      : line_(sim::LoadLine(OSMER_SIM_LINES_DIR "/mixed-10.json")),
        gateway_(clock_, line_.line),
        bus_(clock_, kClient, kGateway),
        device_(clock_, gateway_, bus_.devicePort()),
        client_(clock_, bus_.clientPort(), kGateway) {
    // The bus learns of the device last, because the device itself is built on a port of the bus.
    bus_.attach(&device_);
  }
  // Drops the first telegram of one direction whose description starts with `prefix`.
  void dropFirst(bool toDevice, const std::string& prefix) {
    // The flag lives on the heap because [=] gives the lambda constant copies; a plain bool could
    // not be set from inside, and copies of the filter share this one.
    auto dropped = std::make_shared<bool>(false);
    // The filter returns true to let a telegram through and false to lose it. Bytes that cannot be
    // decoded pass, as does everything after the first match.
    bus_.filter = [=](bool to, fakes::FakeKnxBus::Bytes& bytes) {
      knx::Telegram t;
      if (*dropped || to != toDevice ||
          knx::Decode(bytes.data(), bytes.size(), &t) != knx::DecodeError::None ||
          knx::Describe(t).rfind(prefix, 0) != 0)
        return true;
      *dropped = true;
      return false;
    };
  }

  platform::FakeClock clock_;
  sim::LoadResult line_;
  sim::Gateway gateway_;
  fakes::FakeKnxBus bus_;
  sim::BusGateway device_;
  knx::TransportConnection client_;
};

TEST_F(Transport, ConnectsWritesTheWindowAndReadsTheGatewaysAnswer) {
  ASSERT_TRUE(line_.ok) << line_.error;
  uint16_t mask = 0;
  ASSERT_EQ(client_.connect(&mask), knx::Outcome::Ok);
  EXPECT_EQ(mask, sim::BusGateway::kMaskVersion);
  ASSERT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Ok);
  uint8_t window[8] = {};
  ASSERT_EQ(client_.readMemory(0xF123, window, 8), knx::Outcome::Ok);
  EXPECT_EQ(window[5], sim::Gateway::kStatusAnswered);
  EXPECT_EQ(window[6], 6) << "the device type of short address 5";
  EXPECT_EQ(window[4], 170);
  client_.disconnect();
  EXPECT_FALSE(device_.connected());

  EXPECT_EQ(
      bus_.described(true),
      (Strings{"T_Connect", "T_Data_Connected seq 0 A_DeviceDescriptor_Read type 0", "T_Ack seq 0",
               ("T_Data_Connected seq 1 A_Memory_Write count 8 address 0xF123 data 00 FF FF "
                "FE AA 0B 99 00"),
               "T_Data_Connected seq 2 A_Memory_Read count 8 address 0xF123", "T_Ack seq 1",
               "T_Disconnect"}));
  EXPECT_EQ(bus_.described(false),
            (Strings{"T_Ack seq 0",
                     "T_Data_Connected seq 0 A_DeviceDescriptor_Response type 0 data 07 05",
                     "T_Ack seq 1", "T_Ack seq 2",
                     ("T_Data_Connected seq 1 A_Memory_Response count 8 address 0xF123 data 00 FF "
                      "FF FE AA FF 06 00")}));
  // The round trip costs the gateway's latency, as over the real bus.
  EXPECT_EQ(clock_.nowMs(), line_.line.gateway.latencyMs);
}

TEST_F(Transport, EveryWriteGoesOnTheBusAlsoTheSameBytesAgain) {
  ASSERT_EQ(client_.connect(), knx::Outcome::Ok);
  const uint8_t on = 0x9F;
  ASSERT_EQ(client_.writeMemory(0x0060, &on, 1), knx::Outcome::Ok);
  ASSERT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Ok);
  ASSERT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Ok);
  EXPECT_EQ(gateway_.programmingModeByte(), 0x9F);
  EXPECT_EQ(device_.counts().programmingModeWrites, 1u);
  // Sequence 0 went to the descriptor read and 1 to the programming-mode byte, so the two equal
  // writes are 2 and 3. The differing number is what tells a new request from a repetition.
  EXPECT_EQ(bus_.timesOf(true,
                         "T_Data_Connected seq 2 A_Memory_Write count 8 address 0xF123 data "
                         "00 FF FF FE AA 0B 99 00")
                .size(),
            1u);
  EXPECT_EQ(bus_.timesOf(true,
                         "T_Data_Connected seq 3 A_Memory_Write count 8 address 0xF123 data "
                         "00 FF FF FE AA 0B 99 00")
                .size(),
            1u);
  EXPECT_EQ(gateway_.windowFrames(), 2u);
}

TEST_F(Transport, RepeatsARequestWhoseAckIsLostAndTheGatewayCarriesItOutOnce) {
  ASSERT_EQ(client_.connect(), knx::Outcome::Ok);
  // Set after the connect, so that the filter meets the acknowledgement of the write, which has
  // sequence 1.
  dropFirst(false, "T_Ack seq 1");
  const int64_t start = clock_.nowMs();
  ASSERT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Ok);
  const auto sent = bus_.timesOf(true,
                                 "T_Data_Connected seq 1 A_Memory_Write count 8 address 0xF123 "
                                 "data 00 FF FF FE AA 0B 99 00");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], start);
  // The gateway's latency is spent inside the first write; the repetition follows the lost ack
  // by the acknowledgement time-out.
  EXPECT_EQ(sent[1], start + line_.line.gateway.latencyMs + 3000);
  // Both copies carry sequence 1, so the device ignores the second as a repeat; otherwise the
  // query would run twice.
  EXPECT_EQ(gateway_.windowFrames(), 1u);
  EXPECT_EQ(device_.counts().repeatsIgnored, 1u);
  EXPECT_EQ(client_.repetitionsSent(), 1u);
}

TEST_F(Transport, ALostAnswerIsRepeatedByTheGatewayAndTakenOnce) {
  ASSERT_EQ(client_.connect(), knx::Outcome::Ok);
  ASSERT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Ok);
  dropFirst(false, "T_Data_Connected seq 1 A_Memory_Response");
  uint8_t window[8] = {};
  const int64_t start = clock_.nowMs();
  ASSERT_EQ(client_.readMemory(0xF123, window, 8), knx::Outcome::Ok);
  EXPECT_EQ(window[6], 6);
  // The write has already paid the gateway's latency, so the whole wait is the gateway's 3000 ms
  // before it repeats.
  EXPECT_EQ(clock_.nowMs(), start + 3000);
  EXPECT_EQ(bus_.timesOf(true, "T_Ack seq 1").size(), 1u);
  // The connection goes on in step: the next exchange works.
  ASSERT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Ok);
}

TEST_F(Transport, NothingAtTheAddressTimesOutAfterEveryRepetition) {
  knx::TransportConnection nobody(clock_, bus_.clientPort(), 0x1109);
  EXPECT_EQ(nobody.connect(), knx::Outcome::Timeout);
  const auto probes = bus_.timesOf(true, "T_Data_Connected seq 0 A_DeviceDescriptor_Read type 0");
  // One probe and three repetitions, 3000 ms apart. The last one is waited out as well, so giving
  // up comes at 4 * 3000 = 12000.
  EXPECT_EQ(probes, (std::vector<int64_t>{0, 3000, 6000, 9000}));
  EXPECT_EQ(clock_.nowMs(), 12000);
  EXPECT_EQ(bus_.described(true).back(), "T_Disconnect");
  EXPECT_FALSE(nobody.connected());
  uint8_t window[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(nobody.readMemory(0xF123, window, 8), knx::Outcome::Refused);
  EXPECT_EQ(window[0], 1);
}

TEST_F(Transport, AReadThatTimesOutLeavesTheBytesAndClosesTheConnection) {
  ASSERT_EQ(client_.connect(), knx::Outcome::Ok);
  bus_.filter = [](bool toDevice, fakes::FakeKnxBus::Bytes&) { return toDevice; };  // deaf line
  uint8_t window[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int64_t start = clock_.nowMs();
  EXPECT_EQ(client_.readMemory(0xF123, window, 8), knx::Outcome::Timeout);
  EXPECT_EQ(clock_.nowMs(), start + int64_t{4} * 3000);
  EXPECT_EQ(window[0], 1);
  EXPECT_EQ(window[7], 8);
  EXPECT_FALSE(client_.connected());
  // Given up, not reopened behind the caller's back: the caller opens again.
  EXPECT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Refused);
}

TEST_F(Transport, AConnectionTheGatewayClosedWhenIdleIsOpenedAgainForTheNextExchange) {
  ASSERT_EQ(client_.connect(), knx::Outcome::Ok);
  // The installer looks at the window for a while; the gateway closes the idle connection.
  clock_.advance(sim::BusGateway::kConnectionTimeoutMs);
  // The device closes an idle connection in tick, so it needs this call after the clock has moved.
  device_.tick();
  EXPECT_FALSE(device_.connected());
  // The client opens a second connection inside this call and sends the write on it. That differs
  // from a connection given up after a time-out, which the caller has to open again.
  ASSERT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Ok);
  uint8_t window[8] = {};
  ASSERT_EQ(client_.readMemory(0xF123, window, 8), knx::Outcome::Ok);
  EXPECT_EQ(window[6], 6);
  EXPECT_EQ(client_.reopened(), 1u);
  EXPECT_EQ(device_.counts().connects, 2u);
  EXPECT_EQ(gateway_.windowFrames(), 1u);
}

// What the installer does after a pause, as the plugin does it on the bus: the KNX LED (one byte
// at the programming-mode byte), a query (the window written, then read back for the answer) and
// a command (the window written).
enum class Step { Led, Query, Command };
const char* StepName(Step s) {
  return s == Step::Led ? "LED" : s == Step::Query ? "query" : "command";
}
// Broadcast OFF, sent once.
const uint8_t kBroadcastOff[8] = {0, 255, 0xFF, 0xFE, 170, 0xFF, 0x00, 0};

struct PauseCase {
  int64_t pauseMs;
  Step step;
};

class TransportPause : public Transport, public ::testing::WithParamInterface<PauseCase> {};

// A pause of any length between two steps, also one that ends just as the gateway closes the idle
// connection (its T_Disconnect and the step's first telegram cross on the bus), costs nothing but
// a new connection: the step reaches the gateway once and succeeds, and no acknowledgement time
// passes.
TEST_P(TransportPause, TheStepAfterThePauseReachesTheGatewayOnce) {
  const PauseCase c = GetParam();
  bus_.latencyMs = 5;  // each telegram's way through the daemon and the line
  std::vector<std::string> frames;
  gateway_.setWindowMonitor([&](uint8_t, uint8_t code, uint8_t d1, uint8_t d2) {
    frames.push_back(std::to_string(code) + " " + std::to_string(d1) + " " + std::to_string(d2));
  });
  ASSERT_EQ(client_.connect(), knx::Outcome::Ok);
  bus_.runFor(c.pauseMs);
  const bool closedByGateway = !device_.connected();
  const int64_t start = clock_.nowMs();
  uint8_t window[8] = {};
  switch (c.step) {
    case Step::Led: {
      const uint8_t on = 0x9F;
      ASSERT_EQ(client_.writeMemory(0x0060, &on, 1), knx::Outcome::Ok);
      EXPECT_EQ(gateway_.programmingModeByte(), 0x9F);
      EXPECT_EQ(device_.counts().programmingModeWrites, 1u);
      break;
    }
    case Step::Query:
      ASSERT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Ok);
      ASSERT_EQ(client_.readMemory(0xF123, window, 8), knx::Outcome::Ok);
      EXPECT_EQ(window[5], sim::Gateway::kStatusAnswered);
      EXPECT_EQ(window[6], 6) << "the device type of short address 5";
      EXPECT_EQ(frames, (Strings{"170 11 153"}));
      break;
    case Step::Command:
      ASSERT_EQ(client_.writeMemory(0xF123, kBroadcastOff, 8), knx::Outcome::Ok);
      EXPECT_EQ(frames, (Strings{"170 255 0"}));
      break;
  }
  EXPECT_LT(clock_.nowMs() - start, 1000) << "no acknowledgement time-out passed";
  EXPECT_EQ(client_.repetitionsSent(), 0u);
  EXPECT_TRUE(client_.connected());
  EXPECT_TRUE(device_.connected());
  EXPECT_EQ(device_.counts().memoryWrites, 1u) << "carried out once";
  if (c.pauseMs >= 2 * sim::BusGateway::kConnectionTimeoutMs) {
    // The gateway's T_Disconnect waited for the step: no telegram went out on the closed
    // connection, the step went on a new one.
    ASSERT_TRUE(closedByGateway);
    EXPECT_EQ(client_.reopened(), 1u);
    const Strings sent = bus_.described(true);
    const Strings afterConnect(sent.begin() + 3, sent.end());
    ASSERT_GE(afterConnect.size(), 2u);
    EXPECT_EQ(afterConnect[0], "T_Connect");
    EXPECT_EQ(afterConnect[1], "T_Data_Connected seq 0 A_DeviceDescriptor_Read type 0");
  } else if (c.pauseMs < sim::BusGateway::kConnectionTimeoutMs - 100) {
    EXPECT_EQ(client_.reopened(), 0u) << "the same connection";
    EXPECT_EQ(device_.counts().connects, 1u);
  }
}

std::vector<PauseCase> PauseCases() {
  std::vector<PauseCase> cases;
  std::vector<int64_t> pauses = {2000, 6000, 12000, 60000};
  // Around the moment the gateway closes the idle connection, millisecond by millisecond through
  // the bus's latency: its T_Disconnect and the step's first telegram cross.
  for (int64_t at = sim::BusGateway::kConnectionTimeoutMs - 10;
       at <= sim::BusGateway::kConnectionTimeoutMs + 30; ++at)
    if (at != 6000) pauses.push_back(at);
  for (int64_t p : pauses)
    for (Step s : {Step::Led, Step::Query, Step::Command}) cases.push_back({p, s});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Pauses, TransportPause, ::testing::ValuesIn(PauseCases()),
                         [](const auto& info) {
                           return std::to_string(info.param.pauseMs) + "ms_" +
                                  StepName(info.param.step);
                         });

TEST_F(Transport, TelegramsOfTheConnectionBeforeAreNeverTakenForTheNewOne) {
  bus_.latencyMs = 5;
  ASSERT_EQ(client_.connect(), knx::Outcome::Ok);
  ASSERT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Ok);
  bus_.runFor(2 * sim::BusGateway::kConnectionTimeoutMs);
  ASSERT_FALSE(device_.connected());
  // Late telegrams of the closed connection, still on their way when the new one is opened: they
  // arrive after its T_Connect went out, before the gateway's acknowledgement of its first
  // telegram.
  const uint8_t found[8] = {0x00, 0xFF, 0xFF, 0xFE, 0xAA, 0xFF, 0x04, 0x00};
  bus_.toClientAfter(knx::MakeAck(3), 1);
  bus_.toClientAfter(knx::MakeNak(0), 1);
  bus_.toClientAfter(knx::MakeNak(2), 1);
  bus_.toClientAfter(knx::MakeMemoryResponse(1, 0xF123, found, 8), 1);
  bus_.toClientAfter(knx::MakeDisconnect(), 1);
  const std::size_t before = bus_.line.size();
  uint8_t window[8] = {};
  ASSERT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Ok);
  ASSERT_EQ(client_.readMemory(0xF123, window, 8), knx::Outcome::Ok);
  EXPECT_EQ(window[6], 6) << "the answer read for this frame, not the old connection's";
  EXPECT_TRUE(client_.connected());
  EXPECT_TRUE(device_.connected());
  EXPECT_EQ(client_.earlierTelegrams(), 5u);
  EXPECT_EQ(gateway_.windowFrames(), 2u);
  // Nothing was answered to them: a T_Ack or T_Nak of the old numbering would make the gateway
  // close the new connection.
  Strings sent;
  for (std::size_t i = before; i < bus_.line.size(); ++i) {
    knx::Telegram t;
    if (bus_.line[i].toDevice && knx::Decode(bus_.line[i].bytes.data(), bus_.line[i].bytes.size(),
                                             &t) == knx::DecodeError::None)
      sent.push_back(knx::Describe(t));
  }
  EXPECT_EQ(
      sent,
      (Strings{"T_Connect", "T_Data_Connected seq 0 A_DeviceDescriptor_Read type 0", "T_Ack seq 0",
               ("T_Data_Connected seq 1 A_Memory_Write count 8 address 0xF123 data 00 "
                "FF FF FE AA 0B 99 00"),
               "T_Data_Connected seq 2 A_Memory_Read count 8 address 0xF123", "T_Ack seq 1"}));
}

TEST_F(Transport, AGatewayBusyWithAnotherPartnerTurnsTheConnectionAway) {
  bus_.latencyMs = 5;
  uint8_t connect[1] = {0x80};
  device_.receive(0x1105, connect, 1);  // another tool holds the gateway
  const int64_t start = clock_.nowMs();
  EXPECT_EQ(client_.connect(), knx::Outcome::Refused);
  // Its T_Disconnect could have been one of a connection before; with no acknowledgement within
  // the acknowledgement time it is the refusal, and nothing is repeated.
  EXPECT_EQ(clock_.nowMs() - start, 3000);
  EXPECT_EQ(client_.repetitionsSent(), 0u);
  EXPECT_FALSE(client_.connected());
  EXPECT_EQ(device_.partner(), 0x1105);
  uint8_t window[8] = {1};
  EXPECT_EQ(client_.readMemory(0xF123, window, 8), knx::Outcome::Refused);
}

TEST_F(Transport, AnAnswerThatDoesNotFitTheRequestIsAProtocolError) {
  ASSERT_EQ(client_.connect(), knx::Outcome::Ok);
  ASSERT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Ok);
  struct Case {
    const char* name;
    // A null change marks the case that alters the T_Ack instead of the memory response.
    std::function<void(fakes::FakeKnxBus::Bytes&)> change;
    knx::Outcome outcome;
  };
  const Case cases[] = {
      {"another address", [](auto& b) { b[3] = 0x24; }, knx::Outcome::ProtocolError},
      {"another count",
       [](auto& b) {
         // 0x47 is a response with count 7. One data byte goes as well, so the telegram still
         // decodes and is wrong just because eight bytes were asked for.
         b[1] = 0x47;
         b.pop_back();
       },
       knx::Outcome::ProtocolError},
      {"another service", [](auto& b) { b[1] = 0x88; }, knx::Outcome::ProtocolError},
      {"an ack out of sequence", nullptr, knx::Outcome::ProtocolError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case ends with the connection closed, so the next needs a new one, made while no filter
    // is set.
    ASSERT_EQ(client_.connect(), knx::Outcome::Ok);
    // Captures c by reference, so the filter has to be cleared before the loop moves on.
    bus_.filter = [&](bool toDevice, fakes::FakeKnxBus::Bytes& bytes) {
      knx::Telegram t;
      if (toDevice || knx::Decode(bytes.data(), bytes.size(), &t) != knx::DecodeError::None)
        return true;
      if (c.change && t.service == knx::Service::MemoryResponse) c.change(bytes);
      // 0xCA is 0xC2 + (2 << 2). The read is the first request after the connect and has sequence
      // 1, so an acknowledgement of 2 does not belong to it.
      if (!c.change && t.transport == knx::Transport::Ack) bytes[0] = 0xCA;  // T_Ack seq 2
      return true;
    };
    uint8_t window[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(client_.readMemory(0xF123, window, 8), c.outcome);
    EXPECT_EQ(window[0], 9);
    EXPECT_FALSE(client_.connected());
    EXPECT_EQ(bus_.described(true).back(), "T_Disconnect");
    bus_.filter = nullptr;
  }
}

TEST_F(Transport, GarbageFromTheLineIsPassedOverWithoutACrash) {
  ASSERT_EQ(client_.connect(), knx::Outcome::Ok);
  // Every answer of the gateway arrives cut short once; the transport waits for the repetition.
  auto cut = std::make_shared<int>(0);
  bus_.filter = [cut](bool toDevice, fakes::FakeKnxBus::Bytes& bytes) {
    // Acknowledgements are one byte and pass whole. The first longer telegram is the memory
    // response; three of its twelve bytes are left, too few to decode.
    if (!toDevice && bytes.size() > 2 && (*cut)++ == 0) bytes.resize(3);
    return true;
  };
  ASSERT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Ok);
  uint8_t window[8] = {};
  EXPECT_EQ(client_.readMemory(0xF123, window, 8), knx::Outcome::Ok);
  EXPECT_EQ(window[6], 6);
}

TEST_F(Transport, ATelegramTheDeviceKeepsRefusingIsRepeatedAtOnceThenGivenUp) {
  ASSERT_EQ(client_.connect(), knx::Outcome::Ok);
  // Every acknowledgement of the device turns into a T_Nak of the same sequence number.
  bus_.filter = [](bool toDevice, fakes::FakeKnxBus::Bytes& bytes) {
    // The mask 0xC3 leaves out the four sequence bits, so a T_Ack with any number matches: 0xC6,
    // sequence 1, becomes 0xC7.
    if (!toDevice && bytes.size() == 1 && (bytes[0] & 0xC3) == 0xC2) bytes[0] |= 0x01;
    return true;
  };
  const int64_t start = clock_.nowMs();
  // Refused and not Timeout, since the device did reply.
  EXPECT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Refused);
  EXPECT_EQ(client_.repetitionsSent(), 3u);
  // Repeated on each T_Nak without waiting out the acknowledgement time-out (the gateway's
  // latency is spent once per telegram it takes; it takes only the first).
  EXPECT_LT(clock_.nowMs() - start, 3000);
  EXPECT_EQ(bus_.described(true).back(), "T_Disconnect");
}

TEST_F(Transport, ALostDaemonRefusesAtOnce) {
  ASSERT_EQ(client_.connect(), knx::Outcome::Ok);
  bus_.closed = true;
  const int64_t start = clock_.nowMs();
  uint8_t window[8] = {1};
  EXPECT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Refused);
  EXPECT_EQ(client_.readMemory(0xF123, window, 8), knx::Outcome::Refused);
  // The clock has not moved: a closed bus fails without waiting for an acknowledgement.
  EXPECT_EQ(clock_.nowMs(), start);
  EXPECT_EQ(window[0], 1);
}

TEST_F(Transport, TheGatewayTurnsASecondClientAway) {
  ASSERT_EQ(client_.connect(), knx::Outcome::Ok);
  uint8_t tpdu[1] = {0x80};
  bus_.devicePort();  // the second client talks to the gateway directly
  // 0x80 is T_Connect, here from 1.1.5 while 1.1.2 holds the connection.
  device_.receive(0x1105, tpdu, 1);
  EXPECT_EQ(device_.partner(), kClient);
  EXPECT_EQ(device_.counts().refused, 1u);
  // The attempt that was turned away must not disturb the first connection.
  EXPECT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Ok);
}

TEST_F(Transport, SequenceNumbersWrapAfterFifteen) {
  ASSERT_EQ(client_.connect(), knx::Outcome::Ok);
  uint8_t window[8] = {};
  // The connect takes sequence 0 and the 40 exchanges count on from 1, so the client's four-bit
  // number wraps twice; the gateway's, one per read, wraps once.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(client_.writeMemory(0xF123, kQueryDeviceType5, 8), knx::Outcome::Ok) << i;
    ASSERT_EQ(client_.readMemory(0xF123, window, 8), knx::Outcome::Ok) << i;
    ASSERT_EQ(window[6], 6) << i;
  }
  // A number used again after the wrap must not be taken for a repetition: that would lose a frame
  // here.
  EXPECT_EQ(gateway_.windowFrames(), 20u);
  EXPECT_EQ(client_.repetitionsSent(), 0u);
}

}  // namespace
