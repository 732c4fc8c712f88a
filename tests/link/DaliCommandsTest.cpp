/*
 * Checks the tool's DALI command table against frames written out by hand and against the builders
 * that make requests. The address and opcode helpers come first, then FindCommand, which finds a
 * row from the code and the two bytes of a frame. The builders in tool::cmd go through the same
 * lookup, so a row and its builder cannot drift apart in name, answer kind or bytes. The last
 * tests check how an answer is judged and go over the rows of dali::kCommands themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "tool/link/DaliCommands.h"

namespace {

namespace dali = tool::dali;
namespace gateway = tool::gateway;
using dali::Answer;
using dali::Form;

// A command address is the short address times two plus one, so 5 gives 11; the arc power form
// leaves the low bit clear, so 63 gives 0x7E. Groups add 0x80: group 15 is 0x80 + 30 = 0x9E. Scene
// and group numbers are added to the first opcode of their range, as in 16 + 15 = 31 for GoToScene
// and 96 + 3 = 99 for AddToGroup.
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
  // Guards the reads of cmd below, which would go through a null pointer when no row matches.
  ASSERT_NE(cmd, nullptr) << f.name;
  EXPECT_EQ(cmd->name, f.name);
  EXPECT_EQ(cmd->answer, f.answer);
}

// The frames are picked for what the lookup must cope with: TERMINATE is found with code 170 and
// 171, REMOVE FROM GROUP has to match inside a range of opcodes (group 7 gives 119), arc power
// takes its second byte as data, and 18, 52 means one command under 172 and another under 173.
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
  // The same two bytes do have a row under 170; a query just may not go out with the configuration
  // code.
  EXPECT_EQ(dali::FindCommand(171, dali::ShortAddressCommand(5), dali::kQueryDeviceType), nullptr);
  EXPECT_EQ(dali::FindCommand(170, dali::kInitialise, 0), nullptr);  // needs the config code
  EXPECT_EQ(dali::FindCommand(170, 0x81, 0), nullptr);               // group command form
  // The address is valid, but no row holds the opcode 242.
  EXPECT_EQ(dali::FindCommand(170, dali::ShortAddressCommand(5), 242), nullptr);
  EXPECT_EQ(dali::FindCommand(174, 18, 52), nullptr);
}

TEST(DaliCommandTable, CommandsDaliWantsTwiceGoWithTheConfigurationCode) {
  namespace cmd = tool::cmd;
  // DALI gear ignores a configuration command it receives just once, so a builder with the wrong
  // code would have no effect on the gear. TerminateTwice and ArcPowerTwice have single forms in
  // the list below; the code is what sets them apart.
  const dali::Request twice[] = {cmd::StoreDtrAsMaxLevel(5),
                                 cmd::StoreDtrAsFadeRate(5),
                                 cmd::StoreDtrAsScene(5, 15),
                                 cmd::AddToGroup(5, 0),
                                 cmd::RemoveFromGroup(5, 15),
                                 cmd::StoreDtrAsShortAddress(5),
                                 cmd::StartDurationTest(5),
                                 cmd::Initialise(0),
                                 cmd::Randomise(),
                                 cmd::BroadcastRemoveFromGroup(3),
                                 cmd::TerminateTwice(),
                                 cmd::ArcPowerTwice(5, 100)};
  // The cast to int makes a failing byte print as a number and not as a character.
  for (const dali::Request& r : twice) EXPECT_EQ(r.code(), gateway::kForwardConfig) << int(r.d2());

  const dali::Request once[] = {cmd::Off(5),
                                cmd::GoToScene(5, 3),
                                cmd::QueryStatus(5),
                                cmd::QueryDeviceType(5),
                                cmd::QueryGroups8To15(5),
                                cmd::Dtr(7),
                                cmd::Terminate(),
                                cmd::ArcPower(5, 100)};
  for (const dali::Request& r : once) EXPECT_EQ(r.code(), gateway::kForward) << int(r.d2());
}

// Every builder makes a frame of its own row: the table finds the row by the frame's bytes, with
// the name and the answer kind the builder's request carries.
TEST(DaliCommandTable, EveryBuilderMakesAFrameOfItsRow) {
  namespace cmd = tool::cmd;
  // The bytes are expected as plain numbers and not through the address helpers, so an error
  // shared by helper and builder still shows: StopTest(12) must give 12 * 2 + 1 = 25, and
  // GroupArcPower(3, 0) must give 0x80 + 6 = 0x86.
  struct Case {
    dali::Request request;
    uint8_t d1, d2;
    const char* name;
  };
  const Case cases[] = {
      {cmd::Terminate(), 0xA1, 0, "TERMINATE"},
      {cmd::Dtr(0x55), 0xA3, 0x55, "DATA TRANSFER REGISTER (DTR)"},
      {cmd::Initialise(dali::kInitialiseUnaddressed), 0xA5, 0xFF, "INITIALISE"},
      {cmd::Compare(), 0xA9, 0, "COMPARE"},
      {cmd::Withdraw(), 0xAB, 0, "WITHDRAW"},
      {cmd::SearchAddrH(1), 0xB1, 1, "SEARCHADDRH"},
      {cmd::SearchAddrM(2), 0xB3, 2, "SEARCHADDRM"},
      {cmd::SearchAddrL(3), 0xB5, 3, "SEARCHADDRL"},
      {cmd::ProgramShortAddress(11), 0xB7, 11, "PROGRAM SHORT ADDRESS"},
      {cmd::QueryShortAddress(), 0xBB, 0, "QUERY SHORT ADDRESS"},
      {cmd::EnableDeviceType(1), 0xC1, 1, "ENABLE DEVICE TYPE"},
      {cmd::BroadcastOff(), 0xFF, 0, "OFF"},
      {cmd::BroadcastRecallMaxLevel(), 0xFF, 5, "RECALL MAX LEVEL"},
      {cmd::BroadcastRemoveFromGroup(7), 0xFF, 119, "REMOVE FROM GROUP"},
      {cmd::BroadcastStoreDtrAsShortAddress(), 0xFF, 128, "STORE THE DTR AS SHORT ADDRESS"},
      {cmd::BroadcastArcPower(77), 0xFE, 77, "DIRECT ARC POWER"},
      {cmd::ArcPower(9, 254), 18, 254, "DIRECT ARC POWER"},
      {cmd::GroupArcPower(3, 0), 0x86, 0, "DIRECT ARC POWER"},
      {cmd::Off(2), 5, 0, "OFF"},
      {cmd::GoToScene(2, 15), 5, 31, "GO TO SCENE"},
      {cmd::AddToGroup(1, 3), 3, 99, "ADD TO GROUP"},
      {cmd::StoreDtrAsScene(1, 2), 3, 66, "STORE THE DTR AS SCENE"},
      {cmd::QuerySceneLevel(1, 15), 3, 191, "QUERY SCENE LEVEL"},
      {cmd::StoreDtrAsShortAddress(63), 0x7F, 128, "STORE THE DTR AS SHORT ADDRESS"},
      {cmd::QueryControlGear(0), 1, 145, "QUERY CONTROL GEAR"},
      {cmd::StopTest(12), 25, 229, "STOP TEST"},
      {cmd::QueryEmergencyStatus(12), 25, 253, "QUERY EMERGENCY STATUS"},
      {cmd::FastSearchSupported(), 18, 52, "FAST SEARCH SUPPORTED"},
      {cmd::FastSearch(), 18, 52, "FAST SEARCH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.request.d1(), c.d1);
    EXPECT_EQ(c.request.d2(), c.d2);
    // The code has to go into the lookup with the two bytes, as FastSearchSupported and FastSearch
    // both give 18, 52.
    const dali::Command* row = dali::FindCommand(c.request.code(), c.request.d1(), c.request.d2());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, c.name);
    EXPECT_EQ(row->answer, c.request.answer());
  }
}

TEST(DaliCommandTable, TheAnswerKindSaysWhatAnAnswerAffirms) {
  namespace cmd = tool::cmd;
  // For a value query the first argument 0xFF means answered. The second is the value and may be
  // 0, since device type 0 is a real answer.
  EXPECT_TRUE(cmd::QueryDeviceType(1).Affirmed(0xFF, 0));
  EXPECT_FALSE(cmd::QueryDeviceType(1).Affirmed(0x00, 0xFF));
  EXPECT_TRUE(cmd::Compare().Affirmed(0xFF, 0xFF));
  // The reply that affirms has the request's bytes 18, 52 swapped.
  EXPECT_TRUE(cmd::FastSearchSupported().Affirmed(52, 18));
  EXPECT_FALSE(cmd::FastSearchSupported().Affirmed(18, 52));  // the request came back unchanged
  EXPECT_TRUE(cmd::FastSearch().Affirmed(86, 52));
  // The swapped bytes affirm the support query above, but not the search itself.
  EXPECT_FALSE(cmd::FastSearch().Affirmed(52, 18));
  // A command's answer is never read, whatever came back.
  EXPECT_FALSE(cmd::AddToGroup(1, 3).Affirmed(0xFF, 0));
}

TEST(DaliCommandTable, RowsAreConsistent) {
  // Loops by reference, because the last check compares row addresses and a copy would have its
  // own.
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
      // Special commands have an odd first byte from 0xA1 to 0xC1, both ends included: TERMINATE
      // is 0xA1 and ENABLE DEVICE TYPE is 0xC1.
      EXPECT_EQ(cmd.d1 & 1, 1);
      EXPECT_GE(cmd.d1, 0xA1);
      EXPECT_LE(cmd.d1, 0xC1);
    }
    // Every opcode of a row finds that row and no other.
    if (!cmd.d2IsData && (cmd.form == Form::Short || cmd.form == Form::Broadcast)) {
      // A row covers count opcodes in succession from its d2. Two rows of one form that overlap
      // would show here, because the lookup returns a single row and so fails for the other.
      for (int i = 0; i < cmd.count; ++i)
        EXPECT_EQ(dali::FindOpcode(cmd.form, static_cast<uint8_t>(cmd.d2 + i)), &cmd);
    }
  }
}

}  // namespace
