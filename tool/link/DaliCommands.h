#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Every frame the tool sends to the gateway, in one place: the gateway codes carried in C and the
// DALI forward-frame bytes (IEC 62386-102, and -202 for emergency units) carried in D1 and D2.
// Each command is declared once, in TOOL_DALI_COMMANDS below: the name of its builder, its
// IEC 62386 name, how D1 is formed, its opcode or command byte, whether it goes with the
// configuration code and what its answer means. The table's rows (kCommands) and the builders
// of tool::cmd (`cmd::AddToGroup(a, g)`, `cmd::Initialise(dali::kInitialiseAll)`) follow from
// that one line. A builder returns a dali::Request, which nothing but a builder can make, so a
// frame whose code, address form or opcode is not in the table does not compile.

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
// The gateway's status when several gear answered and their backward frames differed (a framing
// error on the line): a collision. Read as no answer by the answer rule; the operations that must
// tell "several gear" from "nobody" look at it (FrameReply::collided).
inline constexpr uint8_t kCollision = 0xFD;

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

// ---- Data bytes the callers give the builders -------------------------------------------------

inline constexpr uint8_t kInitialiseAll = 0x00;
inline constexpr uint8_t kInitialiseUnaddressed = 0xFF;  // devices without a short address
inline constexpr uint8_t kDtrMask = 0xFF;
inline constexpr uint8_t kDeviceTypeEmergency = 1;
// Data of DTR and PROGRAM SHORT ADDRESS for a new short address a.
constexpr uint8_t ShortAddressData(uint8_t a) {
  return ShortAddressCommand(a);
}

// ---- The rows ----------------------------------------------------------------------------------

