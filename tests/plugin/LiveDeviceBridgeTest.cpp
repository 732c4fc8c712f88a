// The live device bridge against a fake host: the connection procedure behind the host window's
// registered message, a recording connection, and the FakeClock for the 100 ms wait.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "fakes/FakeComHost.h"
#include "fakes/RecordingPluginServices.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "platform/win/Win.h"
#include "plugin/ets/LiveDeviceBridge.h"
#include "plugin/pipe/PipeServer.h"

namespace {

using namespace platform::win;

// Record of one call to Procedure. The device pointer is kept for comparison and holds no
// reference, while the IID is copied by value so that it stays valid after the caller's own has
// gone.
struct ProcedureCall {
  IDevice* device;
  int32_t a, b, c;
  IID iid;
};

class BridgeTest : public ::testing::Test {
 protected:
  // Decides when Procedure fills its out pointer: before it returns, from a clock callback
  // storeDelayMs_ later, or not at all. Procedure answers S_OK in all three modes.
  enum class Store { AtOnce, Later, Never };

  // The result as the ConnectDevice answer carries it: 0 connected, 1 failed, 2 no object.
  uint8_t openConnection() { return static_cast<uint8_t>(bridge_.OpenConnection()); }

  // Builds a host window that hands out Procedure's address and a child window under it. The
  // bridge is given the child, yet the request has to arrive at the host window, so each
  // connecting test also covers the climb from one to the other.
  void SetUp() override {
    current_ = this;
    const UINT appProc = RegisterWindowMessage("ETS3:GETAPPPROC");
    // Messages other than the registered one are answered with 0 and not recorded, so requests_
    // holds connection requests alone. A null LPARAM is recorded as an empty string, because
    // std::string may not be built from a null pointer.
    host_ = CreateWindow(0, nullptr, [this, appProc](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m != appProc) return 0;
      requests_.push_back({w, l ? reinterpret_cast<const char*>(l) : ""});
      return answerWindowMessage_ ? reinterpret_cast<LRESULT>(&Procedure) : 0;
    });
    dialog_ = CreateWindow(WS_CHILD, host_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(host_);
    current_ = nullptr;
  }

  // Stands in for the host's connection function. It is handed out as a bare address and has no
  // object of its own, so it finds the running test through current_, which SetUp must have set
  // before the bridge connects.
  static HRESULT Procedure(IDevice* device, int32_t a, int32_t b, int32_t c, const IID* iid,
                           void** out) {
    BridgeTest& t = *current_;
    t.procedureCalls_.push_back({device, a, b, c, *iid});
    // The count is copied here because the reference held during the call is released again before
    // openConnection returns; afterwards it could no longer be seen.
    t.parameterRefsAtProcedure_ = t.device_.parameters_.refs;
    DeviceConnection* connection = &t.connection_;
    switch (t.store_) {
      case Store::AtOnce:
        // The pointer handed out carries a reference of its own, as COM expects of an out
        // parameter.
        connection->AddRef();
        *out = connection;
        break;
      case Store::Later:
        // Writes through out after Procedure has returned, so the slot it points to must live on
        // in the bridge and not on the stack of the connect call. The clock may therefore be
        // advanced only while bridge_ exists.
        t.clock_.scheduleAfter(t.storeDelayMs_, [out, connection] {
          connection->AddRef();
          *out = connection;
        });
        break;
      case Store::Never:
        break;
    }
    // Success is reported even when nothing was stored. The bridge has to judge by the stored
    // object and not by this result, which is what the answer 2 stands for.
    return S_OK;
  }

  // Asked anew by the bridge through its callback, so a test can take the device away between two
  // calls by clearing giveDevice_.
  IUnknown* deviceOrNull() { return giveDevice_ ? static_cast<IDevice*>(&device_) : nullptr; }

