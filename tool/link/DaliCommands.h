#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Every frame the tool sends to the gateway, in one place: the gateway codes carried in C and the
// DALI forward-frame bytes (IEC 62386-102, and -202 for emergency units) carried in D1 and D2.
// Operations build their frames with the builders of tool::cmd at the end (`cmd::AddToGroup(a,
// g)`, `cmd::Initialise(dali::kInitialiseAll)`), which take the gateway code, the address form
// and the answer kind from the command's row; they never write a code, an address byte or an
// opcode themselves (the test frames_from_table checks the tool's sources for it).

namespace tool::gateway {

// Header value of every request (the hidden edit Edit2 holds "255"); only its low byte travels.
inline constexpr int32_t kHeaderValue = 255;

// Gateway command codes (C).
inline constexpr uint8_t kForward = 170;          // transmit D1 D2 once; all queries
inline constexpr uint8_t kForwardConfig = 171;    // transmit D1 D2 as a configuration command
inline constexpr uint8_t kFastSearchQuery = 172;  // does the gateway run the search itself?
inline constexpr uint8_t kFastSearch = 173;       // start and poll the gateway's own search

// D1 and D2 of the fast-search requests (codes 172 and 173) and the answers the tool looks for.
inline constexpr uint8_t kFastSearchD1 = 18;
inline constexpr uint8_t kFastSearchD2 = 52;
inline constexpr uint8_t kFastSearchSupportedD1 = 52;
inline constexpr uint8_t kFastSearchSupportedD2 = 18;
inline constexpr uint8_t kFastSearchFinishedD1 = 86;
inline constexpr uint8_t kFastSearchFinishedD2 = 52;

// Answer rule: D1 = 0xFF means the device answered and D2 holds its backward frame.
inline constexpr uint8_t kAnswered = 0xFF;

}  // namespace tool::gateway

