// The fault table of the host's KNX link over a real knxd started by the test: a faulty gateway
// (knx_hostile_peer standing in for the gateway at 1.1.1) and a foreign device flooding the bus.
// The live connection, as the plugin calls it (write the window, then read it back), never
// hands back an answer it did not read for this frame: it gives the gateway's real answer, or
// fails the exchange with the bytes left as they were, so the tool sees no answer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/pipe/PipeMessage.h"
#include "fakes/LocalKnxBus.h"
#include "host/HostObjects.h"
#include "host/KnxdGatewayLink.h"

namespace {

// QUERY DEVICE TYPE of a short address, as the tool fills the window.
struct Frame {
  uint8_t bytes[8];
};
Frame QueryDeviceType(int shortAddress) {
  return {{0, 255, 0xFF, 0xFE, 170, static_cast<uint8_t>(2 * shortAddress + 1), 153, 0}};
}

// One exchange as the plugin makes it: the write's and the read's results and the window after.
struct Exchange {
  HRESULT written = E_FAIL;
  HRESULT read = E_FAIL;
  uint8_t window[8] = {};
  bool answered() const { return window[5] == 0xFF; }  // D1: the device answered
};

class KnxdFault : public ::testing::Test {
 public:
  void TearDown() override {
    if (connection_) connection_->Release();
    flood_.stop();
    peer_.stop();
  }
  // knxd, the faulty gateway at 1.1.1, and the host's connection to it, open. Short times check
  // the faults quickly; under a flood the link keeps its real times, since on a small loaded
  // machine the flood itself can delay an acknowledgement past a short time-out.
  void start(const std::string& fault, bool realTimes = false) {
    std::string error;
    ASSERT_TRUE(bus_.startKnxd(&error)) << error;
    ASSERT_TRUE(peer_.start({HOSTILE_PEER, "gateway", "--bus", "knxd:" + bus_.url(), "--line",
                             (OSMER_SIM_LINES_DIR "/mixed-10.json"), "--fault", fault},
                            bus_.dir() + "/peer.log") &&
                peer_.waitForLine("\nready\n", 10000))
        << peer_.output();
    host::KnxdLinkOptions options;
    options.url = bus_.url();
    options.device = 0x1101;
    // Short: the rules themselves are checked on the FakeClock.
    if (!realTimes) options.times = {300, 3, 600};
    options.trace = [this](const std::string& line) { trace_.push_back(line); };
    link_ = host::NewKnxdGatewayLink(options);
    connection_ = host::NewDeviceConnection(link_);
    ASSERT_EQ(connection_->Open(), S_OK) << Trace();
  }
  // A device on the bus at another address (knxd's third client: 1.1.3), sending to the host
  // (its second: 1.1.2).
  void startFlood(const std::string& rate) {
    ASSERT_TRUE(flood_.start({HOSTILE_PEER, "flood", "--bus", "knxd:" + bus_.url(), "--to", "1.1.2",
                              "--rate", rate},
                             bus_.dir() + "/flood.log") &&
                flood_.waitForLine("ready\n", 10000))
        << flood_.output();
  }
  Exchange exchange(const Frame& frame) {
    Exchange e;
    std::memcpy(e.window, frame.bytes, 8);
    e.written = connection_->Write(2, 0xF123, 8, e.window, 0, 0);
    e.read = connection_->Read(2, 0xF123, 8, e.window);
    return e;
  }
  std::string Trace() const {
    std::string all;
    for (const std::string& l : trace_) all += l + "\n";
    return all;
  }

  fakes::LocalKnxBus bus_;
  fakes::ChildProgram peer_, flood_;
  std::shared_ptr<host::GatewayLink> link_;
  DeviceConnection* connection_ = nullptr;
  std::vector<std::string> trace_;
};

// The line holds gear at short addresses 0..9; 5 is of device type 6, 12 is nobody.
struct FaultCase {
  const char* name;
  const char* fault;  // of the gateway (knx_hostile_peer gateway --fault)
  const char* flood;  // the rate of a foreign device's flood; nullptr: none
  std::function<void(KnxdFault&, std::vector<Exchange>&)> check;
};

class KnxdFaultTable : public KnxdFault, public ::testing::WithParamInterface<FaultCase> {};

void ExpectRealAnswers(const std::vector<Exchange>& e) {
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].read, S_OK);
  EXPECT_TRUE(e[0].answered());
  EXPECT_EQ(e[0].window[6], 6) << "short address 5 is a gear of device type 6";
  EXPECT_EQ(e[1].read, S_OK);
  EXPECT_FALSE(e[1].answered()) << "nobody at short address 12";
}