// How D1 is formed.
enum class D1Form : uint8_t {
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

// One row of the table: one command in one address form.
struct Command {
  std::string_view name;  // IEC 62386 name
  D1Form form;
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

// The rows by the form of their frame.
constexpr Command Special(std::string_view name, uint8_t byte) {
  return {.name = name, .form = D1Form::Special, .d1 = byte};
}
// A special command whose D2 is a data byte (`usual`: the value it is normally sent with).
constexpr Command SpecialData(std::string_view name, uint8_t byte, uint8_t usual = 0) {
  return {.name = name, .form = D1Form::Special, .d1 = byte, .d2 = usual, .d2IsData = true};
}
constexpr Command Broadcast(std::string_view name, uint8_t opcode, uint8_t count = 1) {
  return {.name = name, .form = D1Form::Broadcast, .d1 = kBroadcast, .d2 = opcode, .count = count};
}
// Command `opcode` (a range of `count` numbered ones) to a device, D1 = 2a + 1.
constexpr Command Device(std::string_view name, uint8_t opcode, uint8_t count = 1) {
  return {.name = name, .form = D1Form::Short, .d2 = opcode, .count = count};
}
// DIRECT ARC POWER in one of the arc forms; D2 is the level (`usual`: the level of "On").
constexpr Command DirectArcPower(D1Form form, uint8_t usual = 0) {
  return {.name = "DIRECT ARC POWER",
          .form = form,
          .d1 = form == D1Form::BroadcastArc ? kBroadcastArc : uint8_t{0},
          .d2 = usual,
          .d2IsData = true};
}
// The gateway's own search (codes 172 and 173, D1 = 18, D2 = 52).
constexpr Command GatewaySearch(std::string_view name, uint8_t code, Answer answer) {
  return {.name = name,
          .form = D1Form::FastSearch,
          .d1 = gateway::kFastSearchD1,
          .d2 = gateway::kFastSearchD2,
          .codes = code == gateway::kFastSearchQuery ? kWith172 : kWith173,
          .code = code,
          .answer = answer};
}

// ---- Every command the tool sends, once ------------------------------------------------------
//
// X(builder, row): the builder's name in tool::cmd, named as IEC 62386 names the command (with
// Broadcast in front for the broadcast form), and its row. The builder takes what the row's form
// needs: a special command its data byte where D2 is data, a device its short address a (0..63),
// a numbered command (16 opcodes) the scene or group n (0..15) after the address, an arc power
// form the level after the address or group.
// clang-format off
#define TOOL_DALI_COMMANDS(X)                                                                     \
  /* Special commands: D1 is the command, D2 its data. */                                         \
  X(Terminate,            Special("TERMINATE", 0xA1).AlsoTwice())                                 \
  X(Dtr,                  SpecialData("DATA TRANSFER REGISTER (DTR)", 0xA3))                      \
  X(Initialise,           SpecialData("INITIALISE", 0xA5, kInitialiseAll).Twice())                \
  X(Randomise,            Special("RANDOMISE", 0xA7).Twice())                                     \
  X(Compare,              Special("COMPARE", 0xA9).Reads(Answer::Yes))                            \
  X(Withdraw,             Special("WITHDRAW", 0xAB))                                              \
  X(SearchAddrH,          SpecialData("SEARCHADDRH", 0xB1))                                       \
  X(SearchAddrM,          SpecialData("SEARCHADDRM", 0xB3))                                       \
  X(SearchAddrL,          SpecialData("SEARCHADDRL", 0xB5))                                       \
  /* data: 2a + 1 for short address a, 0xFF for none */                                           \
  X(ProgramShortAddress,  SpecialData("PROGRAM SHORT ADDRESS", 0xB7))                             \
  X(QueryShortAddress,    Special("QUERY SHORT ADDRESS", 0xBB).Reads(Answer::Yes))                \
  X(EnableDeviceType,     SpecialData("ENABLE DEVICE TYPE", 0xC1, kDeviceTypeEmergency))          \
  /* Broadcast. */                                                                                \
  X(BroadcastOff,            Broadcast("OFF", 0))                                                 \
  X(BroadcastRecallMaxLevel, Broadcast("RECALL MAX LEVEL", 5))                                    \
  X(BroadcastRemoveFromGroup, Broadcast("REMOVE FROM GROUP", 112, 16).Twice())                    \
  X(BroadcastStoreDtrAsShortAddress, Broadcast("STORE THE DTR AS SHORT ADDRESS", 128).Twice())    \
  X(BroadcastArcPower,       DirectArcPower(D1Form::BroadcastArc))                                \
  /* YES from each gear without a short address: alike from several, so it does not count. */    \
  X(BroadcastQueryMissingShortAddress,                                                            \
    Broadcast("QUERY MISSING SHORT ADDRESS", 150).Reads(Answer::Yes))                             \
  /* DIRECT ARC POWER to a device (the parameter panel's level goes twice) or a group. */         \
  X(ArcPower,             DirectArcPower(D1Form::ShortArc, 254).AlsoTwice())                      \
  X(GroupArcPower,        DirectArcPower(D1Form::GroupArc, 254))                                  \
  /* Commands to one device. */                                                                   \
  X(Off,                  Device("OFF", 0))                                                       \
  X(Up,                   Device("UP", 1))                                                        \
  X(Down,                 Device("DOWN", 2))                                                      \
  X(StepUp,               Device("STEP UP", 3))                                                   \
  X(StepDown,             Device("STEP DOWN", 4))                                                 \
  X(RecallMaxLevel,       Device("RECALL MAX LEVEL", 5))                                          \
  X(RecallMinLevel,       Device("RECALL MIN LEVEL", 6))                                          \
  X(StepDownAndOff,       Device("STEP DOWN AND OFF", 7))                                         \
  X(OnAndStepUp,          Device("ON AND STEP UP", 8))                                            \
  X(GoToScene,            Device("GO TO SCENE", 16, 16))                                          \
  X(StoreDtrAsMaxLevel,   Device("STORE THE DTR AS MAX LEVEL", 42).Twice())                       \
  X(StoreDtrAsMinLevel,   Device("STORE THE DTR AS MIN LEVEL", 43).Twice())                       \
  X(StoreDtrAsSystemFailureLevel, Device("STORE THE DTR AS SYSTEM FAILURE LEVEL", 44).Twice())    \
  X(StoreDtrAsPowerOnLevel, Device("STORE THE DTR AS POWER ON LEVEL", 45).Twice())                \
  X(StoreDtrAsFadeTime,   Device("STORE THE DTR AS FADE TIME", 46).Twice())                       \
  X(StoreDtrAsFadeRate,   Device("STORE THE DTR AS FADE RATE", 47).Twice())                       \
  X(StoreDtrAsScene,      Device("STORE THE DTR AS SCENE", 64, 16).Twice())                       \
  X(AddToGroup,           Device("ADD TO GROUP", 96, 16).Twice())                                 \
  X(RemoveFromGroup,      Device("REMOVE FROM GROUP", 112, 16).Twice())                           \
  X(StoreDtrAsShortAddress, Device("STORE THE DTR AS SHORT ADDRESS", 128).Twice())                \
  X(QueryStatus,          Device("QUERY STATUS", 144).Reads(Answer::Value))                       \
  X(QueryControlGear,     Device("QUERY CONTROL GEAR", 145))                                      \
  X(QueryDeviceType,      Device("QUERY DEVICE TYPE", 153).Reads(Answer::Value))                  \
  X(QueryActualLevel,     Device("QUERY ACTUAL LEVEL", 160).Reads(Answer::Value))                 \
  X(QueryMaxLevel,        Device("QUERY MAX LEVEL", 161).Reads(Answer::Value))                    \
  X(QueryMinLevel,        Device("QUERY MIN LEVEL", 162).Reads(Answer::Value))                    \
  X(QueryPowerOnLevel,    Device("QUERY POWER ON LEVEL", 163).Reads(Answer::Value))               \
  X(QuerySystemFailureLevel, Device("QUERY SYSTEM FAILURE LEVEL", 164).Reads(Answer::Value))      \
  X(QueryFadeTimeFadeRate, Device("QUERY FADE TIME/FADE RATE", 165).Reads(Answer::Value))         \
  X(QuerySceneLevel,      Device("QUERY SCENE LEVEL", 176, 16).Reads(Answer::Value))              \
  X(QueryGroups0To7,      Device("QUERY GROUPS 0-7", 192).Reads(Answer::Value))                   \
  X(QueryGroups8To15,     Device("QUERY GROUPS 8-15", 193).Reads(Answer::Value))                  \
  /* The random address, byte by byte: it differs between gear that share a short address. */    \
  X(QueryRandomAddressH,  Device("QUERY RANDOM ADDRESS (H)", 194).Reads(Answer::Value))           \
  X(QueryRandomAddressM,  Device("QUERY RANDOM ADDRESS (M)", 195).Reads(Answer::Value))           \
  X(QueryRandomAddressL,  Device("QUERY RANDOM ADDRESS (L)", 196).Reads(Answer::Value))           \
  /* Emergency units: each goes right after EnableDeviceType(dali::kDeviceTypeEmergency). */      \
  X(StartFunctionTest,    Device("START FUNCTION TEST", 227).Twice())                             \
  X(StartDurationTest,    Device("START DURATION TEST", 228).Twice())                             \
  X(StopTest,             Device("STOP TEST", 229).Twice())                                       \
  X(QueryBatteryCharge,   Device("QUERY BATTERY CHARGE", 241).Reads(Answer::Value))               \
  X(QueryDurationTestResult, Device("QUERY DURATION TEST RESULT", 243).Reads(Answer::Value))      \
  X(QueryLampEmergencyTime, Device("QUERY LAMP EMERGENCY TIME", 244).Reads(Answer::Value))        \
  X(QueryLampTotalOperationTime,                                                                  \
    Device("QUERY LAMP TOTAL OPERATION TIME", 245).Reads(Answer::Value))                          \
  X(QueryEmergencyLevel,  Device("QUERY EMERGENCY LEVEL", 246).Reads(Answer::Value))              \
  X(QueryEmergencyMinLevel, Device("QUERY EMERGENCY MIN LEVEL", 247).Reads(Answer::Value))        \
  X(QueryEmergencyMaxLevel, Device("QUERY EMERGENCY MAX LEVEL", 248).Reads(Answer::Value))        \
  X(QueryRatedDuration,   Device("QUERY RATED DURATION", 249).Reads(Answer::Value))               \
  X(QueryEmergencyMode,   Device("QUERY EMERGENCY MODE", 250).Reads(Answer::Value))               \
  X(QueryFeatures,        Device("QUERY FEATURES", 251).Reads(Answer::Value))                     \
  X(QueryEmergencyStatus, Device("QUERY EMERGENCY STATUS", 253).Reads(Answer::Value))             \
  /* The gateway's own search. */                                                                 \
  X(FastSearchSupported,  GatewaySearch("FAST SEARCH SUPPORTED", gateway::kFastSearchQuery,       \
                                        Answer::Supported))                                       \
  X(FastSearch,           GatewaySearch("FAST SEARCH", gateway::kFastSearch, Answer::Finished))
// clang-format on

// The position of each command's row in kCommands.
enum class CommandId : uint8_t {
#define TOOL_DALI_COMMAND_ID(builder, row) builder,
  TOOL_DALI_COMMANDS(TOOL_DALI_COMMAND_ID)
#undef TOOL_DALI_COMMAND_ID
};

// Every row, in the order of the declarations.
inline constexpr auto kCommands = std::to_array<Command>({
#define TOOL_DALI_COMMAND_ROW(builder, row) row,
    TOOL_DALI_COMMANDS(TOOL_DALI_COMMAND_ROW)
#undef TOOL_DALI_COMMAND_ROW
});

constexpr const Command& RowOf(CommandId id) {
  return kCommands[static_cast<std::size_t>(id)];
}

// ---- Requests and builders ---------------------------------------------------------------------

// What a builder takes, from the form of its row.
enum class Shape : uint8_t {
  Special,            // ()         D1 the row's byte, D2 = 0
  SpecialData,        // (data)     D1 the row's byte, D2 = data
  Broadcast,          // ()         D1 = 0xFF, D2 the opcode
  NumberedBroadcast,  // (n)        D1 = 0xFF, D2 the n-th opcode
  BroadcastArc,       // (level)    D1 = 0xFE, D2 = level
  Device,             // (a)        D1 = 2a + 1, D2 the opcode
  NumberedDevice,     // (a, n)     D1 = 2a + 1, D2 the n-th opcode
  DeviceArc,          // (a, level) D1 = 2a, D2 = level
  GroupArc,           // (g, level) D1 = 0x80 + 2g, D2 = level
  GatewaySearch,      // ()         D1 = 18, D2 = 52
};

constexpr Shape ShapeOf(const Command& row) {
  switch (row.form) {
    case D1Form::Special:
      return row.d2IsData ? Shape::SpecialData : Shape::Special;
    case D1Form::Broadcast:
      return row.count > 1 ? Shape::NumberedBroadcast : Shape::Broadcast;
    case D1Form::BroadcastArc:
      return Shape::BroadcastArc;
    case D1Form::Short:
      return row.count > 1 ? Shape::NumberedDevice : Shape::Device;
    case D1Form::ShortArc:
      return Shape::DeviceArc;
    case D1Form::GroupArc:
      return Shape::GroupArc;
    case D1Form::FastSearch:
      break;
  }
  return Shape::GatewaySearch;
}

template <Shape S>
class Builder;

// One frame as the tool sends it: the gateway code, D1 and D2 of a row of the table, and what
// the caller reads from the answer. Only the builders make one, from their row, so a frame
// whose code, address form or opcode is not in the table cannot be written.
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
  template <Shape S>
  friend class Builder;
  constexpr Request(uint8_t code, uint8_t d1, uint8_t d2, Answer answer)
      : code_(code), d1_(d1), d2_(d2), answer_(answer) {}
  uint8_t code_;
  uint8_t d1_;
  uint8_t d2_;
  Answer answer_;
};

// The builder of one row: called with what the row's form needs (Shape), it makes the row's
// request. Made at compile time from a row of kCommands only, of the shape its type says, with
// the row's code or, where the row allows both, the configuration code; anything else does not
// compile. Builders are values, so the operations' tables can hold which command a button or a
// reading sends (`DeviceCommand query = cmd::QueryMaxLevel;`).
template <Shape S>
class Builder {
 public:
  explicit consteval Builder(CommandId id) : Builder(id, Checked(id).code) {}
  consteval Builder(CommandId id, uint8_t code) : id_(id), code_(code) {
    const Command& row = Checked(id);
    if (ShapeOf(row) != S) throw "the row is of another form than the builder";
    if (code != row.code && !(code == gateway::kForwardConfig && (row.codes & kWith171) != 0))
      throw "the row does not go with this gateway code";
  }

