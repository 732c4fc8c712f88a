#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/pipe/PipeMessage.h"
#include "fakes/RecordingPluginServices.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "plugin/pipe/PipeServer.h"

namespace {

using piping::PipeMessageType;
using Bytes = std::vector<uint8_t>;
using Op = fakes::RecordingPluginServices::Op;

constexpr uint8_t T(PipeMessageType t) {
  return static_cast<uint8_t>(t);
}
// The fake clock moves only when something waits on it, so a time still equal to this start proves
// that the code under test did not wait.
constexpr int64_t kStart = 1000;

// The in-memory server end, with every connect counted and every write stamped with the clock.
class StampingChannel final : public platform::ServerChannel {
 public:
  // Both references are only borrowed, so the wrapped channel and the clock must outlive this
  // object.
  StampingChannel(platform::ServerChannel& inner, platform::Clock& clock)
      : inner_(inner), clock_(clock) {}
  bool tryConnect() override {
    // Counted before the call is passed on, so failed attempts count too.
    ++connectCalls;
    return inner_.tryConnect();
  }
  ssize_t tryRead(uint8_t* buf, std::size_t cap) override { return inner_.tryRead(buf, cap); }
  bool write(const uint8_t* buf, std::size_t size) override {
    // Stamped before the write is passed on, so an attempt that fails is recorded as well. The
    // read error test counts such attempts.
    writeTimes.push_back(clock_.nowMs());
    return inner_.write(buf, size);
  }
  bool clientGone() const override { return inner_.clientGone(); }

  int connectCalls = 0;
  std::vector<int64_t> writeTimes;

 private:
  platform::ServerChannel& inner_;
  platform::Clock& clock_;
};

// A request of `size` bytes: byte 0 is the type, every other byte a pattern that tells bytes apart
// (and differs between seeds), so that echoed and leftover bytes can be recognised.
Bytes Request(uint8_t type, std::size_t size = piping::kShortSize, uint8_t seed = 0) {
  Bytes m(size);
  for (std::size_t i = 0; i < size; ++i)
    m[i] = static_cast<uint8_t>(i * 37 + 11 + std::size_t{seed} * 101);
  if (size > 0) m[0] = type;
  return m;
}

// The range is half open, so 6 to 2054 gives 2048 bytes. Neither overload checks its limits, so a
// test must assert the size of an answer before slicing it.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(to));
}
Bytes Slice(const uint8_t* p, std::size_t from, std::size_t to) {
  return Bytes(p + from, p + to);
}

class PipeServerTest : public ::testing::Test {
 protected:
  // With the clock attached, the recorder stamps each operation with its time, which shows whether
  // an action ran before or after a wait.
  PipeServerTest() { services.clock = &clock; }

  // Writes one message as the tool does and runs one poll.
  void Send(const Bytes& msg) {
    // A failed assertion leaves only this helper, before the poll. The calling test goes on.
    ASSERT_TRUE(pair.client().write(msg.data(), msg.size()));
    server.Poll();
  }
  void IdlePoll(int n = 1) {
    for (int i = 0; i < n; ++i) server.Poll();
  }
  const std::vector<Bytes>& Answers() const { return pair.serverWrites(); }
  // The answer to the last message, which must be the only thing written since the last Reset.
  Bytes OnlyAnswer() const {
    // GoogleTest's fatal assertions cannot be used in a function that returns a value. The count
    // is therefore a soft check, and an empty result covers the case where nothing was written.
    EXPECT_EQ(Answers().size(), 1u);
    return Answers().empty() ? Bytes{} : Answers().back();
  }
  // Clears only what was recorded. The server's buffers, the block store and the count of connect
  // calls stay, and tests set the answers of `services` after this call.
  void Reset() {
    pair.clearLogs();
    services.clear();
    channel.writeTimes.clear();
  }

  platform::FakeClock clock{kStart};
  platform::InMemoryChannelPair pair;
  // Members are built in the order of their declaration. The channel needs the pair and the clock,
  // and the server needs all that stand before it, so this order must be kept.
  StampingChannel channel{pair.server(), clock};
  // Kept on the heap because of its size: 16 slots of 65000 bytes come to more than a million
  // bytes.
  std::unique_ptr<plugin::BlockStore> store = std::make_unique<plugin::BlockStore>();
  fakes::RecordingPluginServices services;
  plugin::PipeServer server{channel, clock, *store, services};
};

// --- DaliFrame and ConnectDevice ---