namespace tool::dali {

// ---- D1 forms ---------------------------------------------------------------------------------

inline constexpr uint8_t kBroadcast = 0xFF;     // broadcast, command
inline constexpr uint8_t kBroadcastArc = 0xFE;  // broadcast, direct arc power

// Short address a (0..63), command: D2 is the command number.
constexpr uint8_t ShortAddressCommand(uint8_t a) {
  return static_cast<uint8_t>(2 * a + 1);
}
// Short address a (0..63), direct arc power: D2 is the level.
constexpr uint8_t ShortAddressArc(uint8_t a) {
  return static_cast<uint8_t>(2 * a);
}
// Group g (0..15), direct arc power. The group command form is never sent.
constexpr uint8_t GroupArc(uint8_t g) {
  return static_cast<uint8_t>(0x80 + ((2 * g) & 0x1E));
}

// ---- Special commands (D1 is the command, D2 its data) ----------------------------------------

inline constexpr uint8_t kTerminate = 0xA1;
inline constexpr uint8_t kDataTransferRegister = 0xA3;  // DTR
inline constexpr uint8_t kInitialise = 0xA5;
inline constexpr uint8_t kRandomise = 0xA7;
inline constexpr uint8_t kCompare = 0xA9;
inline constexpr uint8_t kWithdraw = 0xAB;
inline constexpr uint8_t kSearchAddrH = 0xB1;
inline constexpr uint8_t kSearchAddrM = 0xB3;
inline constexpr uint8_t kSearchAddrL = 0xB5;
inline constexpr uint8_t kProgramShortAddress = 0xB7;
inline constexpr uint8_t kQueryShortAddress = 0xBB;
inline constexpr uint8_t kEnableDeviceType = 0xC1;

// Data bytes of special commands.
inline constexpr uint8_t kInitialiseAll = 0x00;
inline constexpr uint8_t kInitialiseUnaddressed = 0xFF;  // devices without a short address
inline constexpr uint8_t kDtrMask = 0xFF;
inline constexpr uint8_t kDeviceTypeEmergency = 1;
// Data of DTR and PROGRAM SHORT ADDRESS for a new short address a.
constexpr uint8_t ShortAddressData(uint8_t a) {
  return ShortAddressCommand(a);
}

// ---- Commands (D2 with D1 = 2a + 1 or 0xFF) ---------------------------------------------------

inline constexpr uint8_t kOff = 0;
inline constexpr uint8_t kUp = 1;
inline constexpr uint8_t kDown = 2;
inline constexpr uint8_t kStepUp = 3;
inline constexpr uint8_t kStepDown = 4;
inline constexpr uint8_t kRecallMaxLevel = 5;
inline constexpr uint8_t kRecallMinLevel = 6;
inline constexpr uint8_t kStepDownAndOff = 7;
inline constexpr uint8_t kOnAndStepUp = 8;
inline constexpr uint8_t kGoToScene = 16;  // + scene 0..15
inline constexpr uint8_t kStoreDtrAsMaxLevel = 42;
inline constexpr uint8_t kStoreDtrAsMinLevel = 43;
inline constexpr uint8_t kStoreDtrAsSystemFailureLevel = 44;
inline constexpr uint8_t kStoreDtrAsPowerOnLevel = 45;
inline constexpr uint8_t kStoreDtrAsFadeTime = 46;
inline constexpr uint8_t kStoreDtrAsFadeRate = 47;
inline constexpr uint8_t kStoreDtrAsScene = 64;   // + scene 0..15
inline constexpr uint8_t kAddToGroup = 96;        // + group 0..15
inline constexpr uint8_t kRemoveFromGroup = 112;  // + group 0..15
inline constexpr uint8_t kStoreDtrAsShortAddress = 128;
inline constexpr uint8_t kQueryStatus = 144;
inline constexpr uint8_t kQueryControlGear = 145;
inline constexpr uint8_t kQueryDeviceType = 153;
inline constexpr uint8_t kQueryActualLevel = 160;
inline constexpr uint8_t kQueryMaxLevel = 161;
inline constexpr uint8_t kQueryMinLevel = 162;
inline constexpr uint8_t kQueryPowerOnLevel = 163;
inline constexpr uint8_t kQuerySystemFailureLevel = 164;
inline constexpr uint8_t kQueryFadeTimeFadeRate = 165;
inline constexpr uint8_t kQuerySceneLevel = 176;  // + scene 0..15
inline constexpr uint8_t kQueryGroups0To7 = 192;
inline constexpr uint8_t kQueryGroups8To15 = 193;

// Emergency units (device type 1; each follows ENABLE DEVICE TYPE 1).
inline constexpr uint8_t kStartFunctionTest = 227;
inline constexpr uint8_t kStartDurationTest = 228;
inline constexpr uint8_t kStopTest = 229;
inline constexpr uint8_t kQueryBatteryCharge = 241;
inline constexpr uint8_t kQueryDurationTestResult = 243;
inline constexpr uint8_t kQueryLampEmergencyTime = 244;
inline constexpr uint8_t kQueryLampTotalOperationTime = 245;
inline constexpr uint8_t kQueryEmergencyLevel = 246;
inline constexpr uint8_t kQueryEmergencyMinLevel = 247;
inline constexpr uint8_t kQueryEmergencyMaxLevel = 248;
inline constexpr uint8_t kQueryRatedDuration = 249;
inline constexpr uint8_t kQueryEmergencyMode = 250;
inline constexpr uint8_t kQueryFeatures = 251;
inline constexpr uint8_t kQueryEmergencyStatus = 253;

// Opcodes of the numbered commands (n = scene or group 0..15).
constexpr uint8_t GoToScene(uint8_t n) {
  return static_cast<uint8_t>(kGoToScene + n);
}
constexpr uint8_t StoreDtrAsScene(uint8_t n) {
  return static_cast<uint8_t>(kStoreDtrAsScene + n);
}
constexpr uint8_t AddToGroup(uint8_t g) {
  return static_cast<uint8_t>(kAddToGroup + g);
}
constexpr uint8_t RemoveFromGroup(uint8_t g) {
  return static_cast<uint8_t>(kRemoveFromGroup + g);
}
constexpr uint8_t QuerySceneLevel(uint8_t n) {
  return static_cast<uint8_t>(kQuerySceneLevel + n);
}

// ---- The table ---------------------------------------------------------------------------------

// How D1 is formed.
enum class Form : uint8_t {
  Special,       // D1 = the special command byte, D2 its data
  Broadcast,     // D1 = 0xFF, D2 the command
  BroadcastArc,  // D1 = 0xFE, D2 the level
  Short,         // D1 = 2a + 1, D2 the command
  ShortArc,      // D1 = 2a, D2 the level
  GroupArc,      // D1 = 0x80 + ((2g) & 0x1E), D2 the level
  FastSearch,    // codes 172 and 173: D1 = 18, D2 = 52
};

// What the callers read from the answer.
enum class Answer : uint8_t {
  None,       // commands: the answer is not looked at
  Yes,        // D1 = 0xFF: some (or the selected) device answered
  Value,      // D1 = 0xFF: D2 holds the device's backward frame
  Supported,  // code 172: D1 = 52 and D2 = 18 when the gateway searches by itself
  Finished,   // code 173: D1 = 86 and D2 = 52 when the gateway's search has ended
};

// Gateway codes a frame may go with (a row may allow both).
inline constexpr uint8_t kWith170 = 1;
inline constexpr uint8_t kWith171 = 2;
inline constexpr uint8_t kWith172 = 4;
inline constexpr uint8_t kWith173 = 8;

struct Command {
  std::string_view name;  // IEC 62386 name
  Form form;
  uint8_t d1 = 0;  // Special: the command byte; Broadcast/BroadcastArc: 0xFF/0xFE; else 0
  uint8_t d2 = 0;  // the opcode (first of a range); for data forms the usual or fixed data, else 0
  uint8_t count = 1;         // consecutive opcodes (16 for the numbered commands), 1 otherwise
  bool d2IsData = false;     // D2 is a data byte (level, DTR value, search address) of the caller
  uint8_t codes = kWith170;  // kWith170 | kWith171 ...
  uint8_t code = gateway::kForward;  // the code the tool sends it with
  Answer answer = Answer::None;

