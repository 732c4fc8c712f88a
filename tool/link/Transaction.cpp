#include "tool/link/Transaction.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "common/pipe/PipeMessage.h"

namespace tool {

namespace {

// Offsets of the DaliFrame request and answer.
constexpr std::size_t kHeaderHigh = 6;
constexpr std::size_t kHeaderLow = 7;
constexpr std::size_t kMark1 = 8;
constexpr std::size_t kMark2 = 9;
constexpr std::size_t kCode = 10;
constexpr std::size_t kData1 = 11;
constexpr std::size_t kData2 = 12;
constexpr uint16_t kFrameLength = 7;

}  // namespace

std::string TraceLine(const GatewayFrame& f) {
  // D unsigned, C as a number, then D1 and D2; no blank between D's value and "-> C: ".
  std::array<char, 64> buf{};
  std::snprintf(buf.data(), buf.size(), "-> D: %u-> C: %d D1: %u D2: %u",
                static_cast<unsigned>(static_cast<uint32_t>(f.D)), static_cast<int>(f.C),
                static_cast<unsigned>(f.D1), static_cast<unsigned>(f.D2));
  return std::string(buf.data());
}

Transaction::Transaction(ToolView& view) : view_(view) {}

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
