// The gateway on a KNX bus, held to the transport layer's times on the FakeClock: an answer the
// partner does not acknowledge is repeated three times, 3 s apart, before the connection closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "common/knx/Telegram.h"
#include "common/knx/TelegramPort.h"
#include "platform/clock/Clock.h"
#include "sim/BusGateway.h"
#include "sim/Gateway.h"

namespace {

constexpr knx::IndividualAddress kPartner = 0x1101;

// Takes down what the gateway sends, with the clock time.
class RecordingPort final : public knx::TelegramPort {
 public:
  explicit RecordingPort(platform::Clock& clock) : clock_(clock) {}
  bool send(knx::IndividualAddress, const uint8_t* tpdu, std::size_t n) override {
    knx::Telegram t;
    sent.push_back({clock_.nowMs(),
                    knx::Decode(tpdu, n, &t) == knx::DecodeError::None ? knx::Describe(t) : "?"});
    return true;
  }
  Receive receive(int64_t, knx::IndividualAddress*, uint8_t*, std::size_t*) override {
    return Receive::TimedOut;
  }
  std::vector<int64_t> timesOf(const std::string& prefix) const {
    std::vector<int64_t> out;
    for (const auto& s : sent)
      if (s.text.rfind(prefix, 0) == 0) out.push_back(s.atMs);
    return out;
  }

  struct Sent {
    int64_t atMs;
    std::string text;
  };
  std::vector<Sent> sent;

 private:
  platform::Clock& clock_;
};

class BusGatewayTimes : public ::testing::Test {
 protected:
  void fromPartner(const knx::Telegram& t) {
    uint8_t tpdu[knx::kMaxTpduBytes];
    const std::size_t n = knx::Encode(t, tpdu, sizeof tpdu);
    ASSERT_GT(n, 0u);
    device_.receive(kPartner, tpdu, n);
  }
  // Lets the clock run from deadline to deadline while nothing comes from the partner.
  void runUntil(int64_t endMs) {
    while (device_.nextDeadline() != INT64_MAX && device_.nextDeadline() <= endMs) {
      clock_.advance(std::max<int64_t>(0, device_.nextDeadline() - clock_.nowMs()));
      device_.tick();
    }
  }

  platform::FakeClock clock_;
  sim::Gateway gateway_{clock_};
  RecordingPort port_{clock_};
  sim::BusGateway device_{clock_, gateway_, port_};
};

TEST_F(BusGatewayTimes, AnUnacknowledgedAnswerIsRepeatedThreeTimesThenTheConnectionCloses) {
  fromPartner(knx::MakeConnect());
  fromPartner(knx::MakeMemoryRead(0, sim::Gateway::kFrameWindow, 8));
  runUntil(60'000);
  EXPECT_EQ(port_.timesOf("T_Data_Connected seq 0 A_Memory_Response"),
            (std::vector<int64_t>{0, 3000, 6000, 9000}));
  EXPECT_EQ(port_.timesOf("T_Disconnect"), (std::vector<int64_t>{12'000}));
  EXPECT_FALSE(device_.connected());
}

TEST_F(BusGatewayTimes, AnAcknowledgedRepetitionKeepsTheConnectionUntilItIsIdle) {
  fromPartner(knx::MakeConnect());
  fromPartner(knx::MakeMemoryRead(0, sim::Gateway::kFrameWindow, 8));
  runUntil(6000);  // the answer and two repetitions
  fromPartner(knx::MakeAck(0));
  runUntil(60'000);
  EXPECT_EQ(port_.timesOf("T_Data_Connected seq 0 A_Memory_Response"),
            (std::vector<int64_t>{0, 3000, 6000}));
  // Closed 6 s after the last telegram, the acknowledgement.
  EXPECT_EQ(port_.timesOf("T_Disconnect"), (std::vector<int64_t>{12'000}));
}

TEST_F(BusGatewayTimes, AConnectionWithoutTelegramsClosesAfterSixSeconds) {
  fromPartner(knx::MakeConnect());
  runUntil(60'000);
  EXPECT_EQ(port_.timesOf("T_Disconnect"),
            (std::vector<int64_t>{sim::BusGateway::kConnectionTimeoutMs}));
}

}  // namespace
