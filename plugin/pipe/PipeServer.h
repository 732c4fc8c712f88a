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
#include "plugin/pipe/PluginServices.h"

namespace plugin {

// The sixteen configuration block slots and the flags set by BlockWrite. One object, allocated once
// by its owner (it is about 1 MB).
struct BlockStore {
  std::array<std::array<uint8_t, piping::kBlockSlotSize>, piping::kBlockSlots> slots{};
  bool BlocksWritten = false, ImageBlocksWritten = false, ScriptBlocksWritten = false;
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
             PluginServices services);
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // Called on every poll before the read: keeps the dialog window hidden.
  void setHideDialogHook(std::function<void()> hook);

  // One timer tick: connect (until it once succeeds), hide the dialog, read one message without
  // waiting, and either count an idle poll (with KeepAlive) or dispatch the message.
  void Poll();

  bool PipeConnected() const { return pipeConnected_; }
  uint32_t IdlePolls() const { return idlePolls_; }
  // The last message was a relayed DALI frame and the tool has been quiet for less than a
  // second since: it sends its next request the moment it has the answer (or after its retry
  // pause), so the next poll is best made as soon as that request arrives.
  bool AwaitsNextFrame() const;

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
  PluginServices services_;
  std::function<void()> hideDialog_;

  bool pipeConnected_ = false;
  uint32_t idlePolls_ = 0;
  bool relayed_ = false;

  // The two message buffers live as long as the server and are never cleared: bytes a layout does
  // not name carry what an earlier message left there.
  std::unique_ptr<Buffer> receive_;
  std::unique_ptr<Buffer> send_;
  // Where the text operations write (22 characters and a terminator).
  std::array<char, kAnswerTextSize + 1> text_{};
};

}  // namespace plugin
