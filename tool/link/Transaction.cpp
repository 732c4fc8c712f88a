#include "tool/link/Transaction.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "common/pipe/PipeMessage.h"

namespace tool {

namespace {

constexpr std::string_view kCancelledText = "Communication operations cancelled. Please wait";
constexpr std::string_view kLostText = "ETS connection lost. Re-Connecting";

// Offsets of the DaliFrame request and answer.
constexpr std::size_t kHeaderHigh = 6;
constexpr std::size_t kHeaderLow = 7;
constexpr std::size_t kMark1 = 8;
constexpr std::size_t kMark2 = 9;
constexpr std::size_t kCode = 10;
constexpr std::size_t kData1 = 11;
constexpr std::size_t kData2 = 12;
constexpr uint16_t kFrameLength = 7;

// Whether an answer carries a word from the gateway. The gateway always writes its status into
// D1 (0xFF answered or acknowledged, 0x00 no backward frame, 0xFD framing error, 0xFC rejected);
// a window that comes back with the request's C, D1 and D2 was never touched by it: the live
// connection could not reach it and left the bytes as they were. A request whose D1 is itself a
// status value can not be told from an answer, so it never counts as untouched.
bool Untouched(const GatewayFrame& request, const GatewayFrame& answer) {
  constexpr uint8_t kStatuses[] = {gateway::kAnswered, 0x00, gateway::kCollision, 0xFC};
  for (uint8_t status : kStatuses)
    if (request.D1 == status) return false;
  return answer.C == request.C && answer.D1 == request.D1 && answer.D2 == request.D2;
}

}  // namespace

std::string TraceLine(const GatewayFrame& f) {
  // D unsigned, C as a number, then D1 and D2; no blank between D's value and "-> C: ".
  std::array<char, 64> buf{};
  std::snprintf(buf.data(), buf.size(), "-> D: %u-> C: %d D1: %u D2: %u",
                static_cast<unsigned>(static_cast<uint32_t>(f.D)), static_cast<int>(f.C),
                static_cast<unsigned>(f.D1), static_cast<unsigned>(f.D2));
  return std::string(buf.data());
}

Transaction::Transaction(platform::ClientChannel& channel, platform::Clock& clock, ToolView& view,
                         ToolCommands& commands)
    : channel_(channel), clock_(clock), view_(view), commands_(commands) {}

std::array<uint8_t, piping::kShortSize> DaliFrameRequest(const GatewayFrame& frame) {
  std::array<uint8_t, piping::kShortSize> msg{};
  msg[piping::kTypeOffset] = static_cast<uint8_t>(piping::PipeMessageType::DaliFrame);
  piping::PutLe16(msg.data(), piping::kCountOffset, kFrameLength);
  msg[kHeaderHigh] = 0;  // the high byte of the header value never travels
  msg[kHeaderLow] = static_cast<uint8_t>(frame.D & 0xFF);
  msg[kMark1] = piping::kFrameMark1;
  msg[kMark2] = piping::kFrameMark2;
  msg[kCode] = frame.C;
  msg[kData1] = frame.D1;
  msg[kData2] = frame.D2;
  return msg;
}

GatewayFrame DaliFrameAnswer(const uint8_t* msg) {
  return GatewayFrame{msg[kHeaderHigh] * 256 + msg[kHeaderLow], msg[kCode], msg[kData1],
                      msg[kData2]};
}

bool NoAnswerRead(const uint8_t* msg) {
  return piping::IsLinkFailedWindow(msg + piping::kFrameOffset);
}

bool Transaction::ExchangeFrame(GatewayFrame& frame) {
  const int64_t sent = clock_.nowMs();

  std::array<uint8_t, piping::kShortSize> msg = DaliFrameRequest(frame);
  // A failed write is not looked at: the read that follows decides.
  (void)channel_.write(msg.data(), msg.size());
  ++exchanges_;

  // The answer comes into the same layout; bytes it does not reach keep the request's values.
  const GatewayFrame request = frame;
  lastSilent_ = true;
  if (channel_.read(msg.data(), msg.size()) >= 0) {
    // The window the host leaves after a failed read carries no word from the gateway.
    const bool unread = NoAnswerRead(msg.data());
    frame = DaliFrameAnswer(msg.data());
    lastSilent_ = unread || Untouched(request, frame);
    const int64_t answered = clock_.nowMs();
    if (std::abs(answered - sent) < kMinRoundTripMs) {
      view_.log(kLostText);
      if (!commands_.reconnect()) GatewayLost = true;
      return false;
    }
  }
  view_.processEvents();
  StepProgress();
  return true;
}

bool Transaction::SendFrame(GatewayFrame& frame, bool restore) {
  // The loss was told once; nothing more goes out until the tool is online again.
  if (GatewayLost) return false;
  const GatewayFrame saved = frame;
  bool ok = false;
  bool silent = true;
  for (int i = 0; i < kAttempts; ++i) {
    if (FlagCancel != 0) {
      view_.log(kCancelledText);
      return false;
    }
    if (i > 0) clock_.sleepMs(i * kRetryStepMs);
    ok = ExchangeFrame(frame);
    silent = silent && lastSilent_;
    const bool answered = ok && DeviceAnswered(frame);
    if (!answered && restore) frame = saved;
    if (answered) return true;
    // The reconnection after a too-fast answer did not bring the gateway back.
    if (GatewayLost) return false;
    if (i == kAttempts - 1 || !restore) {
      if (silent) GatewayLost = true;
      return ok;
    }
  }
  return ok;
}

void Transaction::CancelOperation() {
  FlagCancel = 1;
  view_.showCancelOperation(false);
}

void Transaction::Timer5Tick() {
  if (FlagCancel == 0) return;
  if (cancelTicks_ == kCancelLapseTicks) {
    FlagCancel = 0;
    cancelTicks_ = 0;
  } else {
    ++cancelTicks_;
  }
}

void Transaction::traceRequest(const GatewayFrame& frame) {
  if (FrameTrace) view_.log(TraceLine(frame));
}

void Transaction::StepProgress() {
  progressVisible_ = true;
  if (progressPosition_ == kProgressMax) progressPosition_ = 0;
  // The bar's range ends at 100, as the control would clamp it.
  progressPosition_ = std::min(progressPosition_ + kProgressStep, kProgressMax);
  progressHold_ = 2;
  view_.showProgress(progressVisible_, progressPosition_);
}

void Transaction::Timer4Tick() {
  if (progressHold_ == 1 && progressVisible_) {
    progressHold_ = 0;
    progressVisible_ = false;
    view_.showProgress(progressVisible_, progressPosition_);
  } else if (progressHold_ > 0) {
    --progressHold_;
  }
}

void Transaction::ResetProgress() {
  progressPosition_ = 0;
  progressHold_ = 0;
  setProgressVisible(false);
}

void Transaction::setProgressVisible(bool visible) {
  progressVisible_ = visible;
  view_.showProgress(progressVisible_, progressPosition_);
}

}  // namespace tool