  static inline BridgeTest* current_ = nullptr;
  platform::FakeClock clock_;
  fakes::FakeDevice device_;
  fakes::FakeConnection connection_;
  HWND host_ = nullptr;
  HWND dialog_ = nullptr;
  bool giveDevice_ = true;
  bool answerWindowMessage_ = true;
  Store store_ = Store::AtOnce;
  int64_t storeDelayMs_ = 0;
  std::vector<ProcedureCall> procedureCalls_;
  ULONG parameterRefsAtProcedure_ = 0;
  std::vector<std::pair<WPARAM, std::string>> requests_;
  // Declared last because it uses clock_ and, through the two callbacks, the members above.
  // Members are destroyed in reverse order, so the bridge goes first, while the fake device and
  // connection can still take its Release calls.
  plugin::LiveDeviceBridge bridge_{clock_, [this] { return deviceOrNull(); },
                                   [this] { return dialog_; }};
};

// Follows one connect from end to end: the window message, the arguments of the procedure, the
// wait, the reference on the parameter collection and finally the calls on the connection.
TEST_F(BridgeTest, FirstConnectAsksTheHostProcedureAndOpens) {
  EXPECT_EQ(openConnection(), 0);
  EXPECT_TRUE(bridge_.DeviceConnected());

  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].first, 0u);
  EXPECT_EQ(requests_[0].second, "GetLifeDeviceConnection");
  ASSERT_EQ(procedureCalls_.size(), 1u);
  EXPECT_EQ(procedureCalls_[0].device, static_cast<IDevice*>(&device_));
  EXPECT_EQ(procedureCalls_[0].a, 0);
  EXPECT_EQ(procedureCalls_[0].b, 0);
  EXPECT_EQ(procedureCalls_[0].c, -1);
  EXPECT_TRUE(procedureCalls_[0].iid == IID_DeviceConnection);
  EXPECT_EQ(clock_.nowMs(), 100);  // the wait is made even when the object is there at once
  EXPECT_EQ(device_.parameterFetches, 1);
  EXPECT_EQ(device_.parameters_.countCalls, 0);  // fetched, not read
  EXPECT_EQ(parameterRefsAtProcedure_, 2u);      // held while the connection is asked for
  EXPECT_EQ(device_.parameters_.refs, 1u);       // and released at the end
  // Exactly two calls, in this order: the stored object is queried first and then opened.
  ASSERT_EQ(connection_.calls.size(), 2u);
  EXPECT_EQ(connection_.calls[0].op, "query");
  EXPECT_EQ(connection_.calls[1].op, "open");
}

// Closing ends the connection but keeps the object. The second connect therefore goes straight to
// open, with no request to the host, no wait and no further query.
TEST_F(BridgeTest, SecondConnectReusesTheConnectionWithoutTheProcedure) {
  ASSERT_EQ(openConnection(), 0);
  bridge_.CloseConnection();
  EXPECT_FALSE(bridge_.DeviceConnected());
  const int64_t before = clock_.nowMs();

  EXPECT_EQ(openConnection(), 0);
  EXPECT_TRUE(bridge_.DeviceConnected());
  EXPECT_EQ(procedureCalls_.size(), 1u);
  EXPECT_EQ(clock_.nowMs(), before);  // no second wait
  EXPECT_EQ(connection_.count("open"), 2);
  EXPECT_EQ(connection_.count("close"), 1);
  EXPECT_EQ(connection_.count("query"), 1);
}

// One delay of the host's store, counted from the procedure call, with the result the first
// connect must give for it.
struct LateCase {
  int64_t delayMs;
  uint8_t firstResult;
};

class BridgeLateStoreTest : public BridgeTest, public ::testing::WithParamInterface<LateCase> {};

