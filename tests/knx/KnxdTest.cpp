// The KNX side against a real knxd started by the test (a dummy line and a local socket in a
// temporary folder) with the simulated gateway program on it as the device at 1.1.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/LocalKnxBus.h"
#include "host/HostObjects.h"
#include "host/KnxdGatewayLink.h"

namespace {

using Strings = std::vector<std::string>;
// 11 is short address 5 as a command address (5 * 2 + 1) and 153 is QUERY DEVICE TYPE. kQueryWrite
// below spells the same eight bytes in hex, 170 as AA, 11 as 0B and 153 as 99, so a change to one
// needs the same change to the other.
const uint8_t kQueryDeviceType5[8] = {0, 255, 0xFF, 0xFE, 170, 11, 153, 0};
constexpr char kQueryWrite[] = "A_Memory_Write count 8 address 0xF123 data 00 FF FF FE AA 0B 99 00";

// Counts the lines that hold both a and b, in either order. Testing line by line keeps a match of
// a on one line from pairing with a match of b on another, which a search over the whole text
// would allow.
std::size_t CountLines(const std::string& text, const std::string& a, const std::string& b) {
  std::size_t n = 0, at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a line break still counts; at then becomes size + 1 below, which ends
    // the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) ++n;
    at = end + 1;
  }
  return n;
}

bool Has(const Strings& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

class Knxd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(bus_.start(OSMER_SIM_LINES_DIR "/mixed-10.json", &error)) << error;
  }
  std::shared_ptr<host::GatewayLink> linkTo(knx::IndividualAddress device,
                                            knx::TransportTimes times = {},
                                            const std::string& url = {}) {
    host::KnxdLinkOptions options;
    options.url = url.empty() ? bus_.url() : url;
    options.device = device;
    options.times = times;
    options.trace = [this](const std::string& line) { trace_.push_back(line); };
    return host::NewKnxdGatewayLink(options);
  }

  fakes::LocalKnxBus bus_;
  Strings trace_;
};

TEST_F(Knxd, ConnectsWritesTheWindowAndReadsTheGatewaysAnswer) {
  auto link = linkTo(0x1101);
  ASSERT_EQ(link->open(), host::LinkResult::Ok);
  ASSERT_EQ(link->write(0xF123, kQueryDeviceType5, 8), host::LinkResult::Ok);
  uint8_t window[8] = {};
  ASSERT_EQ(link->read(0xF123, window, 8), host::LinkResult::Ok);
  EXPECT_EQ(window[4], 170);
  EXPECT_EQ(window[5], 0xFF) << "answered";
  EXPECT_EQ(window[6], 6) << "short address 5 is a gear of device type 6";
  link->close();

  EXPECT_TRUE(Has(trace_, "knx sent local -> 1.1.1: T_Connect [80]"));
  EXPECT_TRUE(Has(trace_, "knx received 1.1.1 -> local: T_Ack seq 0 [C2]"));
  EXPECT_TRUE(Has(trace_, "knx connected to 1.1.1, mask version 0x0705"));
  // Sequence 1, because opening the link used 0 for the descriptor read. The first byte 46 is 0x40
  // for numbered data, plus 1 << 2 for the sequence, plus 2 from the upper service bits; 88 is
  // 0x80 for a write with the count 8 in the low bits.
  EXPECT_TRUE(Has(trace_, "knx sent local -> 1.1.1: T_Data_Connected seq 1 " +
                              std::string(kQueryWrite) + " [46 88 F1 23 00 FF FF FE AA 0B 99 00]"));
  EXPECT_TRUE(Has(trace_,
                  "knx received 1.1.1 -> local: T_Data_Connected seq 1 A_Memory_Response count 8 "
                  "address 0xF123 data 00 FF FF FE AA FF 06 00"));
  EXPECT_TRUE(Has(trace_, "knx sent local -> 1.1.1: T_Disconnect [81]"));
}

TEST_F(Knxd, TheProgrammingModeByteGoesOnceAndTheSameFrameTwiceGoesTwice) {
  auto link = linkTo(0x1101);
  ASSERT_EQ(link->open(), host::LinkResult::Ok);
  const uint8_t on = 0x9F;
  ASSERT_EQ(link->write(0x0060, &on, 1), host::LinkResult::Ok);
  ASSERT_EQ(link->write(0xF123, kQueryDeviceType5, 8), host::LinkResult::Ok);
  ASSERT_EQ(link->write(0xF123, kQueryDeviceType5, 8), host::LinkResult::Ok);
  link->close();
  const std::string seen = bus_.stopGateway();
  // What the gateway received from the bus, from its own trace.
  EXPECT_EQ(CountLines(seen, "knx received", kQueryWrite), 2u) << seen;
  EXPECT_EQ(CountLines(seen, "knx received", "A_Memory_Write count 1 address 0x0060 data 9F"), 1u)
      << seen;
  // The three writes are one to 0x0060 and two to the window, and both identical window writes
  // count as frames.
  EXPECT_NE(seen.find("3 memory writes (1 of the programming-mode byte), 0 reads, 2 frames, "
                      "programming-mode byte 0x9F"),
            std::string::npos)
      << seen;
  // Then each gear's state, as etshost prints its in-process line.
  EXPECT_NE(seen.find("\ngear 5: type=6 level=240 groups=2 scenes=1:128\n"), std::string::npos)
      << seen;
  EXPECT_NE(seen.find("\nemergency 8: test=none mode=0x02 status=0x00\n"), std::string::npos)
      << seen;
}

