#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/image/TextBlocks.h"

namespace piping {

// Sizes of the four forms a message comes in.
inline constexpr std::size_t kShortSize = 30;       // most requests, short answers, KeepAlive
inline constexpr std::size_t kDaliAnswerSize = 13;  // answer of DaliFrame
inline constexpr std::size_t kBlockAnswerSize = 2058;
inline constexpr std::size_t kBulkSize = 65006;  // BlockWrite, ObjectFlagsWrite, table answers

// Byte 0 of every message.
enum class PipeMessageType : uint8_t {
  DaliFrame = 0,
  Answer = 1,
  ConnectDevice = 2,
  DisconnectDevice = 3,
  ParameterClear = 4,
  ParameterSet = 5,
  BlobTestWrite = 6,
  BlobTestRead = 7,
  Finish = 8,
  ParameterRead = 9,
  ParameterWrite = 10,
  KeepAlive = 11,
  ParameterTextRead = 12,
  ParameterTextWrite = 13,
  ObjectTextRead = 14,
  ObjectTextWrite = 15,
  ParameterTableRead = 18,
  ObjectTableRead = 20,
  ObjectFlagsRead = 24,
  ObjectFlagsWrite = 25,
  ObjectFlagRead = 26,
  ObjectFlagWrite = 27,
  BlockRead = 33,
  BlockWrite = 34,
  ProjectNow = 35,
  ProgLed = 36,
};

// The highest type the server dispatches; anything above is read and dropped.
inline constexpr uint8_t kHighestType = 36;

struct PipeMessageInfo {
  PipeMessageType type;
  std::string_view name;
  std::size_t requestSize;  // what the sender writes (the least the server reads)
  std::size_t answerSize;   // 0: no answer
  int waitMs;               // the server's pause before writing the answer
};

// Every type with a row of its own, in type order.
inline constexpr std::array<PipeMessageInfo, 26> kPipeMessages{{
    {PipeMessageType::DaliFrame, "DaliFrame", kShortSize, kDaliAnswerSize, 0},
    {PipeMessageType::Answer, "Answer", 0, 0, 0},
    {PipeMessageType::ConnectDevice, "ConnectDevice", kShortSize, kShortSize, 0},
    {PipeMessageType::DisconnectDevice, "DisconnectDevice", kShortSize, 0, 0},
    {PipeMessageType::ParameterClear, "ParameterClear", kShortSize, 0, 0},
    {PipeMessageType::ParameterSet, "ParameterSet", kShortSize, 0, 0},
    {PipeMessageType::BlobTestWrite, "BlobTestWrite", kShortSize, 0, 0},
    {PipeMessageType::BlobTestRead, "BlobTestRead", kShortSize, 0, 0},
    {PipeMessageType::Finish, "Finish", kShortSize, 0, 0},
    {PipeMessageType::ParameterRead, "ParameterRead", kShortSize, kShortSize, 1},
    {PipeMessageType::ParameterWrite, "ParameterWrite", kShortSize, 0, 0},
    {PipeMessageType::KeepAlive, "KeepAlive", kShortSize, 0, 0},
    {PipeMessageType::ParameterTextRead, "ParameterTextRead", kShortSize, kShortSize, 1},
    {PipeMessageType::ParameterTextWrite, "ParameterTextWrite", kShortSize, 0, 0},
    {PipeMessageType::ObjectTextRead, "ObjectTextRead", kShortSize, kShortSize, 1},
    {PipeMessageType::ObjectTextWrite, "ObjectTextWrite", kShortSize, 0, 0},
    {PipeMessageType::ParameterTableRead, "ParameterTableRead", kShortSize, kBulkSize, 20},
    {PipeMessageType::ObjectTableRead, "ObjectTableRead", kShortSize, kBulkSize, 20},
    {PipeMessageType::ObjectFlagsRead, "ObjectFlagsRead", kShortSize, kBulkSize, 20},
    {PipeMessageType::ObjectFlagsWrite, "ObjectFlagsWrite", kBulkSize, 0, 0},
    {PipeMessageType::ObjectFlagRead, "ObjectFlagRead", kShortSize, kBulkSize, 0},
    {PipeMessageType::ObjectFlagWrite, "ObjectFlagWrite", kShortSize, 0, 0},
    {PipeMessageType::BlockRead, "BlockRead", kShortSize, kBlockAnswerSize, 1},
    {PipeMessageType::BlockWrite, "BlockWrite", kBulkSize, 0, 0},
    {PipeMessageType::ProjectNow, "ProjectNow", kShortSize, 0, 0},
    // Answered, so the tool shows the LED as the device took it (see ProgLedResult).
    {PipeMessageType::ProgLed, "ProgLed", kShortSize, kShortSize, 0},
}};

// The row of a type, or nullptr for the types without one (16, 17, 19, 21..23, 28..32, > 36).
const PipeMessageInfo* FindPipeMessage(uint8_t type);

// The result byte (byte 4) of the ConnectDevice answer: what the plugin got when it asked the
// host for the live device connection and opened it.
enum class ConnectResult : uint8_t {
  Connected = 0,           // the connection is open; the tool goes online
  Failed = 1,              // no device, no host window, or the connection refused to open
  NoConnectionObject = 2,  // the host delivered no connection object in time
};

// The result byte (byte 4) of the ProgLed answer, which is otherwise the request with byte 0 = 1:
// whether the host's live connection took the write of the programming-mode byte (over a bus:
// the device acknowledged it). A host that cannot tell takes every write, so the tool shows the
// LED as switched, as it always did.
enum class ProgLedResult : uint8_t {
  Written = 0,
  NotWritten = 1,  // the write failed or there is no connection: the LED is as it was
};

// Field accessors. Ids, indexes and counts are little-endian; parameter values big-endian.
inline uint16_t GetLe16(const uint8_t* msg, std::size_t offset) {
  return static_cast<uint16_t>(msg[offset] | (msg[offset + 1] << 8));
}
inline void PutLe16(uint8_t* msg, std::size_t offset, uint16_t v) {
  msg[offset] = static_cast<uint8_t>(v & 0xFF);
  msg[offset + 1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t GetBe16(const uint8_t* msg, std::size_t offset) {
  return static_cast<uint16_t>((msg[offset] << 8) | msg[offset + 1]);
}
inline void PutBe16(uint8_t* msg, std::size_t offset, uint16_t v) {
  msg[offset] = static_cast<uint8_t>(v >> 8);
  msg[offset + 1] = static_cast<uint8_t>(v & 0xFF);
}

// Named offsets.
inline constexpr std::size_t kTypeOffset = 0;
inline constexpr std::size_t kCountOffset = 2;          // LE16 count / DaliFrame length (7)
inline constexpr std::size_t kByte4Offset = 4;          // result, index 0..255, flags
inline constexpr std::size_t kIdOffset = 6;             // LE16 block id, parameter or object index
inline constexpr std::size_t kValueOffset = 8;          // BE16 parameter value
inline constexpr std::size_t kTextOffset = 8;           // texts and written block text
inline constexpr std::size_t kBlockReadTextOffset = 6;  // a block comes back at byte 6
inline constexpr std::size_t kFrameOffset = 6;          // the eight gateway bytes 6..13
inline constexpr std::size_t kFrameSize = 8;

// The gateway frame window (the eight bytes at 0xF123 of the device's memory, message bytes
// 6..13): the header value (high byte, low byte), the two frame marks, the gateway code, D1, D2
// and a last byte.
inline constexpr uint32_t kFrameWindowAddress = 0xF123;
inline constexpr std::size_t kWindowMark1 = 2;
inline constexpr std::size_t kWindowMark2 = 3;
inline constexpr std::size_t kWindowCode = 4;
inline constexpr uint8_t kFrameMark1 = 0xFF;
inline constexpr uint8_t kFrameMark2 = 0xFE;

// The window as the host leaves it after a read of it that failed (no daemon, no answer within
// the link's time-out, the connection refused): all eight bytes zero. The plugin returns the
// window as the host left it, so this is how the tool learns that no answer was read. No gateway
// answer looks like it: every frame carries the marks 0xFF 0xFE and a gateway code (170..173),
// and a gateway, whether it writes its answer into D1 and D2 or leaves the window as written,
// keeps the marks and answers under a code; zero marks with a zero code come from the host alone.
inline constexpr std::array<uint8_t, kFrameSize> kLinkFailedWindow{};
constexpr bool IsLinkFailedWindow(const uint8_t* window) {
  return window[kWindowMark1] == 0 && window[kWindowMark2] == 0 && window[kWindowCode] == 0;
}

// The configuration blocks: the sixteen text-block ids of the stored configuration address the
// sixteen block slots, in ascending order.
inline constexpr std::size_t kBlockSlots = stored::kTextBlockIds.size();
inline constexpr std::size_t kBlockSlotSize = 65000;
// Slot of a block id, or -1 for an id that addresses no slot.
constexpr int BlockSlotOfId(uint16_t id) {
  return stored::TextBlockIndexOf(id);
}
inline constexpr const auto& kBlockIdOfSlot = stored::kTextBlockIds;

}  // namespace piping
