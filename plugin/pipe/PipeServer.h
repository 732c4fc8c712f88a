#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "common/pipe/PipeMessage.h"
#include "platform/channel/Channel.h"
#include "platform/clock/Clock.h"

namespace plugin {

// The sixteen configuration block slots and the flags set by BlockWrite. One object, allocated once
// by its owner (it is about 1 MB).
struct BlockStore {
  std::array<std::array<uint8_t, piping::kBlockSlotSize>, piping::kBlockSlots> slots{};
  bool BlocksWritten = false, ImageBlocksWritten = false, ScriptBlocksWritten = false;
};

// Operations behind the messages: the live device bridge, the project storage and the projection.
class PluginServices {
 public:
  virtual ~PluginServices() = default;
  // Writes the 8 bytes to the gateway's frame window and reads 8 back in place.
  virtual void RelayFrame(uint8_t* frame8) = 0;
  virtual uint8_t OpenConnection() = 0;  // 0 connected, 1 failed, 2 no connection object
  virtual void CloseConnection() = 0;
  virtual void WriteProgLed(uint8_t value) = 0;
  // The server passes index 0 on as well; the operations ignore it.
  virtual void SetParameterZero(uint8_t index) = 0;
  virtual void SetParameterOne(uint8_t index) = 0;
  virtual void WriteTestBlob() = 0;
  virtual void ReadTestBlob() = 0;
  virtual bool ReadParameterValue(uint16_t index, int32_t& value) = 0;  // false: cannot be read
  virtual void WriteParameterValue(uint16_t index, int32_t value) = 0;
  // Writes a zero-terminated text of at most cap-1 characters (the fallbacks "fauil" and "EMPTY"
  // are the operation's).
  virtual void ReadParameterText(uint16_t index, char* out, std::size_t cap) = 0;
  virtual void WriteParameterText(uint16_t index, const char* text, std::size_t maxLen) = 0;
  // false: the object cannot be reached (the answer then leaves its bytes as sent).
  virtual bool ReadObjectText(uint16_t index, char* out, std::size_t cap) = 0;
  virtual void WriteObjectText(uint16_t index, const char* text, std::size_t maxLen) = 0;
  // Fill the 2048 x 25-byte table at `table` (51200 bytes) and return the count.
  virtual uint16_t BuildParameterTable(uint8_t* table, std::size_t size) = 0;
  virtual uint16_t BuildObjectTable(uint8_t* table, std::size_t size) = 0;
  virtual void ReadAllObjectFlags(uint8_t* block, std::size_t size) = 0;  // 2048 bytes
  virtual void WriteAllObjectFlags(const uint8_t* block, std::size_t size) = 0;
  virtual uint8_t ReadObjectFlags(uint8_t index) = 0;
  virtual void WriteObjectFlags(uint8_t index, uint8_t flags) = 0;
  virtual void Projection() = 0;
  // On Finish the server calls StopTimer(), then Projection() when BlocksWritten is set, then
  // EndDialog(1).
  virtual void StopTimer() = 0;
  virtual void EndDialog(int result) = 0;
};

// Sizes of the areas inside the messages that the operations fill.
inline constexpr std::size_t kTableEntries = 2048;
inline constexpr std::size_t kTableEntrySize = 25;
inline constexpr std::size_t kTableSize = kTableEntries * kTableEntrySize;  // 51200, bytes 6..51205
inline constexpr std::size_t kObjectFlagsBlockSize = 2048;                  // bytes 6..2053
// ParameterTextRead and ObjectTextRead answer the text in bytes 8..29.
inline constexpr std::size_t kAnswerTextSize = piping::kShortSize - piping::kTextOffset;  // 22

// The plugin's end of the channel: polled on every 10 ms tick of the hidden dialog, it handles at
// most one message per poll and answers it. Nothing is allocated after construction.
class PipeServer {
 public:
  PipeServer(platform::ServerChannel& channel, platform::Clock& clock, BlockStore& store,
             PluginServices& services);
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // Called on every poll before the read: keeps the dialog window hidden.
  void setHideDialogHook(std::function<void()> hook);

  // One timer tick: connect (until it once succeeds), hide the dialog, read one message without
  // waiting, and either count an idle poll (with KeepAlive) or dispatch the message.
  void Poll();

  bool PipeConnected() const { return pipeConnected_; }
  uint32_t IdlePolls() const { return idlePolls_; }

 private:
  using Buffer = std::array<uint8_t, piping::kBulkSize>;

  void dispatch(std::size_t received);
  void blockRead();
  void blockWrite();
  // Waits as long as the message table says for this type, then writes its answer size of `buf`
  // in one write.
  void answer(piping::PipeMessageType type, const uint8_t* buf);
  // Copies a text of at most kAnswerTextSize bytes from text_ into bytes 8..29 of the receive
  // buffer: the terminator goes with it only when it fits.
  void putAnswerText();
  // The text of ParameterTextWrite / ObjectTextWrite: never past the message or the buffer.
  std::size_t textLimit(std::size_t received) const;

  platform::ServerChannel& channel_;
  platform::Clock& clock_;
  BlockStore& store_;
  PluginServices& services_;
  std::function<void()> hideDialog_;

  bool pipeConnected_ = false;
  uint32_t idlePolls_ = 0;

  // The two message buffers live as long as the server and are never cleared: bytes a layout does
  // not name carry what an earlier message left there.
  std::unique_ptr<Buffer> receive_;
  std::unique_ptr<Buffer> send_;
  // Where the text operations write (22 characters and a terminator).
  std::array<char, kAnswerTextSize + 1> text_{};
};

}  // namespace plugin
