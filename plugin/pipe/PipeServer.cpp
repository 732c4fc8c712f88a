#include "plugin/pipe/PipeServer.h"

#include <cstring>

namespace plugin {

namespace {

using piping::PipeMessageType;

constexpr uint8_t kAnswerByte = static_cast<uint8_t>(PipeMessageType::Answer);
constexpr uint8_t kKeepAliveByte = static_cast<uint8_t>(PipeMessageType::KeepAlive);
// The first KeepAlive goes out when this many empty polls came before the current one.
constexpr uint32_t kQuietPolls = 100;
// Where the tables and the object-flag block start in their answers (and in ObjectFlagsWrite).
constexpr std::size_t kTableOffset = 6;

}  // namespace

// Both message buffers are allocated once here and reused for every message, so bytes of earlier
// traffic stay in them until overwritten.
PipeServer::PipeServer(platform::ServerChannel& channel, platform::Clock& clock, BlockStore& store,
                       PluginServices services)
    : channel_(channel),
      clock_(clock),
      store_(store),
      services_(services),
      receive_(std::make_unique<Buffer>()),
      send_(std::make_unique<Buffer>()) {}

// The hook runs on every Poll, before the read, until another one replaces it; an empty function
// turns it off.
void PipeServer::setHideDialogHook(std::function<void()> hook) {
  hideDialog_ = std::move(hook);
}

// True from a relayed DaliFrame until a message of another type arrives or the pipe stays quiet:
// it still holds after 100 empty polls and ends with the 101st.
bool PipeServer::AwaitsNextFrame() const {
  return relayed_ && idlePolls_ <= kQuietPolls;
}

void PipeServer::Poll() {
  // Connecting is retried on each poll until it succeeds once. The read below runs either way, so
  // polls without a client count as empty too.
  if (!pipeConnected_) pipeConnected_ = channel_.tryConnect();
  if (hideDialog_) hideDialog_();

  uint8_t* const in = receive_->data();
  const ssize_t got = channel_.tryRead(in, receive_->size());
  // Errors and empty reads are treated alike.
  if (got <= 0) {
    // The server has no other notion of a lost client than a read that returns nothing.
    const uint32_t before = idlePolls_++;
    // The test uses the count before this poll. After a message the counter is 0, so the 102nd
    // empty poll in a row (before = 101) sends the first KeepAlive, and each further empty poll
    // sends another.
    if (before > kQuietPolls) {
      in[piping::kTypeOffset] = kKeepAliveByte;
      channel_.write(in, piping::kShortSize);
    }
    return;
  }
  idlePolls_ = 0;
  // Cleared before dispatch so that only a DaliFrame sets it again. Messages that dispatch drops
  // still reset both fields.
  relayed_ = false;
  dispatch(static_cast<std::size_t>(got));
}

void PipeServer::dispatch(std::size_t received) {
  uint8_t* const in = receive_->data();
  uint8_t* const out = send_->data();
  const uint8_t t = in[piping::kTypeOffset];
  if (t > piping::kHighestType) return;

  const uint16_t index = piping::GetLe16(in, piping::kIdOffset);
  switch (static_cast<PipeMessageType>(t)) {
    case PipeMessageType::DaliFrame:
      // Byte 0 stays 0; the gateway's first seven bytes come back in bytes 6..12.
      services_.link.RelayFrame(in + piping::kFrameOffset);
      relayed_ = true;
      answer(PipeMessageType::DaliFrame, in);
      return;
    case PipeMessageType::ConnectDevice: {
      const piping::ConnectResult result = services_.link.OpenConnection();
      std::memcpy(out, in, piping::kShortSize);
      out[piping::kTypeOffset] = kAnswerByte;
      out[piping::kByte4Offset] = static_cast<uint8_t>(result);
      answer(PipeMessageType::ConnectDevice, out);
      return;
    }
    case PipeMessageType::DisconnectDevice:
      services_.link.CloseConnection();
      return;
    case PipeMessageType::ParameterClear:
      services_.storage.SetParameterZero(in[piping::kByte4Offset]);
      return;
    case PipeMessageType::ParameterSet:
      services_.storage.SetParameterOne(in[piping::kByte4Offset]);
      return;
    case PipeMessageType::BlobTestWrite:
      services_.storage.WriteTestBlob();
      return;
    case PipeMessageType::BlobTestRead:
      services_.storage.ReadTestBlob();
      return;
    case PipeMessageType::Finish:
      services_.dialog.StopTimer();
      if (store_.BlocksWritten) services_.storage.Projection();
      services_.dialog.EndDialog(1);
      return;
    case PipeMessageType::ParameterRead: {
      int32_t value = 0;
      const bool readable = services_.storage.ReadParameterValue(index, value);
      std::memcpy(out, in, piping::kShortSize);
      out[piping::kTypeOffset] = kAnswerByte;
      if (readable) {
        const uint8_t width = in[piping::kCountOffset];
        if (width == 1) {
          out[piping::kValueOffset] = static_cast<uint8_t>(value & 0xFF);
        } else if (width == 2) {
          piping::PutBe16(out, piping::kValueOffset, static_cast<uint16_t>(value & 0xFFFF));
        }
      }
      answer(PipeMessageType::ParameterRead, out);
      return;
    }
    case PipeMessageType::ParameterWrite:
      services_.storage.WriteParameterValue(index, piping::GetBe16(in, piping::kValueOffset));
      return;
    case PipeMessageType::ParameterTextRead:
      // The op always gives a text ("fauil" and "EMPTY" are its fallbacks).
      text_.fill(0);
      services_.storage.ReadParameterText(index, text_.data(), text_.size());
      putAnswerText();
      answer(PipeMessageType::ParameterTextRead, in);
      return;
    case PipeMessageType::ParameterTextWrite:
      services_.storage.WriteParameterText(
          index, reinterpret_cast<const char*>(in + piping::kTextOffset), textLimit(received));
      return;
    case PipeMessageType::ObjectTextRead:
      text_.fill(0);
      if (services_.storage.ReadObjectText(index, text_.data(), text_.size())) putAnswerText();
      answer(PipeMessageType::ObjectTextRead, in);
      return;
    case PipeMessageType::ObjectTextWrite:
      services_.storage.WriteObjectText(
          index, reinterpret_cast<const char*>(in + piping::kTextOffset), textLimit(received));
      return;
    case PipeMessageType::ParameterTableRead: {
      const uint16_t count = services_.storage.BuildParameterTable(out + kTableOffset, kTableSize);
      out[piping::kTypeOffset] = kAnswerByte;
      piping::PutLe16(out, piping::kCountOffset, count);
      answer(PipeMessageType::ParameterTableRead, out);
      return;
    }
    case PipeMessageType::ObjectTableRead: {
      const uint16_t count = services_.storage.BuildObjectTable(out + kTableOffset, kTableSize);
      out[piping::kTypeOffset] = kAnswerByte;
      piping::PutLe16(out, piping::kCountOffset, count);
      answer(PipeMessageType::ObjectTableRead, out);
      return;
    }
    case PipeMessageType::ObjectFlagsRead:
      services_.storage.ReadAllObjectFlags(out + kTableOffset, kObjectFlagsBlockSize);
      out[piping::kTypeOffset] = kAnswerByte;
      answer(PipeMessageType::ObjectFlagsRead, out);
      return;
    case PipeMessageType::ObjectFlagsWrite:
      services_.storage.WriteAllObjectFlags(in + kTableOffset, kObjectFlagsBlockSize);
      return;
    case PipeMessageType::ObjectFlagRead: {
      const uint8_t flags = services_.storage.ReadObjectFlags(in[piping::kByte4Offset]);
      out[piping::kTypeOffset] = kAnswerByte;
      out[piping::kByte4Offset] = flags;
      answer(PipeMessageType::ObjectFlagRead, out);
      return;
    }
    case PipeMessageType::ObjectFlagWrite:
      services_.storage.WriteObjectFlags(in[piping::kByte4Offset], in[piping::kByte4Offset + 1]);
      return;
    case PipeMessageType::BlockRead:
      blockRead();
      return;
    case PipeMessageType::BlockWrite:
      blockWrite();
      return;
    case PipeMessageType::ProjectNow:
      services_.storage.Projection();
      return;
    case PipeMessageType::ProgLed: {
      // The tool shows the LED as the device took it: a write that was not delivered says so.
      const bool written = services_.link.WriteProgLed(in[piping::kFrameOffset]);
      std::memcpy(out, in, piping::kShortSize);
      out[piping::kTypeOffset] = kAnswerByte;
      out[piping::kByte4Offset] = static_cast<uint8_t>(written ? piping::ProgLedResult::Written
                                                               : piping::ProgLedResult::NotWritten);
      answer(PipeMessageType::ProgLed, out);
      return;
    }
    case PipeMessageType::Answer:
    case PipeMessageType::KeepAlive:
      return;
  }
  // 16, 17, 19, 21..23 and 28..32 have no row: read and dropped.
}

void PipeServer::blockRead() {
  uint8_t* const out = send_->data();
  // The whole receive buffer goes first, so an id without a slot answers its own request back.
  std::memcpy(out, receive_->data(), send_->size());
  // The id is read from the copy, so this must follow the memcpy.
  const int slot = piping::BlockSlotOfId(piping::GetLe16(out, piping::kIdOffset));
  if (slot >= 0) {
    std::memcpy(out + piping::kBlockReadTextOffset,
                store_.slots[static_cast<std::size_t>(slot)].data(), piping::kBlockSlotSize);
  }
  out[piping::kTypeOffset] = kAnswerByte;
  answer(PipeMessageType::BlockRead, out);
}

void PipeServer::blockWrite() {
  const uint8_t* const in = receive_->data();
  const uint16_t id = piping::GetLe16(in, piping::kIdOffset);
  const int slot = piping::BlockSlotOfId(id);
  if (slot >= 0) {
    // 64998 bytes: the last two bytes of the slot keep their contents.
    std::memcpy(store_.slots[static_cast<std::size_t>(slot)].data(), in + piping::kTextOffset,
                piping::kBulkSize - piping::kTextOffset);
  }
  // Set even for an id without a slot, so Finish projects after any BlockWrite.
  store_.BlocksWritten = true;
  // Slots 0 and 1 hold the project image, slots 2 and 3 the script image.
  if (id == piping::kBlockIdOfSlot[0] || id == piping::kBlockIdOfSlot[1]) {
    store_.ImageBlocksWritten = true;
  }
  if (id == piping::kBlockIdOfSlot[2] || id == piping::kBlockIdOfSlot[3]) {
    store_.ScriptBlocksWritten = true;
  }
}

// The type only selects the table row; the type byte on the wire is whatever the caller left in
// buf. A type with no row or with answer size 0 sends nothing. The wait blocks the caller of Poll.
void PipeServer::answer(piping::PipeMessageType type, const uint8_t* buf) {
  const piping::PipeMessageInfo* info = piping::FindPipeMessage(static_cast<uint8_t>(type));
  if (info == nullptr || info->answerSize == 0) return;
  if (info->waitMs > 0) clock_.sleepMs(info->waitMs);
  channel_.write(buf, info->answerSize);  // not checked: the client's read tells
}

// Puts the text into the receive buffer, over the request, so the caller must answer with that
// buffer. A text shorter than kAnswerTextSize takes its terminator along ("AB" copies three
// bytes); a longer or equal one is cut to that size and goes without a terminator.
void PipeServer::putAnswerText() {
  text_.back() = 0;  // an op that filled the whole buffer still ends here
  const std::size_t len = std::strlen(text_.data());
  const std::size_t n = len < kAnswerTextSize ? len + 1 : kAnswerTextSize;
  std::memcpy(receive_->data() + piping::kTextOffset, text_.data(), n);
}

// Number of text bytes that really arrived, used as the upper bound for the text writes. A message
// that ends at or before the text offset gives 0 instead of wrapping around.
std::size_t PipeServer::textLimit(std::size_t received) const {
  const std::size_t end = received < receive_->size() ? received : receive_->size();
  return end > piping::kTextOffset ? end - piping::kTextOffset : 0;
}

}  // namespace plugin
