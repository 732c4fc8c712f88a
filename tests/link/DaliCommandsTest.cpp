#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tool/link/DaliCommands.h"

namespace {

namespace cmd = tool::cmd;
namespace dali = tool::dali;
namespace gateway = tool::gateway;
using dali::Answer;
using dali::D1Form;

// ---- Reading a frame back into the table: what these tests need, not the tool ---------------

// The kWith... bit of a gateway code (0 for a code the tool never sends).
constexpr uint8_t CodeBit(uint8_t c) {
  switch (c) {
    case gateway::kForward:
      return dali::kWith170;
    case gateway::kForwardConfig:
      return dali::kWith171;
    case gateway::kFastSearchQuery:
      return dali::kWith172;
    case gateway::kFastSearch:
      return dali::kWith173;
    default:
      return 0;
  }
}

// The form a request's D1 has (for a frame with code 170 or 171).
constexpr D1Form FormOfD1(uint8_t d1) {
  if (d1 == dali::kBroadcast) return D1Form::Broadcast;
  if (d1 == dali::kBroadcastArc) return D1Form::BroadcastArc;
  if (d1 < 0x80) return (d1 & 1) ? D1Form::Short : D1Form::ShortArc;
  if (d1 <= 0x9E && (d1 & 1) == 0) return D1Form::GroupArc;
  return D1Form::Special;
}

// The row of a frame, or nullptr when the tool never sends such a frame.
constexpr const dali::Command* FindCommand(uint8_t c, uint8_t d1, uint8_t d2) {
  const uint8_t bit = CodeBit(c);
  for (const dali::Command& row : dali::kCommands) {
    if ((row.codes & bit) == 0) continue;
    if (row.form == D1Form::FastSearch) {
      if (d1 == row.d1 && d2 == row.d2) return &row;
      continue;
    }
    if (FormOfD1(d1) != row.form) continue;
    if (row.form == D1Form::Special && d1 != row.d1) continue;
    if (row.d2IsData || (d2 >= row.d2 && d2 < row.d2 + row.count)) return &row;
  }
  return nullptr;
}

// The row of a command (D1Form::Short or D1Form::Broadcast) by its opcode, or nullptr.
constexpr const dali::Command* FindOpcode(D1Form form, uint8_t d2) {
  for (const dali::Command& row : dali::kCommands)
    if (row.form == form && !row.d2IsData && d2 >= row.d2 && d2 < row.d2 + row.count) return &row;
  return nullptr;
}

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
  const dali::Command* row = FindCommand(f.c, f.d1, f.d2);
  ASSERT_NE(row, nullptr) << f.name;
  EXPECT_EQ(row->name, f.name);
  EXPECT_EQ(row->answer, f.answer);
}

// The bytes as IEC 62386-102 and the gateway's codes give them, independent of the table.
INSTANTIATE_TEST_SUITE_P(
    Frames, CommandLookup,
    ::testing::Values(FrameCase{170, 11, 153, "QUERY DEVICE TYPE", Answer::Value},  // 2 x 5 + 1
                      FrameCase{171, 0xA5, 0xFF, "INITIALISE", Answer::None},
                      FrameCase{170, 0xA9, 0, "COMPARE", Answer::Yes},
                      FrameCase{171, 0xA1, 0, "TERMINATE", Answer::None},
                      FrameCase{170, 0xA1, 0, "TERMINATE", Answer::None},
                      FrameCase{171, 0xFF, 112 + 7, "REMOVE FROM GROUP", Answer::None},
                      FrameCase{170, 0x86, 254, "DIRECT ARC POWER", Answer::None},  // group 3
                      FrameCase{171, 18, 120, "DIRECT ARC POWER", Answer::None},    // device 9
                      FrameCase{170, 0xFE, 77, "DIRECT ARC POWER", Answer::None},
                      FrameCase{170, 3, 176 + 4, "QUERY SCENE LEVEL", Answer::Value},
                      FrameCase{171, 3, 229, "STOP TEST", Answer::None},
                      FrameCase{170, 3, 253, "QUERY EMERGENCY STATUS", Answer::Value},
                      FrameCase{172, 18, 52, "FAST SEARCH SUPPORTED", Answer::Supported},
                      FrameCase{173, 18, 52, "FAST SEARCH", Answer::Finished}));

