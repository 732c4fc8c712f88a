#include <gtest/gtest.h>

#include <sstream>

#include "common/pipe/PipeMessage.h"
#include "tests/e2e/RoundTrip.h"

namespace {

TEST(PipeRoundTrip, DaliFrameCrossesBothProcessesAndComesBackWithTheGatewaysAnswer) {
  std::ostringstream log;
  const e2e::RoundTripResult r = e2e::RunRoundTrip(log, 160);
  SCOPED_TRACE(log.str());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.answerSize, 13);
  EXPECT_EQ(r.answer[0], 0);                          // DaliFrame's answer keeps byte 0
  EXPECT_EQ(piping::GetLe16(r.answer.data(), 2), 7);  // bytes 1..5 echo the request
  EXPECT_EQ(r.answer[7], 255);                        // D low byte
  EXPECT_EQ(r.answer[10], 170);                       // C
  EXPECT_EQ(r.answer[11], 0xFF);                      // D1: the device answered
  EXPECT_EQ(r.answer[12], 153);                       // D2 as the gateway left it
  EXPECT_GE(r.roundTripMs, 160);                      // the gateway's latency is in the round trip
  EXPECT_EQ(r.serverExit, 0);                         // Finish ended the plugin's dialog
}

// The tool stays silent for 2.5 s after opening the channel (the plugin needs 102 empty polls of
// about 10 ms before its first KeepAlive, more under load), so the KeepAlives queue up ahead of
// the answer; the tool's read passes over them and gets the real answer, whose round trip still
// carries the gateway's latency.
TEST(PipeRoundTrip, AfterAnIdleSpellTheAnswerIsTheRequestsOwn) {
  std::ostringstream log;
  const e2e::RoundTripResult r = e2e::RunRoundTrip(log, 160, 2500);
  SCOPED_TRACE(log.str());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_GT(r.keepAlivesDropped, 0u);
  ASSERT_EQ(r.answerSize, 13);
  EXPECT_EQ(r.answer[0], 0);
  EXPECT_EQ(r.answer[11], 0xFF);
  EXPECT_EQ(r.answer[12], 153);
  EXPECT_GE(r.roundTripMs, 160);
  EXPECT_EQ(r.serverExit, 0);
}

}  // namespace