TEST_F(Knxd, AnAddressWithNothingBehindItFailsToOpenWithinTheTransportTimeOut) {
  // Short times: the rule itself (3 s, three repetitions) is checked on the FakeClock.
  const knx::TransportTimes quick{200, 3, 400};
  auto link = linkTo(0x1114, quick);  // 1.1.20
  EXPECT_EQ(link->open(), host::LinkResult::Timeout);
  std::size_t probes = 0;
  for (const std::string& l : trace_)
    probes += l.find("knx sent local -> 1.1.20: T_Data_Connected seq 0 A_DeviceDescriptor_Read") !=
              std::string::npos;
  // The first probe and the three repetitions set in quick.
  EXPECT_EQ(probes, 4u);
  EXPECT_TRUE(Has(trace_, "knx sent local -> 1.1.20: T_Disconnect"));
  EXPECT_TRUE(Has(trace_, "knx no connection to 1.1.20: timeout"));

  // As the plugin sees it: the connection's open fails, so the tool shows "Connect error".
  DeviceConnection* connection = host::NewDeviceConnection(linkTo(0x1114, quick));
  EXPECT_EQ(connection->Open(), host::kLinkTimeout);
  connection->Release();
}

TEST_F(Knxd, NoDaemonAtTheUrlRefusesTheOpen) {
  // No socket has this name, so what fails is the missing daemon and not a silent device: Refused,
  // where the test above gets Timeout.
  auto link = linkTo(0x1101, {}, "local:" + bus_.dir() + "/nothing-here");
  EXPECT_EQ(link->open(), host::LinkResult::Refused);
  EXPECT_TRUE(Has(trace_, "knxd at local:" + bus_.dir() + "/nothing-here"));
  DeviceConnection* connection =
      host::NewDeviceConnection(linkTo(0x1101, {}, "local:" + bus_.dir() + "/nothing-here"));
  EXPECT_TRUE(FAILED(connection->Open()));
  connection->Release();
}

TEST_F(Knxd, KnxdStoppedMidRunFailsTheNextExchangeAndAReconnectFindsItAgain) {
  auto link = linkTo(0x1101);
  ASSERT_EQ(link->open(), host::LinkResult::Ok);
  ASSERT_EQ(link->write(0xF123, kQueryDeviceType5, 8), host::LinkResult::Ok);
  bus_.stopKnxd();
  // Each byte has its own value, so a failed read that touched the buffer would show at either
  // end.
  uint8_t window[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(link->write(0xF123, kQueryDeviceType5, 8), host::LinkResult::Refused);
  EXPECT_EQ(link->read(0xF123, window, 8), host::LinkResult::Refused);
  EXPECT_EQ(window[0], 1);
  EXPECT_EQ(window[7], 8);
  EXPECT_EQ(link->open(), host::LinkResult::Refused) << "no daemon to reconnect to";

  std::string error;
  // The gateway is stopped as well before start brings the line up again. The link object stays
  // the same, so the open below tests a reconnect and not a fresh link.
  bus_.stopGateway();
  ASSERT_TRUE(bus_.start(OSMER_SIM_LINES_DIR "/mixed-10.json", &error)) << error;
  ASSERT_EQ(link->open(), host::LinkResult::Ok);
  ASSERT_EQ(link->write(0xF123, kQueryDeviceType5, 8), host::LinkResult::Ok);
  ASSERT_EQ(link->read(0xF123, window, 8), host::LinkResult::Ok);
  // Byte 6 held 7 until this read, so a 6 has to come from the gateway.
  EXPECT_EQ(window[6], 6);
}

TEST(KnxdBusArgument, TakesOnlyAKnxdUrl) {
  const std::pair<const char*, const char*> cases[] = {
      {"knxd:local:/run/knx", "local:/run/knx"},
      {"knxd:ip:127.0.0.1", "ip:127.0.0.1"},
      {"knxd:ip:127.0.0.1:6720", "ip:127.0.0.1:6720"},
      {"knxd:", nullptr},
      {"knxd:local:", nullptr},
      {"knxd:/run/knx", nullptr},
      {"local:/run/knx", nullptr},
      {"usb:", nullptr}};
  for (const auto& [bus, url] : cases) {
    std::string got;
    // A null url marks an argument that must be refused, such as knxd: alone, a local: without a
    // path or another scheme.
    EXPECT_EQ(host::ParseBus(bus, &got), url != nullptr) << bus;
    // got is compared just for accepted cases, since comparing a string with a null pointer is
    // undefined.
    if (url) {
      EXPECT_EQ(got, url);
    }
  }
}

}  // namespace
