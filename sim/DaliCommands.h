#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The DALI forward-frame vocabulary the simulated gear understand: IEC 62386-102 for every gear,
// and for the application extended commands 224..255 the part of the device type enabled right
// before (IEC 62386-202 emergency units, device type 1; IEC 62386-207 LED modules, device type 6).
// One table for the addressed commands (second byte of a frame whose first byte is an address),
// one per device type for 224..255, and one for the special commands (first byte 0xA1..0xCB).
// The gear use it to know which frames must arrive twice; the gateway uses it to know what a
// frame is: a command, a query, or nothing any gear acts on.
namespace sim::dali {

enum class Answer : uint8_t {
  None,      // a command: no backward frame
  Value,     // a query answered with a byte
  YesNo,     // a query answered with YES (0xFF) or not at all
  Reserved,  // no command of the standard: no gear acts on it or answers it
};

// Device types with application extended commands of their own.
inline constexpr uint8_t kDeviceTypeEmergency = 1;  // IEC 62386-202
inline constexpr uint8_t kDeviceTypeLed = 6;        // IEC 62386-207
inline constexpr uint8_t kNoDeviceType = 0xFF;      // no ENABLE DEVICE TYPE before the frame

struct CommandInfo {
  std::string_view name;
  bool sendTwice;  // configuration command: taken only when received twice within 100 ms
  Answer answer;
};

// Special commands, first byte of the frame.
inline constexpr uint8_t kTerminate = 0xA1;
inline constexpr uint8_t kDataTransferRegister = 0xA3;
inline constexpr uint8_t kInitialise = 0xA5;
inline constexpr uint8_t kRandomise = 0xA7;
inline constexpr uint8_t kCompare = 0xA9;
inline constexpr uint8_t kWithdraw = 0xAB;
inline constexpr uint8_t kSearchAddrH = 0xB1;
inline constexpr uint8_t kSearchAddrM = 0xB3;
inline constexpr uint8_t kSearchAddrL = 0xB5;
inline constexpr uint8_t kProgramShortAddress = 0xB7;
inline constexpr uint8_t kVerifyShortAddress = 0xB9;
inline constexpr uint8_t kQueryShortAddress = 0xBB;
inline constexpr uint8_t kPhysicalSelection = 0xBD;
inline constexpr uint8_t kEnableDeviceType = 0xC1;
inline constexpr uint8_t kDataTransferRegister1 = 0xC3;
inline constexpr uint8_t kDataTransferRegister2 = 0xC5;
inline constexpr uint8_t kWriteMemoryLocation = 0xC7;

// Address bytes.
inline constexpr uint8_t kBroadcastArc = 0xFE;
inline constexpr uint8_t kBroadcastCommand = 0xFF;
inline constexpr uint8_t kNoShortAddress = 0xFF;
inline constexpr uint8_t kYes = 0xFF;
inline constexpr uint8_t kMask = 0xFF;

// Addressed command numbers used by name in the simulator.
enum Command : uint8_t {
  kOff = 0,
  kUp = 1,
  kDown = 2,
  kStepUp = 3,
  kStepDown = 4,
  kRecallMaxLevel = 5,
  kRecallMinLevel = 6,
  kStepDownAndOff = 7,
  kOnAndStepUp = 8,
  kGoToScene = 16,  // + scene
  kReset = 32,
  kStoreActualLevelInDtr = 33,
  kStoreDtrAsMaxLevel = 42,
  kStoreDtrAsMinLevel = 43,
  kStoreDtrAsSystemFailureLevel = 44,
  kStoreDtrAsPowerOnLevel = 45,
  kStoreDtrAsFadeTime = 46,
  kStoreDtrAsFadeRate = 47,
  kStoreDtrAsScene = 64,   // + scene
  kRemoveFromScene = 80,   // + scene
  kAddToGroup = 96,        // + group
  kRemoveFromGroup = 112,  // + group
  kStoreDtrAsShortAddress = 128,
  kQueryStatus = 144,
  kQueryControlGear = 145,
  kQueryLampFailure = 146,
  kQueryLampPowerOn = 147,
  kQueryLimitError = 148,
  kQueryResetState = 149,
  kQueryMissingShortAddress = 150,
  kQueryVersionNumber = 151,
  kQueryContentDtr = 152,
  kQueryDeviceType = 153,
  kQueryPhysicalMinimumLevel = 154,
  kQueryPowerFailure = 155,
  kQueryContentDtr1 = 156,
  kQueryContentDtr2 = 157,
  kQueryActualLevel = 160,
  kQueryMaxLevel = 161,
  kQueryMinLevel = 162,
  kQueryPowerOnLevel = 163,
  kQuerySystemFailureLevel = 164,
  kQueryFadeTimeFadeRate = 165,
  kQuerySceneLevel = 176,  // + scene
  kQueryGroups0To7 = 192,
  kQueryGroups8To15 = 193,
  kQueryRandomAddressH = 194,
  kQueryRandomAddressM = 195,
  kQueryRandomAddressL = 196,
  kReadMemoryLocation = 197,
  kFirstApplicationExtended = 224,
  kQueryExtendedVersionNumber = 255,
};

// Application extended commands of device type 1 (IEC 62386-202), valid right after
// ENABLE DEVICE TYPE 1.
enum EmergencyCommand : uint8_t {
  kRest = 224,
  kInhibit = 225,
  kReLightResetInhibit = 226,
  kStartFunctionTest = 227,
  kStartDurationTest = 228,
  kStopTest = 229,
  kResetFunctionTestDoneFlag = 230,
  kResetDurationTestDoneFlag = 231,
  kResetLampTime = 232,
  kStoreDtrAsEmergencyLevel = 233,
  kStoreTestDelayTimeHighByte = 234,
  kStoreTestDelayTimeLowByte = 235,
  kStoreFunctionTestInterval = 236,
  kStoreDurationTestInterval = 237,
  kStoreTestExecutionTimeout = 238,
  kStoreProlongTime = 239,
  kStartIdentification = 240,
  kQueryBatteryCharge = 241,
  kQueryTestTiming = 242,
  kQueryDurationTestResult = 243,
  kQueryLampEmergencyTime = 244,
  kQueryLampTotalOperationTime = 245,
  kQueryEmergencyLevel = 246,
  kQueryEmergencyMinLevel = 247,
  kQueryEmergencyMaxLevel = 248,
  kQueryRatedDuration = 249,
  kQueryEmergencyMode = 250,
  kQueryFeatures = 251,
  kQueryFailureStatus = 252,
  kQueryEmergencyStatus = 253,
  kPerformDtrSelection = 254,
};

// Application extended commands of device type 6 (IEC 62386-207), valid right after
// ENABLE DEVICE TYPE 6.
enum LedCommand : uint8_t {
  kReferenceSystemPower = 224,
  kEnableCurrentProtector = 225,
  kDisableCurrentProtector = 226,
  kSelectDimmingCurve = 227,
  kStoreDtrAsFastFadeTime = 228,
  kQueryGearType = 237,
  kQueryDimmingCurve = 238,
  kQueryPossibleOperatingModes = 239,
  kQueryLedFeatures = 240,
  kQueryLedFailureStatus = 241,
  kQueryShortCircuit = 242,
  kQueryOpenCircuit = 243,
  kQueryLoadDecrease = 244,
  kQueryLoadIncrease = 245,
  kQueryCurrentProtectorActive = 246,
  kQueryThermalShutDown = 247,
  kQueryThermalOverload = 248,
  kQueryReferenceRunning = 249,
  kQueryReferenceMeasurementFailed = 250,
  kQueryCurrentProtectorEnabled = 251,
  kQueryOperatingMode = 252,
  kQueryFastFadeTime = 253,
  kQueryMinFastFadeTime = 254,
};

namespace detail {

struct Range {
  uint8_t first;
  uint8_t last;
  CommandInfo info;
};

inline constexpr Range kAddressedRanges[] = {
    {0, 0, {"OFF", false, Answer::None}},
    {1, 1, {"UP", false, Answer::None}},
    {2, 2, {"DOWN", false, Answer::None}},
    {3, 3, {"STEP UP", false, Answer::None}},
    {4, 4, {"STEP DOWN", false, Answer::None}},
    {5, 5, {"RECALL MAX LEVEL", false, Answer::None}},
    {6, 6, {"RECALL MIN LEVEL", false, Answer::None}},
    {7, 7, {"STEP DOWN AND OFF", false, Answer::None}},
    {8, 8, {"ON AND STEP UP", false, Answer::None}},
    {9, 15, {"reserved", false, Answer::Reserved}},
    {16, 31, {"GO TO SCENE", false, Answer::None}},
    {32, 32, {"RESET", true, Answer::None}},
    {33, 33, {"STORE ACTUAL LEVEL IN DTR", true, Answer::None}},
    {34, 41, {"reserved", true, Answer::Reserved}},
    {42, 42, {"STORE THE DTR AS MAX LEVEL", true, Answer::None}},
    {43, 43, {"STORE THE DTR AS MIN LEVEL", true, Answer::None}},
    {44, 44, {"STORE THE DTR AS SYSTEM FAILURE LEVEL", true, Answer::None}},
    {45, 45, {"STORE THE DTR AS POWER ON LEVEL", true, Answer::None}},
    {46, 46, {"STORE THE DTR AS FADE TIME", true, Answer::None}},
    {47, 47, {"STORE THE DTR AS FADE RATE", true, Answer::None}},
    {48, 63, {"reserved", true, Answer::Reserved}},
    {64, 79, {"STORE THE DTR AS SCENE", true, Answer::None}},
    {80, 95, {"REMOVE FROM SCENE", true, Answer::None}},
    {96, 111, {"ADD TO GROUP", true, Answer::None}},
    {112, 127, {"REMOVE FROM GROUP", true, Answer::None}},
    {128, 128, {"STORE DTR AS SHORT ADDRESS", true, Answer::None}},
    {129, 129, {"ENABLE WRITE MEMORY", true, Answer::None}},
    {130, 143, {"reserved", false, Answer::Reserved}},
    {144, 144, {"QUERY STATUS", false, Answer::Value}},
    {145, 145, {"QUERY CONTROL GEAR", false, Answer::YesNo}},
    {146, 146, {"QUERY LAMP FAILURE", false, Answer::YesNo}},
    {147, 147, {"QUERY LAMP POWER ON", false, Answer::YesNo}},
    {148, 148, {"QUERY LIMIT ERROR", false, Answer::YesNo}},
    {149, 149, {"QUERY RESET STATE", false, Answer::YesNo}},
    {150, 150, {"QUERY MISSING SHORT ADDRESS", false, Answer::YesNo}},
    {151, 151, {"QUERY VERSION NUMBER", false, Answer::Value}},
    {152, 152, {"QUERY CONTENT DTR", false, Answer::Value}},
    {153, 153, {"QUERY DEVICE TYPE", false, Answer::Value}},
    {154, 154, {"QUERY PHYSICAL MINIMUM LEVEL", false, Answer::Value}},
    {155, 155, {"QUERY POWER FAILURE", false, Answer::YesNo}},
    {156, 156, {"QUERY CONTENT DTR1", false, Answer::Value}},
    {157, 157, {"QUERY CONTENT DTR2", false, Answer::Value}},
    {158, 159, {"reserved", false, Answer::Reserved}},
    {160, 160, {"QUERY ACTUAL LEVEL", false, Answer::Value}},
    {161, 161, {"QUERY MAX LEVEL", false, Answer::Value}},
    {162, 162, {"QUERY MIN LEVEL", false, Answer::Value}},
    {163, 163, {"QUERY POWER ON LEVEL", false, Answer::Value}},
    {164, 164, {"QUERY SYSTEM FAILURE LEVEL", false, Answer::Value}},
    {165, 165, {"QUERY FADE TIME/FADE RATE", false, Answer::Value}},
    {166, 175, {"reserved", false, Answer::Reserved}},
    {176, 191, {"QUERY SCENE LEVEL", false, Answer::Value}},
    {192, 192, {"QUERY GROUPS 0-7", false, Answer::Value}},
    {193, 193, {"QUERY GROUPS 8-15", false, Answer::Value}},
    {194, 194, {"QUERY RANDOM ADDRESS (H)", false, Answer::Value}},
    {195, 195, {"QUERY RANDOM ADDRESS (M)", false, Answer::Value}},
    {196, 196, {"QUERY RANDOM ADDRESS (L)", false, Answer::Value}},
    {197, 197, {"READ MEMORY LOCATION", false, Answer::Value}},
    {198, 223, {"reserved", false, Answer::Reserved}},
    // 224..255 mean what the device type enabled before them makes them: see below.
    {224, 255, {"application extended command", false, Answer::Reserved}},
};

// Device type 1 application extended commands (IEC 62386-202).
inline constexpr Range kEmergencyRanges[] = {
    {224, 224, {"REST", false, Answer::None}},
    {225, 225, {"INHIBIT", false, Answer::None}},
    {226, 226, {"RE-LIGHT/RESET INHIBIT", false, Answer::None}},
    {227, 227, {"START FUNCTION TEST", true, Answer::None}},
    {228, 228, {"START DURATION TEST", true, Answer::None}},
    {229, 229, {"STOP TEST", true, Answer::None}},
    {230, 230, {"RESET FUNCTION TEST DONE FLAG", true, Answer::None}},
    {231, 231, {"RESET DURATION TEST DONE FLAG", true, Answer::None}},
    {232, 232, {"RESET LAMP TIME", true, Answer::None}},
    {233, 233, {"STORE DTR AS EMERGENCY LEVEL", true, Answer::None}},
    {234, 234, {"STORE TEST DELAY TIME HIGH BYTE", true, Answer::None}},
    {235, 235, {"STORE TEST DELAY TIME LOW BYTE", true, Answer::None}},
    {236, 236, {"STORE FUNCTION TEST INTERVAL", true, Answer::None}},
    {237, 237, {"STORE DURATION TEST INTERVAL", true, Answer::None}},
    {238, 238, {"STORE TEST EXECUTION TIMEOUT", true, Answer::None}},
    {239, 239, {"STORE PROLONG TIME", true, Answer::None}},
    {240, 240, {"START IDENTIFICATION", true, Answer::None}},
    {241, 241, {"QUERY BATTERY CHARGE", false, Answer::Value}},
    {242, 242, {"QUERY TEST TIMING", false, Answer::Value}},
    {243, 243, {"QUERY DURATION TEST RESULT", false, Answer::Value}},
    {244, 244, {"QUERY LAMP EMERGENCY TIME", false, Answer::Value}},
    {245, 245, {"QUERY LAMP TOTAL OPERATION TIME", false, Answer::Value}},
    {246, 246, {"QUERY EMERGENCY LEVEL", false, Answer::Value}},
    {247, 247, {"QUERY EMERGENCY MIN LEVEL", false, Answer::Value}},
    {248, 248, {"QUERY EMERGENCY MAX LEVEL", false, Answer::Value}},
    {249, 249, {"QUERY RATED DURATION", false, Answer::Value}},
    {250, 250, {"QUERY EMERGENCY MODE", false, Answer::Value}},
    {251, 251, {"QUERY FEATURES", false, Answer::Value}},
    {252, 252, {"QUERY FAILURE STATUS", false, Answer::Value}},
    {253, 253, {"QUERY EMERGENCY STATUS", false, Answer::Value}},
    {254, 254, {"PERFORM DTR SELECTION", false, Answer::None}},
    {255, 255, {"QUERY EXTENDED VERSION NUMBER", false, Answer::Value}},
};

// Device type 6 application extended commands (IEC 62386-207).
inline constexpr Range kLedRanges[] = {
    {224, 224, {"REFERENCE SYSTEM POWER", true, Answer::None}},
    {225, 225, {"ENABLE CURRENT PROTECTOR", true, Answer::None}},
    {226, 226, {"DISABLE CURRENT PROTECTOR", true, Answer::None}},
    {227, 227, {"SELECT DIMMING CURVE", true, Answer::None}},
    {228, 228, {"STORE DTR AS FAST FADE TIME", true, Answer::None}},
    {229, 236, {"reserved", false, Answer::Reserved}},
    {237, 237, {"QUERY GEAR TYPE", false, Answer::Value}},
    {238, 238, {"QUERY DIMMING CURVE", false, Answer::Value}},
    {239, 239, {"QUERY POSSIBLE OPERATING MODES", false, Answer::Value}},
    {240, 240, {"QUERY FEATURES", false, Answer::Value}},
    {241, 241, {"QUERY FAILURE STATUS", false, Answer::Value}},
    {242, 242, {"QUERY SHORT CIRCUIT", false, Answer::YesNo}},
    {243, 243, {"QUERY OPEN CIRCUIT", false, Answer::YesNo}},
    {244, 244, {"QUERY LOAD DECREASE", false, Answer::YesNo}},
    {245, 245, {"QUERY LOAD INCREASE", false, Answer::YesNo}},
    {246, 246, {"QUERY CURRENT PROTECTOR ACTIVE", false, Answer::YesNo}},
    {247, 247, {"QUERY THERMAL SHUT DOWN", false, Answer::YesNo}},
    {248, 248, {"QUERY THERMAL OVERLOAD", false, Answer::YesNo}},
    {249, 249, {"QUERY REFERENCE RUNNING", false, Answer::YesNo}},
    {250, 250, {"QUERY REFERENCE MEASUREMENT FAILED", false, Answer::YesNo}},
    {251, 251, {"QUERY CURRENT PROTECTOR ENABLED", false, Answer::YesNo}},
    {252, 252, {"QUERY OPERATING MODE", false, Answer::Value}},
    {253, 253, {"QUERY FAST FADE TIME", false, Answer::Value}},
    {254, 254, {"QUERY MIN FAST FADE TIME", false, Answer::Value}},
    {255, 255, {"QUERY EXTENDED VERSION NUMBER", false, Answer::Value}},
};

inline constexpr Range kSpecialRanges[] = {
    {0xA1, 0xA1, {"TERMINATE", false, Answer::None}},
    {0xA3, 0xA3, {"DATA TRANSFER REGISTER (DTR)", false, Answer::None}},
    {0xA5, 0xA5, {"INITIALISE", true, Answer::None}},
    {0xA7, 0xA7, {"RANDOMISE", true, Answer::None}},
    {0xA9, 0xA9, {"COMPARE", false, Answer::YesNo}},
    {0xAB, 0xAB, {"WITHDRAW", false, Answer::None}},
    {0xAD, 0xAF, {"reserved", false, Answer::Reserved}},
    {0xB1, 0xB1, {"SEARCHADDRH", false, Answer::None}},
    {0xB3, 0xB3, {"SEARCHADDRM", false, Answer::None}},
    {0xB5, 0xB5, {"SEARCHADDRL", false, Answer::None}},
    {0xB7, 0xB7, {"PROGRAM SHORT ADDRESS", false, Answer::None}},
    {0xB9, 0xB9, {"VERIFY SHORT ADDRESS", false, Answer::YesNo}},
    {0xBB, 0xBB, {"QUERY SHORT ADDRESS", false, Answer::Value}},
    {0xBD, 0xBD, {"PHYSICAL SELECTION", false, Answer::None}},
    {0xBF, 0xBF, {"reserved", false, Answer::Reserved}},
    {0xC1, 0xC1, {"ENABLE DEVICE TYPE", false, Answer::None}},
    {0xC3, 0xC3, {"DATA TRANSFER REGISTER 1 (DTR1)", false, Answer::None}},
    {0xC5, 0xC5, {"DATA TRANSFER REGISTER 2 (DTR2)", false, Answer::None}},
    // Answered with the byte written when the location is writable; silent otherwise.
    {0xC7, 0xC7, {"WRITE MEMORY LOCATION", false, Answer::Value}},
    {0xC9, 0xCB, {"reserved", false, Answer::Reserved}},
};

template <std::size_t N>
constexpr std::array<CommandInfo, 256> Expand(const Range (&ranges)[N]) {
  std::array<CommandInfo, 256> table{};
  for (auto& entry : table) entry = {"reserved", false, Answer::Reserved};
  for (const Range& r : ranges) {
    for (int op = r.first; op <= r.last; ++op) table[static_cast<std::size_t>(op)] = r.info;
  }
  return table;
}

inline constexpr std::array<CommandInfo, 256> kAddressed = Expand(kAddressedRanges);
inline constexpr CommandInfo kArcPower{"DIRECT ARC POWER", false, Answer::None};
inline constexpr std::array<CommandInfo, 256> kEmergency = Expand(kEmergencyRanges);
inline constexpr std::array<CommandInfo, 256> kLed = Expand(kLedRanges);
inline constexpr std::array<CommandInfo, 256> kSpecial = Expand(kSpecialRanges);

}  // namespace detail

// What kind of frame a first byte makes.
enum class FrameKind : uint8_t {
  ArcPower,  // direct arc power: second byte is a level
  Command,   // addressed command: second byte is a command number
  Special,   // special command: second byte is its data
  Reserved,  // a first byte no gear acts on
};

constexpr FrameKind KindOf(uint8_t first) {
  if (first <= 0x9F || first >= 0xFC) return (first & 1) ? FrameKind::Command : FrameKind::ArcPower;
  if ((first & 1) && first >= 0xA1 && first <= 0xCB) return FrameKind::Special;
  return FrameKind::Reserved;
}

// The table entry of an addressed command number, read in the device type enabled right before
// it: 0..223 are IEC 62386-102's for every gear; 224..255 are those of device type 1 or 6, and
// reserved when no device type, or one without commands modelled here, was enabled.
constexpr const CommandInfo& Addressed(uint8_t opcode, uint8_t enabledDeviceType = kNoDeviceType) {
  if (opcode >= kFirstApplicationExtended) {
    if (enabledDeviceType == kDeviceTypeEmergency) return detail::kEmergency[opcode];
    if (enabledDeviceType == kDeviceTypeLed) return detail::kLed[opcode];
  }
  return detail::kAddressed[opcode];
}
// The table entry of a special command (by its first byte).
constexpr const CommandInfo& Special(uint8_t first) {
  return detail::kSpecial[first];
}

// The table entry of a whole frame (a direct arc power frame is a command), or null for a first
// byte no gear acts on.
constexpr const CommandInfo* Describe(uint8_t first, uint8_t second,
                                      uint8_t enabledDeviceType = kNoDeviceType) {
  switch (KindOf(first)) {
    case FrameKind::ArcPower:
      return &detail::kArcPower;
    case FrameKind::Command:
      return &Addressed(second, enabledDeviceType);
    case FrameKind::Special:
      return &Special(first);
    case FrameKind::Reserved:
      break;
  }
  return nullptr;
}

// True when a frame must arrive twice within 100 ms to be taken.
constexpr bool IsSendTwice(uint8_t first, uint8_t second,
                           uint8_t enabledDeviceType = kNoDeviceType) {
  switch (KindOf(first)) {
    case FrameKind::Command:
      return Addressed(second, enabledDeviceType).sendTwice;
    case FrameKind::Special:
      return Special(first).sendTwice;
    default:
      return false;
  }
}

// True when a gear is expected to answer the frame (a query), so that silence means "no answer"
// rather than "a command was carried out".
constexpr bool DrawsAnswer(uint8_t first, uint8_t second,
                           uint8_t enabledDeviceType = kNoDeviceType) {
  const CommandInfo* info = Describe(first, second, enabledDeviceType);
  return info != nullptr && (info->answer == Answer::Value || info->answer == Answer::YesNo);
}

// True when the frame is a command of the standard (of the device type enabled for it) that
// draws no backward frame: the only frames a gateway may acknowledge without an answer.
constexpr bool IsCommand(uint8_t first, uint8_t second, uint8_t enabledDeviceType = kNoDeviceType) {
  const CommandInfo* info = Describe(first, second, enabledDeviceType);
  return info != nullptr && info->answer == Answer::None;
}

}  // namespace sim::dali
