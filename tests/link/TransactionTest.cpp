// The gateway transaction's own pieces: the DaliFrame request and answer bytes, the window of a
// read that failed, the trace line, the cancel flag's lapse count. How the exchanges go (attempts,
// pauses, the 150 ms rule, the lost gateway) is the sequence runner's: tests/core.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/pipe/PipeMessage.h"
#include "fakes/ScriptedView.h"
#include "tool/link/DaliCommands.h"
#include "tool/link/Transaction.h"

namespace {

namespace dali = tool::dali;
namespace gateway = tool::gateway;
using tool::GatewayFrame;

// QUERY DEVICE TYPE (153) to the device with short address 5, as detection sends it.
constexpr GatewayFrame kQuery5 =
    tool::MakeFrame(gateway::kForward, dali::ShortAddressCommand(5), 153);

TEST(DaliFrameMessage, TheRequestCarriesOnlyTheLowByteOfD) {
  GatewayFrame f = kQuery5;
  f.D = 0x1234;
  const std::array<uint8_t, piping::kShortSize> m = tool::DaliFrameRequest(f);
  std::array<uint8_t, piping::kShortSize> expected{};
  expected[2] = 7;
  expected[7] = 0x34;
  expected[8] = 0xFF;
  expected[9] = 0xFE;
  expected[10] = 170;
  expected[11] = 11;
  expected[12] = 153;
  EXPECT_EQ(m, expected);
}

TEST(DaliFrameMessage, TheAnswersDIsHighByteSixTimes256PlusByteSeven) {
  std::array<uint8_t, piping::kShortSize> m = tool::DaliFrameRequest(kQuery5);
  m[6] = 0x01;
  m[7] = 0x02;
  m[11] = 0xFF;
  m[12] = 6;
  const GatewayFrame a = tool::DaliFrameAnswer(m.data());
  EXPECT_EQ(a.D, 258);
  EXPECT_EQ(a.C, 170);
  EXPECT_EQ(a.D1, 0xFF);
  EXPECT_EQ(a.D2, 6);
  // Sent again as it is, only its low byte travels.
  EXPECT_EQ(tool::DaliFrameRequest(a)[6], 0);
  EXPECT_EQ(tool::DaliFrameRequest(a)[7], 2);
}

// The window the host leaves after a read that failed is told from every answer a gateway can
// give: the one it wrote, the request left as written, any status.
TEST(DaliFrameMessage, OnlyTheWindowOfAFailedReadIsNoAnswerRead) {
  std::array<uint8_t, piping::kShortSize> m = tool::DaliFrameRequest(kQuery5);
  EXPECT_FALSE(tool::NoAnswerRead(m.data())) << "the window left as written";
  for (uint8_t status : {0x00, 0xFF, 0xFD, 0xFC}) {
    m[11] = status;
    EXPECT_FALSE(tool::NoAnswerRead(m.data())) << int(status);
  }
  std::copy(piping::kLinkFailedWindow.begin(), piping::kLinkFailedWindow.end(),
            m.begin() + piping::kFrameOffset);
  EXPECT_TRUE(tool::NoAnswerRead(m.data()));
}

TEST(CancelLapse, TheTickCountIsResetOnlyByTheLapse) {
  fakes::ScriptedView view;
  tool::Transaction tx{view};
  view.showCancelOperation(true);
  tx.CancelOperation();
  EXPECT_EQ(tx.FlagCancel, 1);
  EXPECT_FALSE(view.cancelVisible);
  tx.Timer5Tick();
  tx.Timer5Tick();
  tx.FlagCancel = 0;  // a long operation starts and clears the flag itself
  tx.Timer5Tick();    // ticks without a pending cancel do not count
  EXPECT_EQ(tx.cancelTicks(), 2);

  tx.CancelOperation();
  tx.Timer5Tick();
  EXPECT_EQ(tx.FlagCancel, 1);
  tx.Timer5Tick();  // finds the count at 3
  EXPECT_EQ(tx.FlagCancel, 0);
  EXPECT_EQ(tx.cancelTicks(), 0);
}

struct TraceCase {
  GatewayFrame frame;
  const char* line;
};

class TraceLineText : public ::testing::TestWithParam<TraceCase> {};

TEST_P(TraceLineText, IsBuiltFromTheRequestFields) {
  EXPECT_EQ(tool::TraceLine(GetParam().frame), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, TraceLineText,
    ::testing::Values(TraceCase{{255, 170, 7, 0}, "-> D: 255-> C: 170 D1: 7 D2: 0"},
                      TraceCase{{258, 171, 0xFF, 0x80}, "-> D: 258-> C: 171 D1: 255 D2: 128"},
                      TraceCase{{-1, 172, 18, 52}, "-> D: 4294967295-> C: 172 D1: 18 D2: 52"}));

TEST(Trace, LogsOnlyWhenFrameTraceIsOn) {
  fakes::ScriptedView view;
  tool::Transaction tx{view};
  EXPECT_FALSE(tx.FrameTrace);
  tx.traceRequest(kQuery5);
  EXPECT_TRUE(view.lines.empty());
  tx.FrameTrace = true;
  tx.traceRequest(kQuery5);
  EXPECT_EQ(view.lines, std::vector<std::string>{"-> D: 255-> C: 170 D1: 11 D2: 153"});
}

}  // namespace