TEST(DaliCommandTable, RefusesFramesTheToolNeverSends) {
  EXPECT_EQ(FindCommand(171, 11, 153), nullptr);  // a query with the configuration code
  EXPECT_EQ(FindCommand(170, 0xA5, 0), nullptr);  // INITIALISE needs the configuration code
  EXPECT_EQ(FindCommand(170, 0x81, 0), nullptr);  // group command form
  EXPECT_EQ(FindCommand(170, 11, 242), nullptr);  // an opcode the tool never sends
  EXPECT_EQ(FindCommand(174, 18, 52), nullptr);   // no such gateway code
}

TEST(DaliCommandTable, CommandsDaliWantsTwiceGoWithTheConfigurationCode) {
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
      {cmd::RemoveFromGroup(5, 15), 11, 127, "REMOVE FROM GROUP"},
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
    const dali::Command* row = FindCommand(c.request.code(), c.request.d1(), c.request.d2());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, c.name);
    EXPECT_EQ(row->answer, c.request.answer());
  }
}

TEST(DaliCommandTable, TheAnswerKindSaysWhatAnAnswerAffirms) {
  EXPECT_TRUE(cmd::QueryDeviceType(1).Affirmed(0xFF, 0));
  EXPECT_FALSE(cmd::QueryDeviceType(1).Affirmed(0x00, 0xFF));
  EXPECT_TRUE(cmd::Compare().Affirmed(0xFF, 0xFF));
  EXPECT_TRUE(cmd::FastSearchSupported().Affirmed(52, 18));
  EXPECT_FALSE(cmd::FastSearchSupported().Affirmed(18, 52));  // the request came back unchanged
  EXPECT_TRUE(cmd::FastSearch().Affirmed(86, 52));
  EXPECT_FALSE(cmd::FastSearch().Affirmed(52, 18));
  // A command's answer is never read, whatever came back.
  EXPECT_FALSE(cmd::AddToGroup(1, 3).Affirmed(0xFF, 0));
}

TEST(DaliCommandTable, RowsAreConsistent) {
  for (const dali::Command& row : dali::kCommands) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_FALSE(row.name.empty());
    EXPECT_GE(row.count, 1);
    // The code sent is one of the codes allowed.
    const uint8_t bit = CodeBit(row.code);
    EXPECT_NE(bit, 0);
    EXPECT_NE(row.codes & bit, 0);
    // Queries are sent once, and only they read the device's answer.
    if (row.answer == Answer::Value || row.answer == Answer::Yes) {
      EXPECT_EQ(row.code, gateway::kForward);
    }
    if (row.form == D1Form::Special) {
      EXPECT_EQ(row.d1 & 1, 1);
      EXPECT_GE(row.d1, 0xA1);
      EXPECT_LE(row.d1, 0xC1);
    }
    // Every opcode of a row finds that row and no other.
    if (!row.d2IsData && (row.form == D1Form::Short || row.form == D1Form::Broadcast)) {
      for (int i = 0; i < row.count; ++i)
        EXPECT_EQ(FindOpcode(row.form, static_cast<uint8_t>(row.d2 + i)), &row);
    }
  }
}

// The request of a row's builder, called with what its form takes: short address 5, group or
// scene 15 after an address, data, level or number 13 alone.
template <dali::CommandId Id>
dali::Request RequestOfEachRow() {
  constexpr dali::BuilderOf<Id> builder{Id};
  using dali::Shape;
  constexpr Shape shape = dali::ShapeOf(dali::RowOf(Id));
  if constexpr (shape == Shape::Special || shape == Shape::Broadcast ||
                shape == Shape::GatewaySearch) {
    return builder();
  } else if constexpr (shape == Shape::Device) {
    return builder(5);
  } else if constexpr (shape == Shape::SpecialData || shape == Shape::NumberedBroadcast ||
                       shape == Shape::BroadcastArc) {
    return builder(13);
  } else {
    return builder(5, 15);
  }
}

// Every row has its builder (the declaration gives both), and the builder's frame reads back as
// its own row and no earlier one: no two rows of the table can be taken for each other.
TEST(DaliCommandTable, EveryRowsBuilderMakesAFrameThatReadsBackAsThatRow) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    const dali::Request requests[] = {RequestOfEachRow<static_cast<dali::CommandId>(I)>()...};
    for (std::size_t i = 0; i < sizeof...(I); ++i) {
      const dali::Command& row = dali::kCommands[i];
      SCOPED_TRACE(std::string(row.name));
      const dali::Request& r = requests[i];
      EXPECT_EQ(r.code(), row.code);
      EXPECT_EQ(r.answer(), row.answer);
      EXPECT_EQ(FindCommand(r.code(), r.d1(), r.d2()), &row);
    }
  }
  (std::make_index_sequence<dali::kCommands.size()>{});
}

}  // namespace
