#include <gtest/gtest.h>

#include <string>

#include "tool/link/DaliCommands.h"

namespace {

namespace dali = tool::dali;
namespace gateway = tool::gateway;
using dali::Answer;
using dali::Form;

TEST(DaliAddressForms, FollowTheForwardFrameLayout) {
  struct Case {
    uint8_t got, want;
  };
  const Case cases[] = {
      {dali::ShortAddressCommand(0), 0x01},
      {dali::ShortAddressCommand(5), 11},
      {dali::ShortAddressCommand(63), 0x7F},
      {dali::ShortAddressArc(0), 0x00},
      {dali::ShortAddressArc(63), 0x7E},
      {dali::GroupArc(0), 0x80},
      {dali::GroupArc(15), 0x9E},
      {dali::GroupArc(16), 0x80},  // only 4 bits of g
      {dali::GoToScene(15), 31},
      {dali::AddToGroup(3), 99},
      {dali::RemoveFromGroup(15), 127},
      {dali::StoreDtrAsScene(2), 66},
      {dali::QuerySceneLevel(15), 191},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Frames as the operations send them, looked up in the table.
struct FrameCase {
  uint8_t c, d1, d2;
  const char* name;
  Answer answer;
};

class CommandLookup : public ::testing::TestWithParam<FrameCase> {};

TEST_P(CommandLookup, FindsTheRowOfAFrame) {
  const FrameCase& f = GetParam();
  const dali::Command* cmd = dali::FindCommand(f.c, f.d1, f.d2);
  ASSERT_NE(cmd, nullptr) << f.name;
  EXPECT_EQ(cmd->name, f.name);
  EXPECT_EQ(cmd->answer, f.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, CommandLookup,
    ::testing::Values(
        FrameCase{170, dali::ShortAddressCommand(5), 153, "QUERY DEVICE TYPE", Answer::Value},
        FrameCase{171, dali::kInitialise, dali::kInitialiseUnaddressed, "INITIALISE", Answer::None},
        FrameCase{170, dali::kCompare, 0, "COMPARE", Answer::Yes},
        FrameCase{171, dali::kTerminate, 0, "TERMINATE", Answer::None},
        FrameCase{170, dali::kTerminate, 0, "TERMINATE", Answer::None},
        FrameCase{171, dali::kBroadcast, dali::RemoveFromGroup(7), "REMOVE FROM GROUP",
                  Answer::None},
        FrameCase{170, dali::GroupArc(3), 254, "DIRECT ARC POWER", Answer::None},
        FrameCase{171, dali::ShortAddressArc(9), 120, "DIRECT ARC POWER", Answer::None},
        FrameCase{170, dali::kBroadcastArc, 77, "DIRECT ARC POWER", Answer::None},
        FrameCase{170, dali::ShortAddressCommand(1), dali::QuerySceneLevel(4), "QUERY SCENE LEVEL",
                  Answer::Value},
        FrameCase{171, dali::ShortAddressCommand(1), dali::kStopTest, "STOP TEST", Answer::None},
        FrameCase{170, dali::ShortAddressCommand(1), dali::kQueryEmergencyStatus,
                  "QUERY EMERGENCY STATUS", Answer::Value},
        FrameCase{172, 18, 52, "FAST SEARCH SUPPORTED", Answer::Supported},
        FrameCase{173, 18, 52, "FAST SEARCH", Answer::Finished}));

TEST(DaliCommandTable, RefusesFramesTheToolNeverSends) {
  EXPECT_EQ(dali::FindCommand(171, dali::ShortAddressCommand(5), dali::kQueryDeviceType), nullptr);
  EXPECT_EQ(dali::FindCommand(170, dali::kInitialise, 0), nullptr);  // needs the config code
  EXPECT_EQ(dali::FindCommand(170, 0x81, 0), nullptr);               // group command form
  EXPECT_EQ(dali::FindCommand(170, dali::ShortAddressCommand(5), 242), nullptr);
  EXPECT_EQ(dali::FindCommand(174, 18, 52), nullptr);
}

TEST(DaliCommandTable, CommandsDaliWantsTwiceGoWithTheConfigurationCode) {
  const uint8_t twice[] = {dali::kStoreDtrAsMaxLevel, dali::kStoreDtrAsFadeRate,
                           dali::StoreDtrAsScene(15), dali::AddToGroup(0),
                           dali::RemoveFromGroup(15), dali::kStoreDtrAsShortAddress,
                           dali::kStartDurationTest};
  for (uint8_t op : twice) EXPECT_EQ(dali::CodeOfOpcode(op), gateway::kForwardConfig) << int(op);
  EXPECT_EQ(dali::CodeOfSpecial(dali::kInitialise), gateway::kForwardConfig);
  EXPECT_EQ(dali::CodeOfSpecial(dali::kRandomise), gateway::kForwardConfig);

  const uint8_t once[] = {dali::kOff, dali::GoToScene(3), dali::kQueryStatus,
                          dali::kQueryDeviceType, dali::kQueryGroups8To15};
  for (uint8_t op : once) EXPECT_EQ(dali::CodeOfOpcode(op), gateway::kForward) << int(op);
  EXPECT_EQ(dali::CodeOfSpecial(dali::kDataTransferRegister), gateway::kForward);
}

TEST(DaliCommandTable, RowsAreConsistent) {
  for (const dali::Command& cmd : dali::kCommands) {
    SCOPED_TRACE(std::string(cmd.name));
    EXPECT_FALSE(cmd.name.empty());
    EXPECT_GE(cmd.count, 1);
    // The code sent is one of the codes allowed.
    const uint8_t bit = dali::CodeBit(cmd.code);
    EXPECT_NE(bit, 0);
    EXPECT_NE(cmd.codes & bit, 0);
    // Queries are sent once, and only they read the device's answer.
    if (cmd.answer == Answer::Value || cmd.answer == Answer::Yes) {
      EXPECT_EQ(cmd.code, gateway::kForward);
    }
    if (cmd.form == Form::Special) {
      EXPECT_EQ(cmd.d1 & 1, 1);
      EXPECT_GE(cmd.d1, 0xA1);
      EXPECT_LE(cmd.d1, 0xC1);
    }
    // Every opcode of a row finds that row and no other.
    if (!cmd.d2IsData && (cmd.form == Form::Short || cmd.form == Form::Broadcast)) {
      for (int i = 0; i < cmd.count; ++i)
        EXPECT_EQ(dali::FindOpcode(cmd.form, static_cast<uint8_t>(cmd.d2 + i)), &cmd);
    }
  }
}

}  // namespace
