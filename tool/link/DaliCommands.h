#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Every frame the tool sends to the gateway, in one place: the gateway codes carried in C and the
// DALI forward-frame bytes (IEC 62386-102, and -202 for emergency units) carried in D1 and D2.
// Operations name a command from here and never write its bytes themselves.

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

inline constexpr auto kCommands = std::to_array<Command>({
    // Special commands.
    Special("TERMINATE", kTerminate).AlsoTwice(),
    SpecialData("DATA TRANSFER REGISTER (DTR)", kDataTransferRegister),
    SpecialData("INITIALISE", kInitialise, kInitialiseAll).Twice(),
    Special("RANDOMISE", kRandomise).Twice(),
    Special("COMPARE", kCompare).Reads(Answer::Yes),
    Special("WITHDRAW", kWithdraw),
    SpecialData("SEARCHADDRH", kSearchAddrH),
    SpecialData("SEARCHADDRM", kSearchAddrM),
    SpecialData("SEARCHADDRL", kSearchAddrL),
    SpecialData("PROGRAM SHORT ADDRESS", kProgramShortAddress),
    Special("QUERY SHORT ADDRESS", kQueryShortAddress).Reads(Answer::Yes),
    SpecialData("ENABLE DEVICE TYPE", kEnableDeviceType, kDeviceTypeEmergency),
    // Broadcast.
    Broadcast("OFF", kOff),
    Broadcast("RECALL MAX LEVEL", kRecallMaxLevel),
    Broadcast("REMOVE FROM GROUP", kRemoveFromGroup, 16).Twice(),
    Broadcast("STORE THE DTR AS SHORT ADDRESS", kStoreDtrAsShortAddress).Twice(),
    ArcPower(Form::BroadcastArc),
    // Device and group.
    ArcPower(Form::ShortArc, 254).AlsoTwice(),
    ArcPower(Form::GroupArc, 254),
    Device("OFF", kOff),
    Device("UP", kUp),
    Device("DOWN", kDown),
    Device("STEP UP", kStepUp),
    Device("STEP DOWN", kStepDown),
    Device("RECALL MAX LEVEL", kRecallMaxLevel),
    Device("RECALL MIN LEVEL", kRecallMinLevel),
    Device("STEP DOWN AND OFF", kStepDownAndOff),
    Device("ON AND STEP UP", kOnAndStepUp),
    Device("GO TO SCENE", kGoToScene, 16),
    Device("STORE THE DTR AS MAX LEVEL", kStoreDtrAsMaxLevel).Twice(),
    Device("STORE THE DTR AS MIN LEVEL", kStoreDtrAsMinLevel).Twice(),
    Device("STORE THE DTR AS SYSTEM FAILURE LEVEL", kStoreDtrAsSystemFailureLevel).Twice(),
    Device("STORE THE DTR AS POWER ON LEVEL", kStoreDtrAsPowerOnLevel).Twice(),
    Device("STORE THE DTR AS FADE TIME", kStoreDtrAsFadeTime).Twice(),
    Device("STORE THE DTR AS FADE RATE", kStoreDtrAsFadeRate).Twice(),
    Device("STORE THE DTR AS SCENE", kStoreDtrAsScene, 16).Twice(),
    Device("ADD TO GROUP", kAddToGroup, 16).Twice(),
    Device("REMOVE FROM GROUP", kRemoveFromGroup, 16).Twice(),
    Device("STORE THE DTR AS SHORT ADDRESS", kStoreDtrAsShortAddress).Twice(),
    Device("QUERY STATUS", kQueryStatus).Reads(Answer::Value),
    Device("QUERY CONTROL GEAR", kQueryControlGear),
    Device("QUERY DEVICE TYPE", kQueryDeviceType).Reads(Answer::Value),
    Device("QUERY ACTUAL LEVEL", kQueryActualLevel).Reads(Answer::Value),
    Device("QUERY MAX LEVEL", kQueryMaxLevel).Reads(Answer::Value),
    Device("QUERY MIN LEVEL", kQueryMinLevel).Reads(Answer::Value),
    Device("QUERY POWER ON LEVEL", kQueryPowerOnLevel).Reads(Answer::Value),
    Device("QUERY SYSTEM FAILURE LEVEL", kQuerySystemFailureLevel).Reads(Answer::Value),
    Device("QUERY FADE TIME/FADE RATE", kQueryFadeTimeFadeRate).Reads(Answer::Value),
    Device("QUERY SCENE LEVEL", kQuerySceneLevel, 16).Reads(Answer::Value),
    Device("QUERY GROUPS 0-7", kQueryGroups0To7).Reads(Answer::Value),
    Device("QUERY GROUPS 8-15", kQueryGroups8To15).Reads(Answer::Value),
    Device("START FUNCTION TEST", kStartFunctionTest).Twice(),
    Device("START DURATION TEST", kStartDurationTest).Twice(),
    Device("STOP TEST", kStopTest).Twice(),
    Device("QUERY BATTERY CHARGE", kQueryBatteryCharge).Reads(Answer::Value),
    Device("QUERY DURATION TEST RESULT", kQueryDurationTestResult).Reads(Answer::Value),
    Device("QUERY LAMP EMERGENCY TIME", kQueryLampEmergencyTime).Reads(Answer::Value),
    Device("QUERY LAMP TOTAL OPERATION TIME", kQueryLampTotalOperationTime).Reads(Answer::Value),
    Device("QUERY EMERGENCY LEVEL", kQueryEmergencyLevel).Reads(Answer::Value),
    Device("QUERY EMERGENCY MIN LEVEL", kQueryEmergencyMinLevel).Reads(Answer::Value),
    Device("QUERY EMERGENCY MAX LEVEL", kQueryEmergencyMaxLevel).Reads(Answer::Value),
    Device("QUERY RATED DURATION", kQueryRatedDuration).Reads(Answer::Value),
    Device("QUERY EMERGENCY MODE", kQueryEmergencyMode).Reads(Answer::Value),
    Device("QUERY FEATURES", kQueryFeatures).Reads(Answer::Value),
    Device("QUERY EMERGENCY STATUS", kQueryEmergencyStatus).Reads(Answer::Value),
    // The gateway's own search.
    GatewaySearch("FAST SEARCH SUPPORTED", gateway::kFastSearchQuery, Answer::Supported),
    GatewaySearch("FAST SEARCH", gateway::kFastSearch, Answer::Finished),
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

// The gateway code the tool sends a device command with (170 for anything not in the table).
constexpr uint8_t CodeOfOpcode(uint8_t d2) {
  const Command* cmd = FindOpcode(Form::Short, d2);
  return cmd ? cmd->code : gateway::kForward;
}
// The gateway code the tool sends a special command with.
constexpr uint8_t CodeOfSpecial(uint8_t d1) {
  const Command* cmd = FindSpecial(d1);
  return cmd ? cmd->code : gateway::kForward;
}

}  // namespace tool::dali