  // A configuration command: IEC 62386-102 wants it twice within 100 ms, so it goes with 171.
  constexpr Command Twice() const {
    Command c = *this;
    c.codes = kWith171;
    c.code = gateway::kForwardConfig;
    return c;
  }
  // Sent with 170 as a rule and with 171 where a caller says so.
  constexpr Command AlsoTwice() const {
    Command c = *this;
    c.codes = kWith170 | kWith171;
    return c;
  }
  // A query: what the callers read from the answer.
  constexpr Command Reads(Answer a) const {
    Command c = *this;
    c.answer = a;
    return c;
  }
};

// The rows of the table, by the form of their frame.
constexpr Command Special(std::string_view name, uint8_t byte) {
  return {.name = name, .form = Form::Special, .d1 = byte};
}
// A special command whose D2 is a data byte (`usual`: the value it is normally sent with).
constexpr Command SpecialData(std::string_view name, uint8_t byte, uint8_t usual = 0) {
  return {.name = name, .form = Form::Special, .d1 = byte, .d2 = usual, .d2IsData = true};
}
constexpr Command Broadcast(std::string_view name, uint8_t opcode, uint8_t count = 1) {
  return {.name = name, .form = Form::Broadcast, .d1 = kBroadcast, .d2 = opcode, .count = count};
}
// Command `opcode` (a range of `count` numbered ones) to a device, D1 = 2a + 1.
constexpr Command Device(std::string_view name, uint8_t opcode, uint8_t count = 1) {
  return {.name = name, .form = Form::Short, .d2 = opcode, .count = count};
}
// DIRECT ARC POWER in one of the arc forms; D2 is the level (`usual`: the level of "On").
constexpr Command ArcPower(Form form, uint8_t usual = 0) {
  return {.name = "DIRECT ARC POWER",
          .form = form,
          .d1 = form == Form::BroadcastArc ? kBroadcastArc : uint8_t{0},
          .d2 = usual,
          .d2IsData = true};
}
// The gateway's own search (codes 172 and 173, D1 = 18, D2 = 52).
constexpr Command GatewaySearch(std::string_view name, uint8_t code, Answer answer) {
  return {.name = name,
          .form = Form::FastSearch,
          .d1 = gateway::kFastSearchD1,
          .d2 = gateway::kFastSearchD2,
          .codes = code == gateway::kFastSearchQuery ? kWith172 : kWith173,
          .code = code,
          .answer = answer};
}

// The rows of the table, one per command and address form, by name. The builders of tool::cmd
// refer to them; kCommands lists them all.
namespace row {
// Special commands.
inline constexpr Command Terminate = Special("TERMINATE", kTerminate).AlsoTwice();
inline constexpr Command Dtr = SpecialData("DATA TRANSFER REGISTER (DTR)", kDataTransferRegister);
inline constexpr Command Initialise =
    SpecialData("INITIALISE", kInitialise, kInitialiseAll).Twice();
inline constexpr Command Randomise = Special("RANDOMISE", kRandomise).Twice();
inline constexpr Command Compare = Special("COMPARE", kCompare).Reads(Answer::Yes);
inline constexpr Command Withdraw = Special("WITHDRAW", kWithdraw);
inline constexpr Command SearchAddrH = SpecialData("SEARCHADDRH", kSearchAddrH);
inline constexpr Command SearchAddrM = SpecialData("SEARCHADDRM", kSearchAddrM);
inline constexpr Command SearchAddrL = SpecialData("SEARCHADDRL", kSearchAddrL);
inline constexpr Command ProgramShortAddress =
    SpecialData("PROGRAM SHORT ADDRESS", kProgramShortAddress);
inline constexpr Command QueryShortAddress =
    Special("QUERY SHORT ADDRESS", kQueryShortAddress).Reads(Answer::Yes);
inline constexpr Command EnableDeviceType =
    SpecialData("ENABLE DEVICE TYPE", kEnableDeviceType, kDeviceTypeEmergency);
// Broadcast.
inline constexpr Command BroadcastOff = Broadcast("OFF", kOff);
inline constexpr Command BroadcastRecallMaxLevel = Broadcast("RECALL MAX LEVEL", kRecallMaxLevel);
inline constexpr Command BroadcastRemoveFromGroup =
    Broadcast("REMOVE FROM GROUP", kRemoveFromGroup, 16).Twice();
inline constexpr Command BroadcastStoreDtrAsShortAddress =
    Broadcast("STORE THE DTR AS SHORT ADDRESS", kStoreDtrAsShortAddress).Twice();
inline constexpr Command BroadcastArcPower = dali::ArcPower(Form::BroadcastArc);
// Device and group.
inline constexpr Command ShortArcPower = dali::ArcPower(Form::ShortArc, 254).AlsoTwice();
inline constexpr Command GroupArcPower = dali::ArcPower(Form::GroupArc, 254);
inline constexpr Command Off = Device("OFF", kOff);
inline constexpr Command Up = Device("UP", kUp);
inline constexpr Command Down = Device("DOWN", kDown);
inline constexpr Command StepUp = Device("STEP UP", kStepUp);
inline constexpr Command StepDown = Device("STEP DOWN", kStepDown);
inline constexpr Command RecallMaxLevel = Device("RECALL MAX LEVEL", kRecallMaxLevel);
inline constexpr Command RecallMinLevel = Device("RECALL MIN LEVEL", kRecallMinLevel);
inline constexpr Command StepDownAndOff = Device("STEP DOWN AND OFF", kStepDownAndOff);
inline constexpr Command OnAndStepUp = Device("ON AND STEP UP", kOnAndStepUp);
inline constexpr Command GoToScene = Device("GO TO SCENE", kGoToScene, 16);
inline constexpr Command StoreDtrAsMaxLevel =
    Device("STORE THE DTR AS MAX LEVEL", kStoreDtrAsMaxLevel).Twice();
inline constexpr Command StoreDtrAsMinLevel =
    Device("STORE THE DTR AS MIN LEVEL", kStoreDtrAsMinLevel).Twice();
inline constexpr Command StoreDtrAsSystemFailureLevel =
    Device("STORE THE DTR AS SYSTEM FAILURE LEVEL", kStoreDtrAsSystemFailureLevel).Twice();
inline constexpr Command StoreDtrAsPowerOnLevel =
    Device("STORE THE DTR AS POWER ON LEVEL", kStoreDtrAsPowerOnLevel).Twice();
inline constexpr Command StoreDtrAsFadeTime =
    Device("STORE THE DTR AS FADE TIME", kStoreDtrAsFadeTime).Twice();
inline constexpr Command StoreDtrAsFadeRate =
    Device("STORE THE DTR AS FADE RATE", kStoreDtrAsFadeRate).Twice();
inline constexpr Command StoreDtrAsScene =
    Device("STORE THE DTR AS SCENE", kStoreDtrAsScene, 16).Twice();
inline constexpr Command AddToGroup = Device("ADD TO GROUP", kAddToGroup, 16).Twice();
inline constexpr Command RemoveFromGroup =
    Device("REMOVE FROM GROUP", kRemoveFromGroup, 16).Twice();
inline constexpr Command StoreDtrAsShortAddress =
    Device("STORE THE DTR AS SHORT ADDRESS", kStoreDtrAsShortAddress).Twice();
inline constexpr Command QueryStatus = Device("QUERY STATUS", kQueryStatus).Reads(Answer::Value);
inline constexpr Command QueryControlGear = Device("QUERY CONTROL GEAR", kQueryControlGear);
inline constexpr Command QueryDeviceType =
    Device("QUERY DEVICE TYPE", kQueryDeviceType).Reads(Answer::Value);
inline constexpr Command QueryActualLevel =
    Device("QUERY ACTUAL LEVEL", kQueryActualLevel).Reads(Answer::Value);
inline constexpr Command QueryMaxLevel =
    Device("QUERY MAX LEVEL", kQueryMaxLevel).Reads(Answer::Value);
inline constexpr Command QueryMinLevel =
    Device("QUERY MIN LEVEL", kQueryMinLevel).Reads(Answer::Value);
inline constexpr Command QueryPowerOnLevel =
    Device("QUERY POWER ON LEVEL", kQueryPowerOnLevel).Reads(Answer::Value);
inline constexpr Command QuerySystemFailureLevel =
    Device("QUERY SYSTEM FAILURE LEVEL", kQuerySystemFailureLevel).Reads(Answer::Value);
inline constexpr Command QueryFadeTimeFadeRate =
    Device("QUERY FADE TIME/FADE RATE", kQueryFadeTimeFadeRate).Reads(Answer::Value);
inline constexpr Command QuerySceneLevel =
    Device("QUERY SCENE LEVEL", kQuerySceneLevel, 16).Reads(Answer::Value);
inline constexpr Command QueryGroups0To7 =
    Device("QUERY GROUPS 0-7", kQueryGroups0To7).Reads(Answer::Value);
inline constexpr Command QueryGroups8To15 =
    Device("QUERY GROUPS 8-15", kQueryGroups8To15).Reads(Answer::Value);
inline constexpr Command StartFunctionTest =
    Device("START FUNCTION TEST", kStartFunctionTest).Twice();
inline constexpr Command StartDurationTest =
    Device("START DURATION TEST", kStartDurationTest).Twice();
inline constexpr Command StopTest = Device("STOP TEST", kStopTest).Twice();
inline constexpr Command QueryBatteryCharge =
    Device("QUERY BATTERY CHARGE", kQueryBatteryCharge).Reads(Answer::Value);
inline constexpr Command QueryDurationTestResult =
    Device("QUERY DURATION TEST RESULT", kQueryDurationTestResult).Reads(Answer::Value);
inline constexpr Command QueryLampEmergencyTime =
    Device("QUERY LAMP EMERGENCY TIME", kQueryLampEmergencyTime).Reads(Answer::Value);
inline constexpr Command QueryLampTotalOperationTime =
    Device("QUERY LAMP TOTAL OPERATION TIME", kQueryLampTotalOperationTime).Reads(Answer::Value);
inline constexpr Command QueryEmergencyLevel =
    Device("QUERY EMERGENCY LEVEL", kQueryEmergencyLevel).Reads(Answer::Value);
inline constexpr Command QueryEmergencyMinLevel =
    Device("QUERY EMERGENCY MIN LEVEL", kQueryEmergencyMinLevel).Reads(Answer::Value);
inline constexpr Command QueryEmergencyMaxLevel =
    Device("QUERY EMERGENCY MAX LEVEL", kQueryEmergencyMaxLevel).Reads(Answer::Value);
inline constexpr Command QueryRatedDuration =
    Device("QUERY RATED DURATION", kQueryRatedDuration).Reads(Answer::Value);
inline constexpr Command QueryEmergencyMode =
    Device("QUERY EMERGENCY MODE", kQueryEmergencyMode).Reads(Answer::Value);
inline constexpr Command QueryFeatures =
    Device("QUERY FEATURES", kQueryFeatures).Reads(Answer::Value);
inline constexpr Command QueryEmergencyStatus =
    Device("QUERY EMERGENCY STATUS", kQueryEmergencyStatus).Reads(Answer::Value);
// The gateway's own search.
inline constexpr Command FastSearchSupported =
    GatewaySearch("FAST SEARCH SUPPORTED", gateway::kFastSearchQuery, Answer::Supported);
inline constexpr Command FastSearch =
    GatewaySearch("FAST SEARCH", gateway::kFastSearch, Answer::Finished);
}  // namespace row

inline constexpr auto kCommands = std::to_array<Command>({
    row::Terminate,
    row::Dtr,
    row::Initialise,
    row::Randomise,
    row::Compare,
    row::Withdraw,
    row::SearchAddrH,
    row::SearchAddrM,
    row::SearchAddrL,
    row::ProgramShortAddress,
    row::QueryShortAddress,
    row::EnableDeviceType,
    row::BroadcastOff,
    row::BroadcastRecallMaxLevel,
    row::BroadcastRemoveFromGroup,
    row::BroadcastStoreDtrAsShortAddress,
    row::BroadcastArcPower,
    row::ShortArcPower,
    row::GroupArcPower,
    row::Off,
    row::Up,
    row::Down,
    row::StepUp,
    row::StepDown,
    row::RecallMaxLevel,
    row::RecallMinLevel,
    row::StepDownAndOff,
    row::OnAndStepUp,
    row::GoToScene,
    row::StoreDtrAsMaxLevel,
    row::StoreDtrAsMinLevel,
    row::StoreDtrAsSystemFailureLevel,
    row::StoreDtrAsPowerOnLevel,
    row::StoreDtrAsFadeTime,
    row::StoreDtrAsFadeRate,
    row::StoreDtrAsScene,
    row::AddToGroup,
    row::RemoveFromGroup,
    row::StoreDtrAsShortAddress,
    row::QueryStatus,
    row::QueryControlGear,
    row::QueryDeviceType,
    row::QueryActualLevel,
    row::QueryMaxLevel,
    row::QueryMinLevel,
    row::QueryPowerOnLevel,
    row::QuerySystemFailureLevel,
    row::QueryFadeTimeFadeRate,
    row::QuerySceneLevel,
    row::QueryGroups0To7,
    row::QueryGroups8To15,
    row::StartFunctionTest,
    row::StartDurationTest,
    row::StopTest,
    row::QueryBatteryCharge,
    row::QueryDurationTestResult,
    row::QueryLampEmergencyTime,
    row::QueryLampTotalOperationTime,
    row::QueryEmergencyLevel,
    row::QueryEmergencyMinLevel,
    row::QueryEmergencyMaxLevel,
    row::QueryRatedDuration,
    row::QueryEmergencyMode,
    row::QueryFeatures,
    row::QueryEmergencyStatus,
    row::FastSearchSupported,
    row::FastSearch,
});

// The kWith... bit of a gateway code (0 for a code the tool never sends).
constexpr uint8_t CodeBit(uint8_t c) {
  switch (c) {
    case gateway::kForward:
      return kWith170;
    case gateway::kForwardConfig:
      return kWith171;
    case gateway::kFastSearchQuery:
      return kWith172;
    case gateway::kFastSearch:
      return kWith173;
    default:
      return 0;
  }
}

// The form a request's D1 has (for a frame with code 170 or 171).
constexpr Form FormOfD1(uint8_t d1) {
  if (d1 == kBroadcast) return Form::Broadcast;
  if (d1 == kBroadcastArc) return Form::BroadcastArc;
  if (d1 < 0x80) return (d1 & 1) ? Form::Short : Form::ShortArc;
  if (d1 <= 0x9E && (d1 & 1) == 0) return Form::GroupArc;
  return Form::Special;
}

// The row of a request, or nullptr when the tool never sends such a frame.
constexpr const Command* FindCommand(uint8_t c, uint8_t d1, uint8_t d2) {
  const uint8_t bit = CodeBit(c);
  for (const Command& cmd : kCommands) {
    if ((cmd.codes & bit) == 0) continue;
    if (cmd.form == Form::FastSearch) {
      if (d1 == cmd.d1 && d2 == cmd.d2) return &cmd;
      continue;
    }
    if (FormOfD1(d1) != cmd.form) continue;
    if (cmd.form == Form::Special && d1 != cmd.d1) continue;
    if (cmd.d2IsData || (d2 >= cmd.d2 && d2 < cmd.d2 + cmd.count)) return &cmd;
  }
  return nullptr;
}

// The row of a command (Form::Short or Form::Broadcast) by its opcode, or nullptr.
constexpr const Command* FindOpcode(Form form, uint8_t d2) {
  for (const Command& cmd : kCommands)
    if (cmd.form == form && !cmd.d2IsData && d2 >= cmd.d2 && d2 < cmd.d2 + cmd.count) return &cmd;
  return nullptr;
}

// The row of a special command by its D1 byte, or nullptr.
constexpr const Command* FindSpecial(uint8_t d1) {
  for (const Command& cmd : kCommands)
    if (cmd.form == Form::Special && cmd.d1 == d1) return &cmd;
  return nullptr;
}

// ---- Requests ------------------------------------------------------------------------------

// One frame as the tool sends it: the gateway code, D1 and D2 of a row of the table, and what
// the caller reads from the answer. Only the builders of tool::cmd make one, from their row, so a
// frame whose code, address form or opcode is not in the table cannot be written.
class Request {
 public:
  constexpr uint8_t code() const { return code_; }
  constexpr uint8_t d1() const { return d1_; }
  constexpr uint8_t d2() const { return d2_; }
  constexpr Answer answer() const { return answer_; }
  // Whether the fields the gateway sent back say yes in this request's answer kind: a device
  // answered (D1 = 0xFF), the gateway searches by itself, its search has ended. A command's
  // answer is never looked at.
  constexpr bool Affirmed(uint8_t d1, uint8_t d2) const {
    switch (answer_) {
      case Answer::Yes:
      case Answer::Value:
        return d1 == gateway::kAnswered;
      case Answer::Supported:
        return d1 == gateway::kFastSearchSupportedD1 && d2 == gateway::kFastSearchSupportedD2;
      case Answer::Finished:
        return d1 == gateway::kFastSearchFinishedD1 && d2 == gateway::kFastSearchFinishedD2;
      case Answer::None:
        break;
    }
    return false;
  }