TEST_P(KnxdFaultTable, NoAnswerIsHandedBackThatWasNotReadForThisFrame) {
  const FaultCase& c = GetParam();
  start(c.fault, c.flood != nullptr);
  if (c.flood) startFlood(c.flood);
  std::vector<Exchange> exchanges;
  c.check(*this, exchanges);
  RecordProperty("trace", Trace().substr(0, 2000));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KnxdFaultTable,
    ::testing::Values(
        FaultCase{"answer_before_the_question", "early-answer", nullptr,
                  [](KnxdFault& f, std::vector<Exchange>& e) {
                    // A "device answered" response sent while the write waits for its
                    // acknowledgement is no answer to the read that follows.
                    e.push_back(f.exchange(QueryDeviceType(5)));
                    e.push_back(f.exchange(QueryDeviceType(12)));
                    ExpectRealAnswers(e);
                  }},
        FaultCase{"previous_answer_repeated", "repeat-answer", nullptr,
                  [](KnxdFault& f, std::vector<Exchange>& e) {
                    e.push_back(f.exchange(QueryDeviceType(5)));
                    e.push_back(f.exchange(QueryDeviceType(12)));
                    ExpectRealAnswers(e);
                  }},
        FaultCase{"window_write_refused_twice", "drop-write:2", nullptr,
                  [](KnxdFault& f, std::vector<Exchange>& e) {
                    // The gateway closes the connection on the second frame's write
                    // and on its retry: the window still holds the first frame's
                    // answer ("found"), and the read must not hand it back for the
                    // second frame.
                    e.push_back(f.exchange(QueryDeviceType(5)));
                    e.push_back(f.exchange(QueryDeviceType(12)));
                    EXPECT_EQ(e[0].read, S_OK);
                    EXPECT_TRUE(e[0].answered());
                    EXPECT_EQ(e[1].written, host::kLinkRefused);
                    EXPECT_EQ(e[1].read, host::kLinkRefused);
                    EXPECT_EQ(std::memcmp(e[1].window, piping::kLinkFailedWindow.data(), 8), 0)
                        << "the window of a read that failed";
                    // The next frame opens the connection again and is answered.
                    const Exchange after = f.exchange(QueryDeviceType(5));
                    EXPECT_EQ(after.read, S_OK);
                    EXPECT_EQ(after.window[6], 6);
                  }},
        FaultCase{"answer_for_another_address", "wrong-address", nullptr,
                  [](KnxdFault& f, std::vector<Exchange>& e) {
                    e.push_back(f.exchange(QueryDeviceType(5)));
                    EXPECT_EQ(e[0].read, host::kLinkProtocolError);
                    EXPECT_EQ(std::memcmp(e[0].window, piping::kLinkFailedWindow.data(), 8), 0);
                  }},
        FaultCase{"foreign_flood_far_beyond_the_bus_rate", "none", "20000",
                  [](KnxdFault& f, std::vector<Exchange>& e) {
                    // Answers, disconnects and acknowledgements from 1.1.3 at 20,000 a
                    // second (a twisted-pair line carries about 50): none is taken, none
                    // is traced, every frame gets its own answer.
                    for (int i = 0; i < 10; ++i) {
                      e.clear();
                      e.push_back(f.exchange(QueryDeviceType(5)));
                      e.push_back(f.exchange(QueryDeviceType(12)));
                      ExpectRealAnswers(e);
                    }
                    const std::string trace = f.Trace();
                    EXPECT_EQ(trace.find("1.1.3"), std::string::npos) << trace.substr(0, 2000);
                    const std::string state = f.link_->describe();
                    EXPECT_EQ(state.find(", 0 of other senders dropped"), std::string::npos)
                        << state;
                    EXPECT_EQ(state.find("repeated, "), state.find("0 repeated, ") + 2) << state;
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