// The wait ends at 100 ms. A store due at 100 runs within it and the connect gives 0; one due at
// 101 comes too late and gives 2. The slot is filled afterwards all the same, so the next connect
// succeeds without calling the procedure again.
TEST_P(BridgeLateStoreTest, ObjectStoredAfterTheWaitGivesTwoThenTheNextConnectFindsIt) {
  store_ = Store::Later;
  storeDelayMs_ = GetParam().delayMs;
  EXPECT_EQ(openConnection(), GetParam().firstResult);
  EXPECT_EQ(bridge_.DeviceConnected(), GetParam().firstResult == 0);
  if (GetParam().firstResult == 2) {
    EXPECT_EQ(connection_.calls.size(), 0u);  // neither query nor open without the object
    clock_.advance(1);                        // the host stores it now
    EXPECT_EQ(openConnection(), 0);
    EXPECT_EQ(procedureCalls_.size(), 1u);
    EXPECT_TRUE(bridge_.DeviceConnected());
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, BridgeLateStoreTest,
                         ::testing::Values(LateCase{100, 0}, LateCase{101, 2}));

// With the slot still empty, the second connect has nothing to reuse and calls the procedure
// again. That is the difference from the late store, where one call is enough.
TEST_F(BridgeTest, ProcedureThatNeverStoresGivesTwoEachTimeAndAsksAgain) {
  store_ = Store::Never;
  EXPECT_EQ(openConnection(), 2);
  EXPECT_EQ(openConnection(), 2);
  EXPECT_EQ(procedureCalls_.size(), 2u);
  EXPECT_FALSE(bridge_.HasConnectionObject());
}

// Both ways of closing must cope with a missing connection object, and neither may fetch one just
// to close it.
TEST_F(BridgeTest, DisconnectBeforeAnyConnectDoesNothing) {
  bridge_.CloseConnection();
  bridge_.CloseIfConnected();
  EXPECT_FALSE(bridge_.DeviceConnected());
  EXPECT_TRUE(connection_.calls.empty());
  EXPECT_TRUE(procedureCalls_.empty());
}

// The first call closes and clears the connected state; the second finds it cleared and sends no
// further close.
TEST_F(BridgeTest, DialogCloseClosesOnlyWhileConnected) {
  ASSERT_EQ(openConnection(), 0);
  bridge_.CloseIfConnected();
  bridge_.CloseIfConnected();
  EXPECT_EQ(connection_.count("close"), 1);
  EXPECT_FALSE(bridge_.DeviceConnected());
}

// One way for a connect to fail. The procedureCalls field tells how far it got: 0 when it stopped
// before the procedure, 1 when the procedure ran and a later step failed.
struct FailureCase {
  const char* name;
  bool giveDevice;
  bool answerWindowMessage;
  HRESULT openResult;
  uint8_t result;
  std::size_t procedureCalls;
};

class BridgeFailureTest : public BridgeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BridgeFailureTest, ConnectFails) {
  const FailureCase& c = GetParam();
  giveDevice_ = c.giveDevice;
  answerWindowMessage_ = c.answerWindowMessage;
  connection_.openResult = c.openResult;
  EXPECT_EQ(openConnection(), c.result) << c.name;
  EXPECT_FALSE(bridge_.DeviceConnected());
  EXPECT_EQ(procedureCalls_.size(), c.procedureCalls);
  EXPECT_EQ(device_.parameters_.refs, 1u);  // the collection is given back on every path
}