 private:
  friend struct RequestOf;
  constexpr Request(uint8_t code, uint8_t d1, uint8_t d2, Answer answer)
      : code_(code), d1_(d1), d2_(d2), answer_(answer) {}
  uint8_t code_;
  uint8_t d1_;
  uint8_t d2_;
  Answer answer_;
};

// How a row becomes a request: its code (or the configuration code where the row allows it), the
// D1 of its address form, its opcode or the caller's data. For the builders only.
struct RequestOf {
  // A special command or a gateway search: D1 is the row's own byte.
  static constexpr Request Own(const Command& row, uint8_t d2, uint8_t code) {
    return {code, row.d1, d2, row.answer};
  }
  static constexpr Request Own(const Command& row, uint8_t d2) { return Own(row, d2, row.code); }
  // An opcode row (n-th of its range) to the D1 of an address.
  static constexpr Request Opcode(const Command& row, uint8_t d1, uint8_t n = 0) {
    return {row.code, d1, static_cast<uint8_t>(row.d2 + n % row.count), row.answer};
  }
  // An arc power row: D1 of the address, D2 the level.
  static constexpr Request Arc(const Command& row, uint8_t d1, uint8_t level, uint8_t code) {
    return {code, d1, level, row.answer};
  }
};

// The command to one device (D1 = 2a + 1) of a row, for the tables of the operations that hold
// which command a button or a reading sends: cmd::QueryDeviceType(a), and for the numbered
// commands (scene or group n, 0..15) cmd::AddToGroup(a, g). A row of another form, or a numbered
// row taken as a single command, does not compile.
template <bool Numbered>
class BasicDeviceCommand {
 public:
  explicit consteval BasicDeviceCommand(const Command& row) : row_(&row) {
    if (row.form != Form::Short || row.d2IsData || (row.count > 1) != Numbered)
      throw "not a command to one device of this kind";
  }
  constexpr Request operator()(uint8_t a) const requires(!Numbered) {
    return RequestOf::Opcode(*row_, ShortAddressCommand(a));
  }
  constexpr Request operator()(uint8_t a, uint8_t n) const requires(Numbered) {
    return RequestOf::Opcode(*row_, ShortAddressCommand(a), n);
  }
  constexpr const Command& row() const { return *row_; }