  constexpr Request operator()() const
      requires(S == Shape::Special || S == Shape::Broadcast || S == Shape::GatewaySearch) {
    return Make(row().d1, row().d2);
  }
  constexpr Request operator()(uint8_t data) const requires(S == Shape::SpecialData) {
    return Make(row().d1, data);
  }
  constexpr Request operator()(uint8_t n) const requires(S == Shape::NumberedBroadcast) {
    return Make(row().d1, Numbered(n));
  }
  constexpr Request operator()(uint8_t level) const requires(S == Shape::BroadcastArc) {
    return Make(row().d1, level);
  }
  constexpr Request operator()(uint8_t a) const requires(S == Shape::Device) {
    return Make(ShortAddressCommand(a), row().d2);
  }
  constexpr Request operator()(uint8_t a, uint8_t n) const requires(S == Shape::NumberedDevice) {
    return Make(ShortAddressCommand(a), Numbered(n));
  }
  constexpr Request operator()(uint8_t a, uint8_t level) const requires(S == Shape::DeviceArc) {
    return Make(ShortAddressArc(a), level);
  }
  constexpr Request operator()(uint8_t g, uint8_t level) const requires(S == Shape::GroupArc) {
    return Make(GroupArc(g), level);
  }

  constexpr const Command& row() const { return RowOf(id_); }