TEST_F(PipeServerTest, DaliFrameRelaysBytes6To13AndAnswersThe13FirstBytes) {
  // The frame as the tool sends it for QUERY DEVICE TYPE to short address 5.
  Bytes req(piping::kShortSize, 0);
  // Stored low byte first, so byte 2 becomes 7 and byte 3 becomes 0. Both return unchanged in the
  // answer.
  piping::PutLe16(req.data(), 2, 7);
  req[1] = 0x21;
  req[4] = 0x44;
  req[5] = 0x55;
  req[7] = 255;
  req[8] = 0xFF;
  req[9] = 0xFE;
  req[10] = 170;
  req[11] = 2 * 5 + 1;
  // The address byte for a query is twice the short address plus one, here 11.
  req[12] = 153;
  req[13] = 0x5A;
  // The first seven of these bytes land in bytes 6 to 12 of the answer, which makes 13 bytes in
  // all.
  services.gatewayAnswer = {0x00, 0xFF, 0xFF, 0xFE, 170, 0xFF, 0x42, 0x77};

  Send(req);

  EXPECT_EQ(services.lastFrameSent,
            (std::array<uint8_t, 8>{0, 255, 0xFF, 0xFE, 170, 11, 153, 0x5A}));
  // Byte 0 stays 0, bytes 1..5 echo, the gateway's eighth byte (0x77) is not sent.
  EXPECT_EQ(OnlyAnswer(),
            (Bytes{0, 0x21, 7, 0, 0x44, 0x55, 0x00, 0xFF, 0xFF, 0xFE, 170, 0xFF, 0x42}));
  EXPECT_EQ(clock.nowMs(), kStart);
}

// After a relayed frame the server waits for the tool's next request (its retry pause included)
// until the first KeepAlive would go out; any other message ends the wait.
TEST_F(PipeServerTest, AfterARelayItAwaitsTheNextFrameForASecondOfSilence) {
  EXPECT_FALSE(server.AwaitsNextFrame());
  Send(Request(T(PipeMessageType::DaliFrame)));
  EXPECT_TRUE(server.AwaitsNextFrame());
  // The wait holds through 100 empty polls and ends on the 101st, one poll before the KeepAlive on
  // the 102nd.
  IdlePoll(100);
  EXPECT_TRUE(server.AwaitsNextFrame());
  IdlePoll(1);
  EXPECT_FALSE(server.AwaitsNextFrame());

  Send(Request(T(PipeMessageType::DaliFrame)));
  IdlePoll(5);  // a retry pause
  EXPECT_TRUE(server.AwaitsNextFrame());
  Send(Request(T(PipeMessageType::ParameterWrite)));
  EXPECT_FALSE(server.AwaitsNextFrame());
}

TEST_F(PipeServerTest, ConnectDeviceEchoesTheRequestWithByte0OneAndByte4TheResult) {
  for (uint8_t result : {0, 1, 2}) {
    SCOPED_TRACE(static_cast<int>(result));
    Reset();
    services.connectResult = result;
    // The result doubles as the seed, so each round sends different bytes and an echo left over
    // from the round before would not match.
    const Bytes req = Request(T(PipeMessageType::ConnectDevice), piping::kShortSize, result);
    Send(req);
    Bytes expected = req;
    expected[0] = 1;
    expected[4] = result;
    EXPECT_EQ(OnlyAnswer(), expected);
    EXPECT_EQ(services.count(Op::OpenConnection), 1u);
  }
}