 private:
  const Command* row_;
};
using DeviceCommand = BasicDeviceCommand<false>;
using NumberedDeviceCommand = BasicDeviceCommand<true>;

// A special command (D1 is its own byte) of a row: cmd::Compare(), and with a data byte in D2
// cmd::Dtr(value).
template <bool Data>
class BasicSpecialCommand {
 public:
  explicit consteval BasicSpecialCommand(const Command& row) : row_(&row) {
    if (row.form != Form::Special || row.d2IsData != Data) throw "not a special command";
  }
  constexpr Request operator()() const requires(!Data) { return RequestOf::Own(*row_, 0x00); }
  constexpr Request operator()(uint8_t data) const requires(Data) {
    return RequestOf::Own(*row_, data);
  }
  constexpr const Command& row() const { return *row_; }

 private:
  const Command* row_;
};
using SpecialCommand = BasicSpecialCommand<false>;
using SpecialDataCommand = BasicSpecialCommand<true>;

}  // namespace tool::dali

// The builders: one per command and address form of the table, named as IEC 62386 names the
// command. Whether a command goes twice (code 171), how it is addressed and what its answer means
// come from its row.
namespace tool::cmd {

using dali::DeviceCommand;
using dali::NumberedDeviceCommand;
using dali::Request;
using dali::RequestOf;
using dali::SpecialCommand;
using dali::SpecialDataCommand;
namespace row = dali::row;

// ---- Special commands: D1 is the command, D2 its data -----------------------------------------
inline constexpr SpecialCommand Terminate{row::Terminate};
// TERMINATE with the configuration code, where a search wants it to reach every gear for sure.
static_assert(row::Terminate.codes & dali::kWith171);
constexpr Request TerminateTwice() {
  return RequestOf::Own(row::Terminate, 0x00, gateway::kForwardConfig);
}
inline constexpr SpecialDataCommand Dtr{row::Dtr};
// dali::kInitialiseAll or dali::kInitialiseUnaddressed.
inline constexpr SpecialDataCommand Initialise{row::Initialise};
inline constexpr SpecialCommand Randomise{row::Randomise};
inline constexpr SpecialCommand Compare{row::Compare};
inline constexpr SpecialCommand Withdraw{row::Withdraw};
inline constexpr SpecialDataCommand SearchAddrH{row::SearchAddrH};
inline constexpr SpecialDataCommand SearchAddrM{row::SearchAddrM};
inline constexpr SpecialDataCommand SearchAddrL{row::SearchAddrL};
// data: 2a + 1 for short address a, 0xFF for none.
inline constexpr SpecialDataCommand ProgramShortAddress{row::ProgramShortAddress};
inline constexpr SpecialCommand QueryShortAddress{row::QueryShortAddress};
inline constexpr SpecialDataCommand EnableDeviceType{row::EnableDeviceType};

// ---- Broadcast ---------------------------------------------------------------------------------
constexpr Request BroadcastOff() {
  return RequestOf::Opcode(row::BroadcastOff, dali::kBroadcast);
}
constexpr Request BroadcastRecallMaxLevel() {
  return RequestOf::Opcode(row::BroadcastRecallMaxLevel, dali::kBroadcast);
}
constexpr Request BroadcastRemoveFromGroup(uint8_t g) {
  return RequestOf::Opcode(row::BroadcastRemoveFromGroup, dali::kBroadcast, g);
}
constexpr Request BroadcastStoreDtrAsShortAddress() {
  return RequestOf::Opcode(row::BroadcastStoreDtrAsShortAddress, dali::kBroadcast);
}
constexpr Request BroadcastArcPower(uint8_t level) {
  return RequestOf::Arc(row::BroadcastArcPower, dali::kBroadcastArc, level,
                        row::BroadcastArcPower.code);
}

// ---- DIRECT ARC POWER to a device or a group ---------------------------------------------------
constexpr Request ArcPower(uint8_t a, uint8_t level) {
  return RequestOf::Arc(row::ShortArcPower, dali::ShortAddressArc(a), level,
                        row::ShortArcPower.code);
}
// The device parameter panel sends its level with the configuration code.
static_assert(row::ShortArcPower.codes & dali::kWith171);
constexpr Request ArcPowerTwice(uint8_t a, uint8_t level) {
  return RequestOf::Arc(row::ShortArcPower, dali::ShortAddressArc(a), level,
                        gateway::kForwardConfig);
}
constexpr Request GroupArcPower(uint8_t g, uint8_t level) {
  return RequestOf::Arc(row::GroupArcPower, dali::GroupArc(g), level, row::GroupArcPower.code);
}

// ---- Commands to one device: cmd::QueryDeviceType(a), cmd::AddToGroup(a, g) -------------------
inline constexpr DeviceCommand Off{row::Off};
inline constexpr DeviceCommand Up{row::Up};
inline constexpr DeviceCommand Down{row::Down};
inline constexpr DeviceCommand StepUp{row::StepUp};
inline constexpr DeviceCommand StepDown{row::StepDown};
inline constexpr DeviceCommand RecallMaxLevel{row::RecallMaxLevel};
inline constexpr DeviceCommand RecallMinLevel{row::RecallMinLevel};
inline constexpr DeviceCommand StepDownAndOff{row::StepDownAndOff};
inline constexpr DeviceCommand OnAndStepUp{row::OnAndStepUp};
inline constexpr NumberedDeviceCommand GoToScene{row::GoToScene};
inline constexpr DeviceCommand StoreDtrAsMaxLevel{row::StoreDtrAsMaxLevel};
inline constexpr DeviceCommand StoreDtrAsMinLevel{row::StoreDtrAsMinLevel};
inline constexpr DeviceCommand StoreDtrAsSystemFailureLevel{row::StoreDtrAsSystemFailureLevel};
inline constexpr DeviceCommand StoreDtrAsPowerOnLevel{row::StoreDtrAsPowerOnLevel};
inline constexpr DeviceCommand StoreDtrAsFadeTime{row::StoreDtrAsFadeTime};
inline constexpr DeviceCommand StoreDtrAsFadeRate{row::StoreDtrAsFadeRate};
inline constexpr NumberedDeviceCommand StoreDtrAsScene{row::StoreDtrAsScene};
inline constexpr NumberedDeviceCommand AddToGroup{row::AddToGroup};
inline constexpr NumberedDeviceCommand RemoveFromGroup{row::RemoveFromGroup};
inline constexpr DeviceCommand StoreDtrAsShortAddress{row::StoreDtrAsShortAddress};
inline constexpr DeviceCommand QueryStatus{row::QueryStatus};
inline constexpr DeviceCommand QueryControlGear{row::QueryControlGear};
inline constexpr DeviceCommand QueryDeviceType{row::QueryDeviceType};
inline constexpr DeviceCommand QueryActualLevel{row::QueryActualLevel};
inline constexpr DeviceCommand QueryMaxLevel{row::QueryMaxLevel};
inline constexpr DeviceCommand QueryMinLevel{row::QueryMinLevel};
inline constexpr DeviceCommand QueryPowerOnLevel{row::QueryPowerOnLevel};
inline constexpr DeviceCommand QuerySystemFailureLevel{row::QuerySystemFailureLevel};
inline constexpr DeviceCommand QueryFadeTimeFadeRate{row::QueryFadeTimeFadeRate};
inline constexpr NumberedDeviceCommand QuerySceneLevel{row::QuerySceneLevel};
inline constexpr DeviceCommand QueryGroups0To7{row::QueryGroups0To7};
inline constexpr DeviceCommand QueryGroups8To15{row::QueryGroups8To15};
// Emergency units: each goes right after EnableDeviceType(dali::kDeviceTypeEmergency).
inline constexpr DeviceCommand StartFunctionTest{row::StartFunctionTest};
inline constexpr DeviceCommand StartDurationTest{row::StartDurationTest};
inline constexpr DeviceCommand StopTest{row::StopTest};
inline constexpr DeviceCommand QueryBatteryCharge{row::QueryBatteryCharge};
inline constexpr DeviceCommand QueryDurationTestResult{row::QueryDurationTestResult};
inline constexpr DeviceCommand QueryLampEmergencyTime{row::QueryLampEmergencyTime};
inline constexpr DeviceCommand QueryLampTotalOperationTime{row::QueryLampTotalOperationTime};
inline constexpr DeviceCommand QueryEmergencyLevel{row::QueryEmergencyLevel};
inline constexpr DeviceCommand QueryEmergencyMinLevel{row::QueryEmergencyMinLevel};
inline constexpr DeviceCommand QueryEmergencyMaxLevel{row::QueryEmergencyMaxLevel};
inline constexpr DeviceCommand QueryRatedDuration{row::QueryRatedDuration};
inline constexpr DeviceCommand QueryEmergencyMode{row::QueryEmergencyMode};
inline constexpr DeviceCommand QueryFeatures{row::QueryFeatures};
inline constexpr DeviceCommand QueryEmergencyStatus{row::QueryEmergencyStatus};

// ---- The gateway's own search (codes 172 and 173) ----------------------------------------------
constexpr Request FastSearchSupported() {
  return RequestOf::Own(row::FastSearchSupported, row::FastSearchSupported.d2);
}
constexpr Request FastSearch() {
  return RequestOf::Own(row::FastSearch, row::FastSearch.d2);
}

}  // namespace tool::cmd