 private:
  static constexpr const Command& Checked(CommandId id) {
    if (static_cast<std::size_t>(id) >= kCommands.size()) throw "no such row";
    return RowOf(id);
  }
  constexpr uint8_t Numbered(uint8_t n) const {
    return static_cast<uint8_t>(row().d2 + n % row().count);
  }
  constexpr Request Make(uint8_t d1, uint8_t d2) const { return {code_, d1, d2, row().answer}; }

  CommandId id_;
  uint8_t code_;
};

// The builder type of a row.
template <CommandId id>
using BuilderOf = Builder<ShapeOf(RowOf(id))>;

// The kinds of builder the operations keep in their tables.
using SpecialCommand = Builder<Shape::Special>;
using SpecialDataCommand = Builder<Shape::SpecialData>;
using DeviceCommand = Builder<Shape::Device>;
using NumberedDeviceCommand = Builder<Shape::NumberedDevice>;

}  // namespace tool::dali

// The builders: one per declaration of TOOL_DALI_COMMANDS (cmd::QueryDeviceType(a),
// cmd::AddToGroup(a, g), cmd::Compare(), cmd::Dtr(value), cmd::BroadcastOff()), and the two
// commands a caller sends with the configuration code although their row goes once as a rule.
namespace tool::cmd {

using dali::Request;

#define TOOL_DALI_BUILDER(builder, row) \
  inline constexpr dali::BuilderOf<dali::CommandId::builder> builder{dali::CommandId::builder};
TOOL_DALI_COMMANDS(TOOL_DALI_BUILDER)
#undef TOOL_DALI_BUILDER

// TERMINATE with the configuration code, where a search wants it to reach every gear for sure.
inline constexpr dali::SpecialCommand TerminateTwice{dali::CommandId::Terminate,
                                                     gateway::kForwardConfig};
// DIRECT ARC POWER to a device with the configuration code: the device parameter panel's level.
inline constexpr dali::Builder<dali::Shape::DeviceArc> ArcPowerTwice{dali::CommandId::ArcPower,
                                                                     gateway::kForwardConfig};

}  // namespace tool::cmd

#undef TOOL_DALI_COMMANDS
