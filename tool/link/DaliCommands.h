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
  uint8_t d1;     // Special: the command byte; Broadcast/BroadcastArc: 0xFF/0xFE; else 0
  uint8_t d2;     // the opcode (first of a range); for data forms the usual or fixed data, else 0
  uint8_t count;  // consecutive opcodes (16 for the numbered commands), 1 otherwise
  bool d2IsData;  // D2 is a data byte (level, DTR value, search address) chosen by the caller
  uint8_t codes;  // kWith170 | kWith171 ...
  uint8_t code;   // the code the tool sends it with (the first of codes where two are allowed)
  Answer answer;
};

inline constexpr auto kCommands = std::to_array<Command>({
    // Special commands.
    {"TERMINATE", Form::Special, kTerminate, 0, 1, false, kWith170 | kWith171, gateway::kForward,
     Answer::None},
    {"DATA TRANSFER REGISTER (DTR)", Form::Special, kDataTransferRegister, 0, 1, true, kWith170,
     gateway::kForward, Answer::None},
    {"INITIALISE", Form::Special, kInitialise, kInitialiseAll, 1, true, kWith171,
     gateway::kForwardConfig, Answer::None},
    {"RANDOMISE", Form::Special, kRandomise, 0, 1, false, kWith171, gateway::kForwardConfig,
     Answer::None},
    {"COMPARE", Form::Special, kCompare, 0, 1, false, kWith170, gateway::kForward, Answer::Yes},
    {"WITHDRAW", Form::Special, kWithdraw, 0, 1, false, kWith170, gateway::kForward, Answer::None},
    {"SEARCHADDRH", Form::Special, kSearchAddrH, 0, 1, true, kWith170, gateway::kForward,
     Answer::None},
    {"SEARCHADDRM", Form::Special, kSearchAddrM, 0, 1, true, kWith170, gateway::kForward,
     Answer::None},
    {"SEARCHADDRL", Form::Special, kSearchAddrL, 0, 1, true, kWith170, gateway::kForward,
     Answer::None},
    {"PROGRAM SHORT ADDRESS", Form::Special, kProgramShortAddress, 0, 1, true, kWith170,
     gateway::kForward, Answer::None},
    {"QUERY SHORT ADDRESS", Form::Special, kQueryShortAddress, 0, 1, false, kWith170,
     gateway::kForward, Answer::Yes},
    {"ENABLE DEVICE TYPE", Form::Special, kEnableDeviceType, kDeviceTypeEmergency, 1, true,
     kWith170, gateway::kForward, Answer::None},
    // Broadcast.
    {"OFF", Form::Broadcast, kBroadcast, kOff, 1, false, kWith170, gateway::kForward, Answer::None},
    {"RECALL MAX LEVEL", Form::Broadcast, kBroadcast, kRecallMaxLevel, 1, false, kWith170,
     gateway::kForward, Answer::None},
    {"REMOVE FROM GROUP", Form::Broadcast, kBroadcast, kRemoveFromGroup, 16, false, kWith171,
     gateway::kForwardConfig, Answer::None},
    {"STORE THE DTR AS SHORT ADDRESS", Form::Broadcast, kBroadcast, kStoreDtrAsShortAddress, 1,
     false, kWith171, gateway::kForwardConfig, Answer::None},
    {"DIRECT ARC POWER", Form::BroadcastArc, kBroadcastArc, 0, 1, true, kWith170, gateway::kForward,
     Answer::None},
    // Device and group.
    {"DIRECT ARC POWER", Form::ShortArc, 0, 254, 1, true, kWith170 | kWith171, gateway::kForward,
     Answer::None},
    {"DIRECT ARC POWER", Form::GroupArc, 0, 254, 1, true, kWith170, gateway::kForward,
     Answer::None},
    {"OFF", Form::Short, 0, kOff, 1, false, kWith170, gateway::kForward, Answer::None},
    {"UP", Form::Short, 0, kUp, 1, false, kWith170, gateway::kForward, Answer::None},
    {"DOWN", Form::Short, 0, kDown, 1, false, kWith170, gateway::kForward, Answer::None},
    {"STEP UP", Form::Short, 0, kStepUp, 1, false, kWith170, gateway::kForward, Answer::None},
    {"STEP DOWN", Form::Short, 0, kStepDown, 1, false, kWith170, gateway::kForward, Answer::None},
    {"RECALL MAX LEVEL", Form::Short, 0, kRecallMaxLevel, 1, false, kWith170, gateway::kForward,
     Answer::None},
    {"RECALL MIN LEVEL", Form::Short, 0, kRecallMinLevel, 1, false, kWith170, gateway::kForward,
     Answer::None},
    {"STEP DOWN AND OFF", Form::Short, 0, kStepDownAndOff, 1, false, kWith170, gateway::kForward,
     Answer::None},
    {"ON AND STEP UP", Form::Short, 0, kOnAndStepUp, 1, false, kWith170, gateway::kForward,
     Answer::None},
    {"GO TO SCENE", Form::Short, 0, kGoToScene, 16, false, kWith170, gateway::kForward,
     Answer::None},
    {"STORE THE DTR AS MAX LEVEL", Form::Short, 0, kStoreDtrAsMaxLevel, 1, false, kWith171,
     gateway::kForwardConfig, Answer::None},
    {"STORE THE DTR AS MIN LEVEL", Form::Short, 0, kStoreDtrAsMinLevel, 1, false, kWith171,
     gateway::kForwardConfig, Answer::None},
    {"STORE THE DTR AS SYSTEM FAILURE LEVEL", Form::Short, 0, kStoreDtrAsSystemFailureLevel, 1,
     false, kWith171, gateway::kForwardConfig, Answer::None},
    {"STORE THE DTR AS POWER ON LEVEL", Form::Short, 0, kStoreDtrAsPowerOnLevel, 1, false, kWith171,
     gateway::kForwardConfig, Answer::None},
    {"STORE THE DTR AS FADE TIME", Form::Short, 0, kStoreDtrAsFadeTime, 1, false, kWith171,
     gateway::kForwardConfig, Answer::None},
    {"STORE THE DTR AS FADE RATE", Form::Short, 0, kStoreDtrAsFadeRate, 1, false, kWith171,
     gateway::kForwardConfig, Answer::None},
    {"STORE THE DTR AS SCENE", Form::Short, 0, kStoreDtrAsScene, 16, false, kWith171,
     gateway::kForwardConfig, Answer::None},
    {"ADD TO GROUP", Form::Short, 0, kAddToGroup, 16, false, kWith171, gateway::kForwardConfig,
     Answer::None},
    {"REMOVE FROM GROUP", Form::Short, 0, kRemoveFromGroup, 16, false, kWith171,
     gateway::kForwardConfig, Answer::None},
    {"STORE THE DTR AS SHORT ADDRESS", Form::Short, 0, kStoreDtrAsShortAddress, 1, false, kWith171,
     gateway::kForwardConfig, Answer::None},
    {"QUERY STATUS", Form::Short, 0, kQueryStatus, 1, false, kWith170, gateway::kForward,
     Answer::Value},
    {"QUERY CONTROL GEAR", Form::Short, 0, kQueryControlGear, 1, false, kWith170, gateway::kForward,
     Answer::None},
    {"QUERY DEVICE TYPE", Form::Short, 0, kQueryDeviceType, 1, false, kWith170, gateway::kForward,
     Answer::Value},
    {"QUERY ACTUAL LEVEL", Form::Short, 0, kQueryActualLevel, 1, false, kWith170, gateway::kForward,
     Answer::Value},
    {"QUERY MAX LEVEL", Form::Short, 0, kQueryMaxLevel, 1, false, kWith170, gateway::kForward,
     Answer::Value},
    {"QUERY MIN LEVEL", Form::Short, 0, kQueryMinLevel, 1, false, kWith170, gateway::kForward,
     Answer::Value},
    {"QUERY POWER ON LEVEL", Form::Short, 0, kQueryPowerOnLevel, 1, false, kWith170,
     gateway::kForward, Answer::Value},
    {"QUERY SYSTEM FAILURE LEVEL", Form::Short, 0, kQuerySystemFailureLevel, 1, false, kWith170,
     gateway::kForward, Answer::Value},
    {"QUERY FADE TIME/FADE RATE", Form::Short, 0, kQueryFadeTimeFadeRate, 1, false, kWith170,
     gateway::kForward, Answer::Value},
    {"QUERY SCENE LEVEL", Form::Short, 0, kQuerySceneLevel, 16, false, kWith170, gateway::kForward,
     Answer::Value},
    {"QUERY GROUPS 0-7", Form::Short, 0, kQueryGroups0To7, 1, false, kWith170, gateway::kForward,
     Answer::Value},
    {"QUERY GROUPS 8-15", Form::Short, 0, kQueryGroups8To15, 1, false, kWith170, gateway::kForward,
     Answer::Value},
    {"START FUNCTION TEST", Form::Short, 0, kStartFunctionTest, 1, false, kWith171,
     gateway::kForwardConfig, Answer::None},
    {"START DURATION TEST", Form::Short, 0, kStartDurationTest, 1, false, kWith171,
     gateway::kForwardConfig, Answer::None},
    {"STOP TEST", Form::Short, 0, kStopTest, 1, false, kWith171, gateway::kForwardConfig,
     Answer::None},
    {"QUERY BATTERY CHARGE", Form::Short, 0, kQueryBatteryCharge, 1, false, kWith170,
     gateway::kForward, Answer::Value},
    {"QUERY DURATION TEST RESULT", Form::Short, 0, kQueryDurationTestResult, 1, false, kWith170,
     gateway::kForward, Answer::Value},
    {"QUERY LAMP EMERGENCY TIME", Form::Short, 0, kQueryLampEmergencyTime, 1, false, kWith170,
     gateway::kForward, Answer::Value},
    {"QUERY LAMP TOTAL OPERATION TIME", Form::Short, 0, kQueryLampTotalOperationTime, 1, false,
     kWith170, gateway::kForward, Answer::Value},
    {"QUERY EMERGENCY LEVEL", Form::Short, 0, kQueryEmergencyLevel, 1, false, kWith170,
     gateway::kForward, Answer::Value},
    {"QUERY EMERGENCY MIN LEVEL", Form::Short, 0, kQueryEmergencyMinLevel, 1, false, kWith170,
     gateway::kForward, Answer::Value},
    {"QUERY EMERGENCY MAX LEVEL", Form::Short, 0, kQueryEmergencyMaxLevel, 1, false, kWith170,
     gateway::kForward, Answer::Value},
    {"QUERY RATED DURATION", Form::Short, 0, kQueryRatedDuration, 1, false, kWith170,
     gateway::kForward, Answer::Value},
    {"QUERY EMERGENCY MODE", Form::Short, 0, kQueryEmergencyMode, 1, false, kWith170,
     gateway::kForward, Answer::Value},
    {"QUERY FEATURES", Form::Short, 0, kQueryFeatures, 1, false, kWith170, gateway::kForward,
     Answer::Value},
    {"QUERY EMERGENCY STATUS", Form::Short, 0, kQueryEmergencyStatus, 1, false, kWith170,
     gateway::kForward, Answer::Value},
    // The gateway's own search.
    {"FAST SEARCH SUPPORTED", Form::FastSearch, gateway::kFastSearchD1, gateway::kFastSearchD2, 1,
     false, kWith172, gateway::kFastSearchQuery, Answer::Supported},
    {"FAST SEARCH", Form::FastSearch, gateway::kFastSearchD1, gateway::kFastSearchD2, 1, false,
     kWith173, gateway::kFastSearch, Answer::Finished},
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
