// The tool's command table and the simulator's are written independently, each from IEC 62386.
// Where they disagree, either the tool sends a configuration command once (the gear ignore it) or
// a query the gateway takes for a command (the answer is lost); this holds them against each other.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sim/DaliCommands.h"
#include "tool/link/DaliCommands.h"

namespace {

namespace dali = tool::dali;
namespace gateway = tool::gateway;
using dali::Answer;
using dali::D1Form;

// The two editions of the standard differ in "STORE THE DTR AS ..." against "STORE DTR AS ...".
std::string Normalised(std::string_view name) {
  std::string s(name);
  for (std::size_t at; (at = s.find("THE ")) != std::string::npos;) s.erase(at, 4);
  return s;
}

// A representative D1 for a row whose opcode travels in D2.
uint8_t FirstByteOf(const dali::Command& cmd) {
  return cmd.form == D1Form::Broadcast ? dali::kBroadcast : dali::ShortAddressCommand(5);
}

// The device type the line reads a frame in: the tool sends its application extended commands
// (224..255) only right after ENABLE DEVICE TYPE 1.
uint8_t EnabledFor(uint8_t opcode) {
  return opcode >= 224 ? dali::kDeviceTypeEmergency : sim::dali::kNoDeviceType;
}

const sim::dali::CommandInfo& SimRowOf(const dali::Command& cmd, uint8_t opcode) {
  return cmd.form == D1Form::Special ? sim::dali::Special(cmd.d1)
                                     : sim::dali::Addressed(opcode, EnabledFor(opcode));
}

// Every row the tool sends with a DALI frame (not the gateway's own search codes), every opcode.
template <class F>
void ForEachDaliFrame(F&& check) {
  for (const dali::Command& cmd : dali::kCommands) {
    if (cmd.form == D1Form::FastSearch) continue;
    const bool opcodeRow = cmd.form == D1Form::Short || cmd.form == D1Form::Broadcast;
    if (cmd.form == D1Form::Special || (opcodeRow && !cmd.d2IsData)) {
      const int count = cmd.form == D1Form::Special ? 1 : cmd.count;
      for (int i = 0; i < count; ++i) check(cmd, static_cast<uint8_t>(cmd.d2 + i));
    }
  }
}

TEST(VocabularyAgreement, BothTablesNameTheSameCommandForEachByte) {
  ForEachDaliFrame([](const dali::Command& cmd, uint8_t opcode) {
    SCOPED_TRACE(std::string(cmd.name) + " opcode " + std::to_string(opcode));
    EXPECT_EQ(Normalised(SimRowOf(cmd, opcode).name), Normalised(cmd.name));
  });
}

TEST(VocabularyAgreement, ConfigurationCodeExactlyForTheCommandsTheGearWantTwice) {
  ForEachDaliFrame([](const dali::Command& cmd, uint8_t opcode) {
    SCOPED_TRACE(std::string(cmd.name) + " opcode " + std::to_string(opcode));
    const uint8_t first = cmd.form == D1Form::Special ? cmd.d1 : FirstByteOf(cmd);
    const uint8_t second = cmd.form == D1Form::Special ? cmd.d2 : opcode;
    const bool twice = sim::dali::IsSendTwice(first, second, EnabledFor(second));
    EXPECT_EQ(cmd.code == gateway::kForwardConfig, twice);
    // A command the gear want twice must be allowed with the configuration code at all.
    if (twice) {
      EXPECT_NE(cmd.codes & dali::kWith171, 0);
    }
  });
}

TEST(VocabularyAgreement, QueriesTheToolReadsAreQueriesOnTheLine) {
  ForEachDaliFrame([](const dali::Command& cmd, uint8_t opcode) {
    SCOPED_TRACE(std::string(cmd.name) + " opcode " + std::to_string(opcode));
    const uint8_t first = cmd.form == D1Form::Special ? cmd.d1 : FirstByteOf(cmd);
    const uint8_t second = cmd.form == D1Form::Special ? cmd.d2 : opcode;
    const sim::dali::Answer simAnswer = SimRowOf(cmd, opcode).answer;
    const bool draws = sim::dali::DrawsAnswer(first, second, EnabledFor(second));
    switch (cmd.answer) {
      case Answer::Value:  // the byte itself is used: the gear must send a value
        EXPECT_EQ(simAnswer, sim::dali::Answer::Value);
        break;
      case Answer::Yes:  // only that some gear answered: any backward frame will do
        EXPECT_TRUE(draws);
        break;
      case Answer::None:
        // A command draws no backward frame; the only queries sent without reading the answer are
        // the ones named as queries (QUERY CONTROL GEAR before an address change).
        if (draws) {
          EXPECT_EQ(cmd.name.substr(0, 6), "QUERY ");
        }
        break;
      default:
        ADD_FAILURE() << "a gateway answer kind on a DALI frame";
    }
  });
}

TEST(VocabularyAgreement, AddressFormsAreTheFrameKindsTheGearSee) {
  using sim::dali::FrameKind;
  for (uint8_t a = 0; a < 64; ++a) {
    EXPECT_EQ(sim::dali::KindOf(dali::ShortAddressCommand(a)), FrameKind::Command) << int(a);
    EXPECT_EQ(sim::dali::KindOf(dali::ShortAddressArc(a)), FrameKind::ArcPower) << int(a);
  }
  for (uint8_t g = 0; g < 16; ++g)
    EXPECT_EQ(sim::dali::KindOf(dali::GroupArc(g)), FrameKind::ArcPower) << int(g);
  EXPECT_EQ(sim::dali::KindOf(dali::kBroadcast), FrameKind::Command);
  EXPECT_EQ(sim::dali::KindOf(dali::kBroadcastArc), FrameKind::ArcPower);
  for (const dali::Command& cmd : dali::kCommands) {
    if (cmd.form == D1Form::Special) {
      EXPECT_EQ(sim::dali::KindOf(cmd.d1), FrameKind::Special) << cmd.name;
    }
  }
}

}  // namespace