// The first two cases end before the procedure is reached. In the third the object is delivered,
// but its open returns E_FAIL; that gives 1 and not 2, since 2 is kept for a missing object.
INSTANTIATE_TEST_SUITE_P(Cases, BridgeFailureTest,
                         ::testing::Values(FailureCase{"no device", false, true, S_OK, 1, 0},
                                           FailureCase{"window answers 0", true, false, S_OK, 1, 0},
                                           FailureCase{"open fails", true, true, E_FAIL, 1, 1}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, so "window answers 0" becomes "window_answers_0".
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

TEST_F(BridgeTest, DeviceWithoutIDeviceGivesOneAndRelaysNothing) {
  device_.hasDevice = false;
  EXPECT_EQ(openConnection(), 1);
  std::array<uint8_t, 8> frame{1, 2, 3, 4, 5, 6, 7, 8};
  bridge_.RelayFrame(frame.data());
  EXPECT_FALSE(bridge_.WriteProgLed(0x9F));
  EXPECT_TRUE(connection_.calls.empty());
  EXPECT_EQ(frame, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// The frame is written first and the answer is then read from the same address into the same
// buffer. The bytes 0xA0 to 0xA7 come from the fake's read and occur nowhere in the request, so
// finding them proves that the buffer was overwritten.
TEST_F(BridgeTest, RelayWritesTheWindowAndReadsItBackInPlace) {
  ASSERT_EQ(openConnection(), 0);
  // Drops the query and open of the connect, so that the indexes below count from the relay's own
  // calls.
  connection_.calls.clear();
  std::array<uint8_t, 8> frame{0, 255, 0xFF, 0xFE, 170, 11, 153, 0};
  bridge_.RelayFrame(frame.data());
  ASSERT_EQ(connection_.calls.size(), 2u);
  EXPECT_EQ(connection_.calls[0].op, "write");
  EXPECT_EQ(connection_.calls[0].kind, 2);
  EXPECT_EQ(connection_.calls[0].address, 0xF123u);
  EXPECT_EQ(connection_.calls[0].bytes,
            (std::vector<uint8_t>{0, 255, 0xFF, 0xFE, 170, 11, 153, 0}));
  EXPECT_EQ(connection_.calls[1].op, "read");
  EXPECT_EQ(connection_.calls[1].address, 0xF123u);
  EXPECT_EQ(frame, (std::array<uint8_t, 8>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
}

TEST_F(BridgeTest, ProgLedWritesExactlyOneByteAtTheProgrammingModeByte) {
  ASSERT_EQ(openConnection(), 0);
  connection_.calls.clear();
  EXPECT_TRUE(bridge_.WriteProgLed(0x9F));
  ASSERT_EQ(connection_.calls.size(), 1u);
  EXPECT_EQ(connection_.calls[0].op, "write");
  EXPECT_EQ(connection_.calls[0].kind, 2);
  EXPECT_EQ(connection_.calls[0].address, 0x0060u);
  EXPECT_EQ(connection_.calls[0].bytes, std::vector<uint8_t>{0x9F});
}

TEST_F(BridgeTest, ProgLedTellsAWriteTheHostCouldNotDeliver) {
  ASSERT_EQ(openConnection(), 0);
  connection_.writeResult = static_cast<HRESULT>(0x800705B4u);  // the link's time-out
  EXPECT_FALSE(bridge_.WriteProgLed(0x1E));
  connection_.writeResult = S_FALSE;  // success codes other than S_OK are success
  EXPECT_TRUE(bridge_.WriteProgLed(0x1E));
}

TEST_F(BridgeTest, FrameAndLedWithoutConnectionObjectAreSkipped) {
  std::array<uint8_t, 8> frame{};
  bridge_.RelayFrame(frame.data());
  EXPECT_FALSE(bridge_.WriteProgLed(0x1E));
  EXPECT_TRUE(connection_.calls.empty());
}

// Each relay asks for the device again and must release the pointer it held before. If the
// references were kept, five relays would push the count well above 2.
TEST_F(BridgeTest, DeviceIsTakenAfreshWithoutPilingUpReferences) {
  ASSERT_EQ(openConnection(), 0);
  std::array<uint8_t, 8> frame{};
  for (int i = 0; i < 5; ++i) bridge_.RelayFrame(frame.data());
  EXPECT_EQ(device_.refs, 2u);  // the test's own and the bridge's current one
  giveDevice_ = false;
  bridge_.RelayFrame(frame.data());
  EXPECT_EQ(device_.refs, 1u);  // the earlier pointer is released when none is there any more
}

// The walk from grandChild goes to child, then popup, then over the owner link to top. A window
// with neither parent nor owner is its own answer, and null gives null. Destroying top takes the
// whole chain with it, so no other clean-up is needed.
TEST(TopLevelWindow, WalksParentsOfChildrenAndOwnersOfTheRest) {
  HWND top = CreateWindow(0, nullptr, nullptr);
  HWND popup = CreateWindow(WS_POPUP, top, nullptr);  // owned by top
  HWND child = CreateWindow(WS_CHILD, popup, nullptr);
  HWND grandChild = CreateWindow(WS_CHILD, child, nullptr);
  EXPECT_EQ(plugin::LiveDeviceBridge::TopLevelWindow(grandChild), top);
  EXPECT_EQ(plugin::LiveDeviceBridge::TopLevelWindow(top), top);
  EXPECT_EQ(plugin::LiveDeviceBridge::TopLevelWindow(nullptr), nullptr);
  DestroyWindow(top);
  EXPECT_FALSE(IsWindow(grandChild));
}

// Through the pipe server: the DaliFrame answer after a failed gateway read.
class BridgeThroughPipeTest : public BridgeTest {
 protected:
  // Pads the request with zeros to the 30 bytes of a message, lets the server handle it in one
  // Poll on this thread and returns the last message the server wrote, or an empty vector if there
  // is none.
  std::vector<uint8_t> exchange(std::vector<uint8_t> request) {
    request.resize(30);
    pair_.client().write(request.data(), request.size());
    server_.Poll();
    return pair_.serverWrites().empty() ? std::vector<uint8_t>() : pair_.serverWrites().back();
  }
  platform::InMemoryChannelPair pair_;
  std::unique_ptr<plugin::BlockStore> blocks_ = std::make_unique<plugin::BlockStore>();
  // The storage and the dialog are not what these tests look at.
  fakes::RecordingPluginServices others_;
  // Comes after everything it refers to, so it is destroyed first. The bridge is the real one from
  // the base class, while others_ fills both remaining service roles.
  plugin::PipeServer server_{pair_.server(), clock_, *blocks_, {bridge_, others_, others_}};
};

// The fake read overwrites two bytes with 0xEE and then fails. The answer still goes out: its
// bytes 6 and 7 are 0xEE, and bytes 8 to 12 still hold 0xFF, 0xFE, 170, 11 and 153 from the
// request.
TEST_F(BridgeThroughPipeTest, FailedGatewayReadAnswersWhatTheHostLeft) {
  auto connect = exchange({2});
  ASSERT_EQ(connect.size(), 30u);
  ASSERT_EQ(connect[4], 0);
  connection_.failRead = true;
  connection_.leftOnFailure = 2;
  auto answer = exchange({0, 0, 7, 0, 0, 0, 0, 5, 0xFF, 0xFE, 170, 11, 153, 0});
  ASSERT_EQ(answer.size(), 13u);
  EXPECT_EQ(answer[0], 0);
  EXPECT_EQ(std::vector<uint8_t>(answer.begin() + 6, answer.end()),
            (std::vector<uint8_t>{0xEE, 0xEE, 0xFF, 0xFE, 170, 11, 153}));
}

// First byte 2 connects, 3 disconnects and 8 finishes. The second connect reuses the kept object,
// so the procedure count stays at 1; the finish reaches the dialog service as end result 1.
TEST_F(BridgeThroughPipeTest, ConnectDisconnectAndFinishReachTheBridgeAndTheDialog) {
  EXPECT_EQ(exchange({2})[4], 0);
  exchange({3});
  EXPECT_FALSE(bridge_.DeviceConnected());
  EXPECT_EQ(exchange({2})[4], 0);
  EXPECT_EQ(procedureCalls_.size(), 1u);
  exchange({8});
  EXPECT_EQ(others_.endResult, 1);
}

}  // namespace