// The KNX LED is answered like the connect: the request with byte 0 = 1 and byte 4 telling
// whether the host's connection took the write, at once (no wait).
TEST_F(PipeServerTest, ProgLedIsAnsweredWithWhetherTheWriteWasTaken) {
  struct Case {
    const char* name;
    uint8_t value;
    bool written;
    uint8_t result;
  };
  const Case cases[] = {
      {"On, written", 0x9F, true, 0},
      {"Off, written", 0x1E, true, 0},
      {"On, not delivered", 0x9F, false, 1},
      {"Off, not delivered", 0x1E, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    services.progLedWritten = c.written;
    Bytes req = Request(T(PipeMessageType::ProgLed));
    req[4] = 0xFF;  // the tool's preset where the result comes
    req[6] = c.value;
    req[20] = 0x5A;
    const int64_t before = clock.nowMs();
    Send(req);
    ASSERT_EQ(services.count(Op::WriteProgLed), 1u);
    EXPECT_EQ(services.call(0).a, c.value);
    Bytes expected = req;
    expected[0] = 1;
    expected[4] = c.result;
    EXPECT_EQ(OnlyAnswer(), expected);
    EXPECT_EQ(clock.nowMs(), before);
  }
}

// --- messages without an answer ---

TEST_F(PipeServerTest, MessagesWithoutAnswerCallTheirOperationWithTheFieldsAtTheirOffsets) {
  struct Case {
    const char* name;
    uint8_t type;
    std::vector<std::pair<std::size_t, uint8_t>> bytes;
    Op op;
    int64_t a, b;
  };
  const Case cases[] = {
      {"DisconnectDevice", 3, {}, Op::CloseConnection, 0, 0},
      {"ParameterClear", 4, {{4, 17}}, Op::SetParameterZero, 17, 0},
      {"ParameterClear passes index 0 on", 4, {{4, 0}}, Op::SetParameterZero, 0, 0},
      {"ParameterSet", 5, {{4, 200}}, Op::SetParameterOne, 200, 0},
      {"BlobTestWrite", 6, {}, Op::WriteTestBlob, 0, 0},
      {"BlobTestRead", 7, {}, Op::ReadTestBlob, 0, 0},
      {"ParameterWrite 258 into 5",
       10,
       {{6, 5}, {7, 0}, {8, 1}, {9, 2}},
       Op::WriteParameterValue,
       5,
       258},
      {"ParameterWrite is unsigned",
       10,
       {{6, 0x34}, {7, 0x12}, {8, 0xFF}, {9, 0xFF}},
       Op::WriteParameterValue,
       0x1234,
       65535},
      {"ObjectFlagWrite", 27, {{4, 9}, {5, 0xB7}}, Op::WriteObjectFlags, 9, 0xB7},
      {"ProjectNow", 35, {}, Op::Projection, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Bytes req = Request(c.type);
    for (auto [offset, value] : c.bytes) req[offset] = value;
    const int64_t before = clock.nowMs();
    Send(req);
    ASSERT_EQ(services.total(), 1u);
    EXPECT_STREQ(services.Name(services.call(0).op), services.Name(c.op));
    EXPECT_EQ(services.call(0).a, c.a);
    EXPECT_EQ(services.call(0).b, c.b);
    EXPECT_TRUE(Answers().empty());
    EXPECT_EQ(clock.nowMs(), before);
    EXPECT_EQ(server.IdlePolls(), 0u);
  }
}

TEST_F(PipeServerTest, ObjectFlagsWriteHandsOverBytes6To2053) {
  const Bytes req = Request(T(PipeMessageType::ObjectFlagsWrite), piping::kBulkSize);
  Send(req);
  ASSERT_EQ(services.count(Op::WriteAllObjectFlags), 1u);
  // The recorder keeps the size handed over in `b`. It must match the 2048 bytes between offsets 6
  // and 2054.
  EXPECT_EQ(services.call(0).b, 2048);
  EXPECT_EQ(Bytes(services.flagsWritten.begin(), services.flagsWritten.end()), Slice(req, 6, 2054));
  EXPECT_TRUE(Answers().empty());
}

TEST_F(PipeServerTest, TypesWithoutRowAndAbove36AreDroppedButResetTheIdleCount) {
  for (int t : {1, 11, 16, 17, 19, 21, 22, 23, 28, 29, 30, 31, 32, 37, 100, 200, 255}) {
    SCOPED_TRACE(t);
    Reset();
    // Five empty polls first, since a reset can only be seen on a count that is above 0.
    IdlePoll(5);
    ASSERT_EQ(server.IdlePolls(), 5u);
    Send(Request(static_cast<uint8_t>(t)));
    EXPECT_EQ(server.IdlePolls(), 0u);
    EXPECT_EQ(services.total(), 0u);
    EXPECT_TRUE(Answers().empty());
  }
}

// --- parameter values ---

TEST_F(PipeServerTest, ParameterReadPutsTheValueByWidthOrLeavesBytes8And9AsSent) {
  struct Case {
    const char* name;
    uint8_t width;
    bool readable;
    int32_t value;
    int byte8, byte9;  // -1: as sent
  };
  // For 0x1234, width 1 puts the low byte 0x34 into byte 8. Width 2 puts 0x12 and 0x34 into bytes
  // 8 and 9, high byte first. Other widths and unreadable parameters leave both bytes as the
  // request had them.
  const Case cases[] = {
      {"width 1", 1, true, 0x1234, 0x34, -1},
      {"width 2", 2, true, 0x1234, 0x12, 0x34},
      {"width 2 takes bits 0..15", 2, true, 0x7FABCDEF, 0xCD, 0xEF},
      {"width 1 of -1", 1, true, -1, 0xFF, -1},
      {"width 0", 0, true, 0x1234, -1, -1},
      {"width 3", 3, true, 0x1234, -1, -1},
      {"unreadable", 2, false, 0x1234, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    services.parameterReadable = c.readable;
    services.parameterValue = c.value;
    Bytes req = Request(T(PipeMessageType::ParameterRead));
    req[2] = c.width;
    piping::PutLe16(req.data(), 6, 258);
    Send(req);
    Bytes expected = req;
    expected[0] = 1;
    if (c.byte8 >= 0) expected[8] = static_cast<uint8_t>(c.byte8);
    if (c.byte9 >= 0) expected[9] = static_cast<uint8_t>(c.byte9);
    EXPECT_EQ(OnlyAnswer(), expected);
    // The read is tried in each case, even where the width lets nothing into the answer.
    ASSERT_EQ(services.count(Op::ReadParameterValue), 1u);
    EXPECT_EQ(services.call(0).a, 258);
  }
}

// --- texts ---

TEST_F(PipeServerTest, TextReadsAnswerAtMost22BytesFromByte8WithoutTerminator) {
  const std::string k30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  struct Case {
    const char* name;
    uint8_t type;
    bool reachable;
    std::string text;
  };
  const Case cases[] = {
      {"parameter, 30 characters", 12, true, k30},
      {"parameter, 22 characters", 12, true, k30.substr(0, 22)},
      {"parameter, 21 characters", 12, true, k30.substr(0, 21)},
      {"parameter fallback", 12, true, "fauil"},
      {"parameter without text", 12, true, "EMPTY"},
      {"object, 30 characters", 14, true, k30},
      {"object without text", 14, true, "EMPTY"},
      {"object out of reach", 14, false, "unused"},
  };
  uint8_t seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    services.parameterText = c.text;
    services.objectText = c.text;
    services.objectReachable = c.reachable;
    // A new seed for each case makes the bytes behind a short text recognisable as this request's
    // own and not those of an earlier one.
    Bytes req = Request(c.type, piping::kShortSize, ++seed);
    piping::PutLe16(req.data(), 6, 0x0203);
    Send(req);

    Bytes expected = req;  // byte 0 stays the request's type
    // When the object cannot be reached, the answer is the plain request, even though the
    // operation was called.
    if (c.reachable) {
      // The terminator is sent only if it fits in the 22 bytes. With 21 characters it takes the
      // last byte, with 22 or more there is none, and "EMPTY" fills six bytes and leaves the rest
      // as sent.
      const std::size_t n = std::min<std::size_t>(c.text.size() + 1, 22);
      std::copy_n(reinterpret_cast<const uint8_t*>(c.text.c_str()), n, expected.begin() + 8);
    }
    EXPECT_EQ(OnlyAnswer(), expected);
    ASSERT_EQ(services.total(), 1u);
    EXPECT_EQ(services.call(0).a, 0x0203);
    // Room for 22 characters needs a size of at least 23, because the operation ends its text with
    // a terminator.
    EXPECT_GE(services.call(0).b, 23) << "the op must be able to give 22 characters";
  }
}

TEST_F(PipeServerTest, TextWritesPassATextBoundedByTheMessageAndTheBuffer) {
  for (uint8_t type :
       {T(PipeMessageType::ParameterTextWrite), T(PipeMessageType::ObjectTextWrite)}) {
    SCOPED_TRACE(static_cast<int>(type));
    const Op op = type == 13 ? Op::WriteParameterText : Op::WriteObjectText;
    // Sends one text message, checks that only the expected operation ran with index 0x0105, and
    // returns the length limit that the server passed on.
    auto sendText = [&](Bytes msg) {
      Reset();
      // A message that ends before byte 8 takes the index's high byte from an earlier one.
      if (msg.size() >= 8) {
        piping::PutLe16(msg.data(), 6, 0x0105);
      } else if (msg.size() == 7) {
        // Only the low byte of the index is in a message of 7 bytes. The high byte 0x01 is still
        // in the receive buffer from the message before, so the index comes out as 0x0105 again.
        msg[6] = 0x05;
      }
      Send(msg);
      EXPECT_TRUE(Answers().empty());
      EXPECT_EQ(services.total(), 1u);
      EXPECT_STREQ(services.Name(services.call(0).op), services.Name(op));
      EXPECT_EQ(services.call(0).a, 0x0105);
      return services.call(0).b;  // the bound handed over
    };

    // Short form, terminated text.
    Bytes msg = Request(type);
    std::copy_n("Hello", 6, msg.begin() + 8);
    // The limit is the room behind byte 8, 30 - 8 = 22, and does not depend on where the text
    // ends. Stopping at the terminator is left to the operation.
    EXPECT_EQ(sendText(msg), 22);
    EXPECT_EQ(services.text(), "Hello");

    // Bulk form: a long text.
    msg = Request(type, piping::kBulkSize);
    std::fill(msg.begin() + 8, msg.begin() + 1008, 'x');
    msg[1008] = 0;
    // In the bulk form the room is 65006 - 8 = 64998 bytes.
    EXPECT_EQ(sendText(msg), 64998);
    EXPECT_EQ(services.text(), std::string(1000, 'x'));

    // Bulk form without any terminator: the text ends with the buffer.
    std::fill(msg.begin() + 8, msg.end(), 'y');
    EXPECT_EQ(sendText(msg), 64998);
    EXPECT_EQ(services.text(), std::string(64998, 'y'));

    // Short form without terminator after that bulk one: the text ends with the message, not with
    // what the earlier message left in the buffer.
    msg = Request(type);
    std::fill(msg.begin() + 8, msg.end(), 'z');
    EXPECT_EQ(sendText(msg), 22);
    EXPECT_EQ(services.text(), std::string(22, 'z'));

    // A message that ends before byte 8 carries no text.
    msg = Request(type, 7);
    // The message ends before the text would start, so the limit must come out as 0 and must not
    // wrap below it.
    EXPECT_EQ(sendText(msg), 0);
    EXPECT_EQ(services.text(), "");
  }
}

// --- tables and object flags ---

TEST_F(PipeServerTest, TableReadsAnswerCountAndTableFromTheSendBufferWhichKeepsItsOldBytes) {
  // A BlockRead first fills the whole send buffer with slot 0.
  for (std::size_t i = 0; i < piping::kBlockSlotSize; ++i) {
    store->slots[0][i] = static_cast<uint8_t>(i * 13 + 1);
  }
  Bytes blockReq = Request(T(PipeMessageType::BlockRead));
  piping::PutLe16(blockReq.data(), 6, 482);
  // The answer to this read is short, but the whole slot is copied into the send buffer. The last
  // check of this test depends on that.
  Send(blockReq);

  struct Case {
    const char* name;
    uint8_t type;
    // The count 0x0102 uses both bytes of the field, so a wrong byte order would read as 0x0201
    // and fail.
    uint16_t count;
    Op op;
    // Parameter entries are checked from 0 and object entries from 1. The last entry checked has
    // the number `count` itself.
    std::size_t firstEntry;
  };
  const Case cases[] = {
      {"ParameterTableRead", 18, 3, Op::BuildParameterTable, 0},
      {"ObjectTableRead", 20, 0x0102, Op::BuildObjectTable, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    services.parameterCount = c.count;
    services.objectCount = c.count;
    Send(Request(c.type));
    const Bytes a = OnlyAnswer();
    ASSERT_EQ(a.size(), piping::kBulkSize);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(piping::GetLe16(a.data(), 2), c.count);
    ASSERT_EQ(services.count(c.op), 1u);
    // Room for 2048 entries of 25 bytes each.
    EXPECT_EQ(services.call(0).b, 51200);
    for (std::size_t i : {c.firstEntry, std::size_t{c.count}}) {
      // Entries have a fixed width of 25 bytes after a header of 6, so entry 3 starts at byte 81.
      const char* got = reinterpret_cast<const char*>(a.data() + 6 + 25 * i);
      std::array<char, 25> want{};
      fakes::RecordingPluginServices::FormatEntry(want.data(), i, c.type == 20);
      // The length is bounded by the entry width, so a missing terminator cannot make the
      // comparison run into the next entry.
      EXPECT_EQ(std::string(got, strnlen(got, 25)), std::string(want.data())) << "entry " << i;
    }
    // Bytes past the table were left by the BlockRead answer.
    EXPECT_EQ(Slice(a, 51206, 65006), Slice(store->slots[0].data(), 51200, 65000));
  }
}

TEST_F(PipeServerTest, ObjectFlagsReadAnswersTheBlockInBytes6To2053) {
  for (std::size_t i = 0; i < services.objectFlagsBlock.size(); ++i) {
    services.objectFlagsBlock[i] = static_cast<uint8_t>(i * 5 + 3);
  }
  Send(Request(T(PipeMessageType::ObjectFlagsRead)));
  const Bytes a = OnlyAnswer();
  ASSERT_EQ(a.size(), piping::kBulkSize);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(Slice(a, 6, 2054),
            Bytes(services.objectFlagsBlock.begin(), services.objectFlagsBlock.end()));
  ASSERT_EQ(services.count(Op::ReadAllObjectFlags), 1u);
  EXPECT_EQ(services.call(0).b, 2048);
}

TEST_F(PipeServerTest, ObjectFlagReadAnswersTheFlagsInByte4OfABulkAnswer) {
  services.objectFlags = 0x5F;
  Bytes req = Request(T(PipeMessageType::ObjectFlagRead));
  // Byte 4 carries the object's index in the request and its flags in the answer.
  req[4] = 42;
  Send(req);
  const Bytes a = OnlyAnswer();
  ASSERT_EQ(a.size(), piping::kBulkSize);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[4], 0x5F);
  ASSERT_EQ(services.count(Op::ReadObjectFlags), 1u);
  EXPECT_EQ(services.call(0).a, 42);
}

// --- blocks ---

TEST_F(PipeServerTest, BlockReadAnswers2058BytesWithTheSlotFromByte6) {
  // Two ranges of ids share the slots: 482 to 485 map to id - 482, and 1210 to 1221 map to id -
  // 1206. The cases are the two ends of each range.
  const std::pair<uint16_t, std::size_t> cases[] = {{482, 0}, {485, 3}, {1210, 4}, {1221, 15}};
  for (std::size_t s = 0; s < piping::kBlockSlots; ++s) {
    for (std::size_t i = 0; i < piping::kBlockSlotSize; ++i) {
      // The text is shifted by the slot number, so slot 3 begins with '3' and slot 10 with 'a'. A
      // read from the wrong slot cannot match.
      store->slots[s][i] = static_cast<uint8_t>("0123456789abcdef"[(i + s) % 16]);
    }
  }
  for (auto [id, slot] : cases) {
    SCOPED_TRACE(id);
    Reset();
    Bytes req = Request(T(PipeMessageType::BlockRead));
    piping::PutLe16(req.data(), 6, id);
    Send(req);
    const Bytes a = OnlyAnswer();
    ASSERT_EQ(a.size(), piping::kBlockAnswerSize);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(Slice(a, 1, 6), Slice(req, 1, 6));
    // The answer has 2058 bytes, 6 of them header, so only the first 2052 bytes of the slot are
    // sent.
    EXPECT_EQ(Slice(a, 6, 2058), Slice(store->slots[slot].data(), 0, 2052));
  }
}

TEST_F(PipeServerTest, BlockReadOfAnIdWithoutSlotAnswersTheReceiveBufferBack) {
  // Includes the ids just outside the two ranges, where an error by one in the limits would show.
  for (uint16_t id : {486, 1209, 100, 0, 1222}) {
    SCOPED_TRACE(id);
    // An earlier bulk message (a BlockWrite that stores nothing) fills the receive buffer.
    Bytes bulk = Request(T(PipeMessageType::BlockWrite), piping::kBulkSize, 3);
    // Id 100 has no slot, so this write leaves the store's blocks alone and only fills the receive
    // buffer.
    piping::PutLe16(bulk.data(), 6, 100);
    Send(bulk);
    Reset();
    Bytes req = Request(T(PipeMessageType::BlockRead));
    piping::PutLe16(req.data(), 6, id);
    Send(req);
    const Bytes a = OnlyAnswer();
    ASSERT_EQ(a.size(), piping::kBlockAnswerSize);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(Slice(a, 1, 30), Slice(req, 1, 30));
    // The request covers only the first 30 bytes of the receive buffer. From there on, the answer
    // shows what the bulk message left.
    EXPECT_EQ(Slice(a, 30, 2058), Slice(bulk, 30, 2058));
  }
}

TEST_F(PipeServerTest, BlockWriteFillsItsSlotFromByte8AndSetsTheFlagsOfItsId) {
  struct Case {
    uint16_t id;
    int slot;
    bool image, script;
  };
  // Ids 482 and 483 set the image flag, 484 and 485 the script flag. The ids from 1210 on set
  // neither, and a slot of -1 marks ids that store nothing.
  const Case cases[] = {{482, 0, true, false},    {483, 1, true, false},   {484, 2, false, true},
                        {485, 3, false, true},    {1210, 4, false, false}, {1215, 9, false, false},
                        {1221, 15, false, false}, {100, -1, false, false}, {486, -1, false, false},
                        {1209, -1, false, false}};
  uint8_t seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Reset();
    // Each slot is filled with its own byte, 0xA0 to 0xAF, so a change in a slot that should be
    // left alone is seen.
    for (std::size_t s = 0; s < piping::kBlockSlots; ++s) store->slots[s].fill(0xA0 + s);
    store->BlocksWritten = store->ImageBlocksWritten = store->ScriptBlocksWritten = false;

    Bytes msg = Request(T(PipeMessageType::BlockWrite), piping::kBulkSize, ++seed);
    piping::PutLe16(msg.data(), 6, c.id);
    Send(msg);

    for (int s = 0; s < static_cast<int>(piping::kBlockSlots); ++s) {
      const auto& slot = store->slots[static_cast<std::size_t>(s)];
      const uint8_t old = static_cast<uint8_t>(0xA0 + s);
      if (s == c.slot) {
        // The message has 64998 bytes behind byte 8 and the slot has 65000, so the last two bytes
        // of the slot must keep their old value.
        EXPECT_TRUE(std::equal(slot.begin(), slot.begin() + 64998, msg.begin() + 8))
            << "slot " << s;
        EXPECT_EQ(slot[64998], old);
        EXPECT_EQ(slot[64999], old);
      } else {
        EXPECT_TRUE(std::all_of(slot.begin(), slot.end(), [old](uint8_t b) { return b == old; }))
            << "slot " << s << " changed";
      }
    }
    // Set for ids without a slot too. The projection at the end of the run depends on this flag,
    // so such a write still causes one.
    EXPECT_TRUE(store->BlocksWritten);
    EXPECT_EQ(store->ImageBlocksWritten, c.image);
    EXPECT_EQ(store->ScriptBlocksWritten, c.script);
    EXPECT_TRUE(Answers().empty());
    EXPECT_EQ(services.total(), 0u);
  }
}

TEST_F(PipeServerTest, ABlockComesBackWhereBlockReadPutsIt) {
  Bytes msg = Request(T(PipeMessageType::BlockWrite), piping::kBulkSize, 7);
  piping::PutLe16(msg.data(), 6, 1212);
  Send(msg);
  Reset();
  Bytes req = Request(T(PipeMessageType::BlockRead));
  piping::PutLe16(req.data(), 6, 1212);
  Send(req);
  // Writing takes the data from byte 8 and reading returns it from byte 6, so byte 8 of the
  // message comes back as byte 6 of the answer. Only 2052 bytes return, not the whole block.
  EXPECT_EQ(Slice(OnlyAnswer(), 6, 2058), Slice(msg, 8, 2060));
}

// --- polling ---

TEST_F(PipeServerTest, KeepAliveFirstOnThe102ndEmptyPollThenOnEveryOne) {
  const Bytes last = Request(T(PipeMessageType::DisconnectDevice), piping::kShortSize, 5);
  Send(last);
  // The last silent poll is the 101st. The next one brings the count to 102 and sends the first
  // KeepAlive.
  IdlePoll(101);
  EXPECT_TRUE(Answers().empty());
  EXPECT_EQ(server.IdlePolls(), 101u);

  IdlePoll();
  Bytes keepAlive = last;  // bytes 1..29 are what the last message left
  keepAlive[0] = 11;
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(Answers()[0], keepAlive);

  // From then on each empty poll sends one, so three more polls bring the total to four.
  IdlePoll(3);
  EXPECT_EQ(Answers().size(), 4u);

  // Any message resets the count, one without an answer and one of an unknown type alike.
  for (uint8_t type : {T(PipeMessageType::ParameterClear), uint8_t{200}}) {
    SCOPED_TRACE(static_cast<int>(type));
    Reset();
    // The clearing above does not touch the idle count, so it is this message that sets it back to
    // 0.
    Send(Request(type));
    EXPECT_EQ(server.IdlePolls(), 0u);
    IdlePoll(101);
    EXPECT_TRUE(Answers().empty());
    IdlePoll();
    EXPECT_EQ(Answers().size(), 1u);
  }
  EXPECT_EQ(clock.nowMs(), kStart) << "idle polls never wait";
}

TEST_F(PipeServerTest, AReadErrorCountsAsAnIdlePollAndKeepAliveIsNotChecked) {
  pair.setClientAttached(false);  // reads fail, writes fail
  IdlePoll(110);
  EXPECT_EQ(server.IdlePolls(), 110u);
  EXPECT_FALSE(server.PipeConnected());
  // Nine attempts are the polls 102 to 110. They fail because no client is attached, but the
  // channel stamps them before passing them on.
  EXPECT_EQ(channel.writeTimes.size(), 9u) << "KeepAlive attempted on polls 102..110";
}

TEST_F(PipeServerTest, ConnectIsCalledUntilItOnceSucceeds) {
  pair.setClientAttached(false);
  IdlePoll(3);
  EXPECT_EQ(channel.connectCalls, 3);
  EXPECT_FALSE(server.PipeConnected());
  pair.setClientAttached(true);
  IdlePoll();
  EXPECT_TRUE(server.PipeConnected());
  IdlePoll(5);
  pair.setClientAttached(false);
  IdlePoll();
  // Three failed attempts and one that succeeded. Later polls do not try again, not even after the
  // client has gone.
  EXPECT_EQ(channel.connectCalls, 4);
  // The flag records that a connection was once made. It does not drop when the client leaves.
  EXPECT_TRUE(server.PipeConnected());
}

TEST_F(PipeServerTest, TheDialogIsHiddenOnEveryPollBeforeTheRead) {
  std::vector<std::size_t> pendingAtHide;
  server.setHideDialogHook([&] { pendingAtHide.push_back(pair.pendingToServer()); });
  pair.setClientAttached(false);
  IdlePoll();
  pair.setClientAttached(true);
  IdlePoll();
  Send(Request(T(PipeMessageType::DisconnectDevice)));
  // The 1 in the third poll shows that the message was still unread when the hook ran. The two
  // polls before it had nothing pending, and the first ran without a client.
  EXPECT_EQ(pendingAtHide, (std::vector<std::size_t>{0, 0, 1}));
}

TEST_F(PipeServerTest, AnswersWaitAfterTheActionAsTheTableSays) {
  struct Case {
    const char* name;
    uint8_t type;
    int64_t waitMs;
  };
  const Case cases[] = {
      {"ParameterRead", 9, 1},
      {"ParameterTextRead", 12, 1},
      {"ObjectTextRead", 14, 1},
      {"BlockRead", 33, 1},
      {"ParameterTableRead", 18, 20},
      {"ObjectTableRead", 20, 20},
      {"ObjectFlagsRead", 24, 20},
      {"DaliFrame", 0, 0},
      {"ConnectDevice", 2, 0},
      {"ObjectFlagRead", 26, 0},
      {"ProgLed", 36, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    const int64_t start = clock.nowMs();
    Send(Request(c.type));
    ASSERT_EQ(channel.writeTimes.size(), 1u);
    EXPECT_EQ(channel.writeTimes[0] - start, c.waitMs);
    EXPECT_EQ(clock.nowMs() - start, c.waitMs);
    if (services.total() > 0) {
      EXPECT_EQ(services.call(0).atMs, start) << "action before the wait";
    }
  }
}

TEST_F(PipeServerTest, AShortMessageReadsItsFieldsFromWhatAnEarlierOneLeft) {
  Bytes led = Request(T(PipeMessageType::ProgLed));
  led[6] = 0x9F;
  Send(led);
  Send(Bytes{T(PipeMessageType::ProgLed)});
  ASSERT_EQ(services.count(Op::WriteProgLed), 2u);
  ASSERT_EQ(Answers().size(), 2u);
  EXPECT_EQ(services.call(1).a, 0x9F);
}

// --- end of the run ---

TEST_F(PipeServerTest, FinishStopsTheTimerProjectsOnlyAfterABlockWriteAndEndsTheDialog) {
  struct Case {
    const char* name;
    int blockId;  // -1: no BlockWrite before
    bool projection;
  };
  const Case cases[] = {
      {"no BlockWrite", -1, false}, {"block 1215", 1215, true}, {"block 100 (no slot)", 100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store->BlocksWritten = store->ImageBlocksWritten = store->ScriptBlocksWritten = false;
    if (c.blockId >= 0) {
      Bytes msg = Request(T(PipeMessageType::BlockWrite), piping::kBulkSize);
      piping::PutLe16(msg.data(), 6, static_cast<uint16_t>(c.blockId));
      Send(msg);
    }
    Reset();
    Send(Request(T(PipeMessageType::Finish)));
    std::vector<std::string> calls;
    for (std::size_t i = 0; i < services.size(); ++i)
      calls.push_back(fakes::RecordingPluginServices::Name(services.call(i).op));
    std::vector<std::string> expected{"StopTimer"};
    if (c.projection) expected.push_back("Projection");
    expected.push_back("EndDialog");
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(services.endResult, 1);
    EXPECT_TRUE(Answers().empty());
  }
}

TEST_F(PipeServerTest, ProjectNowRunsTheProjectionWhateverTheFlags) {
  for (bool written : {false, true}) {
    SCOPED_TRACE(written);
    Reset();
    // Set directly, without a block write, because only the flag differs between the two rounds.
    store->BlocksWritten = written;
    Send(Request(T(PipeMessageType::ProjectNow)));
    ASSERT_EQ(services.total(), 1u);
    EXPECT_STREQ(services.Name(services.call(0).op), "Projection");
    EXPECT_EQ(services.endResult, -1) << "the dialog stays open";
  }
}

}  // namespace
