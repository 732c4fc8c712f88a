#include "tool/link/PipeClient.h"

#include <algorithm>
#include <cstring>

#include "common/pipe/PipeMessage.h"

namespace tool {

PipeClient::PipeClient(platform::ClientChannel& channel, platform::Clock& clock)
    : channel_(channel), clock_(clock), scratch_(piping::kBulkSize) {}

namespace {

bool IsKeepAlive(const std::vector<uint8_t>& m, ssize_t n) {
  return n > 0 &&
         m[piping::kTypeOffset] == static_cast<uint8_t>(piping::PipeMessageType::KeepAlive);
}

}  // namespace

bool PipeClient::write(const uint8_t* buf, std::size_t size) {
  if (owed_ > 0) settleOwed();
  staleDropped_ += channel_.discardPending();
  lastType_ = size > 0 ? buf[piping::kTypeOffset] : 0xFF;
  return channel_.write(buf, size);
}

void PipeClient::settleOwed() {
  // An owed answer that has come is taken off one by one, so the count stays true; a KeepAlive
  // says the plugin went idle, so every earlier request has had its answer.
  while (owed_ > 0 && channel_.waitReadable(0)) {
    const ssize_t n = channel_.read(scratch_.data(), scratch_.size());
    if (n < 0 || IsKeepAlive(scratch_, n)) {
      owed_ = 0;
      break;
    }
    --owed_;
    ++staleDropped_;
  }
}

bool PipeClient::awaitMessage() {
  // A gateway frame and a connect wait on the gateway (with the gateway gone, for many seconds):
  // those waits end when a cancel comes while they last. A cancel already pending when the
  // request went out does not end it: the transaction refuses frames itself, and a connect the
  // user asked for after a cancel is awaited.
  const bool onGateway = lastType_ == static_cast<uint8_t>(piping::PipeMessageType::DaliFrame) ||
                         lastType_ == static_cast<uint8_t>(piping::PipeMessageType::ConnectDevice);
  const bool cancelledBefore = waiting_.giveUp && waiting_.giveUp();
  while (!channel_.waitReadable(waiting_.pump ? kPumpSliceMs : -1)) {
    if (waiting_.pump) waiting_.pump();
    if (onGateway && !cancelledBefore && waiting_.giveUp && waiting_.giveUp()) {
      ++owed_;
      return false;
    }
  }
  return true;
}

ssize_t PipeClient::read(uint8_t* buf, std::size_t cap) {
  readingInHandler_ = true;
  const ssize_t n = readWaiting(buf, cap);
  readingInHandler_ = false;
  return n;
}

ssize_t PipeClient::readWaiting(uint8_t* buf, std::size_t cap) {
  const int64_t start = clock_.nowMs();
  const std::size_t want = std::min(cap, scratch_.size());
  for (;;) {
    if (!awaitMessage()) return -1;
    ssize_t n = channel_.read(scratch_.data(), want);
    if (n < 0) return -1;
    if (owed_ > 0 && !IsKeepAlive(scratch_, n)) {
      // The late answer of a request given up on.
      --owed_;
      ++staleDropped_;
      continue;
    }
    // A channel reports at most what it was asked for; one that reports more has still filled
    // no more than that, and no more may be copied.
    if (static_cast<std::size_t>(n) > want) n = static_cast<ssize_t>(want);
    if (!IsKeepAlive(scratch_, n)) {
      if (n > 0) std::memcpy(buf, scratch_.data(), static_cast<std::size_t>(n));
      return n;
    }
    ++staleDropped_;
    owed_ = 0;
    if (clock_.nowMs() - start >= kAnswerLapseMs) return -1;
  }
}

// ---- without waiting ---------------------------------------------------------------------------

bool PipeClient::Send(const uint8_t* buf, std::size_t size, bool expectAnswer) {
  // While an answer is awaited nothing that has arrived is stale: it is taken as it comes.
  if (!awaiting_) {
    std::size_t ignored = 0;
    if (Take(scratch_.data(), 0, &ignored) == Took::Failed) return false;
  }
  lastType_ = size > 0 ? buf[piping::kTypeOffset] : 0xFF;
  if (!channel_.write(buf, size)) return false;
  if (expectAnswer) {
    awaiting_ = true;
    sentAtMs_ = clock_.nowMs();
  }
  return true;
}

PipeClient::Took PipeClient::Take(uint8_t* buf, std::size_t cap, std::size_t* size) {
  for (;;) {
    if (failed_) {
      awaiting_ = false;
      return Took::Failed;
    }
    const ssize_t n = channel_.tryRead(scratch_.data(), scratch_.size());
    if (n == 0) return Took::Nothing;
    if (n < 0) {
      failed_ = true;
      continue;
    }
    if (IsKeepAlive(scratch_, n)) {
      // The plugin has been idle for a second: every request before has had its answer.
      ++staleDropped_;
      owed_ = 0;
      if (awaiting_ && clock_.nowMs() - sentAtMs_ >= kAnswerLapseMs) {
        awaiting_ = false;
        return Took::Lapsed;
      }
      continue;
    }
    if (owed_ > 0 || !awaiting_) {
      // The late answer of a request given up on, or a message nobody asked for.
      if (owed_ > 0) --owed_;
      ++staleDropped_;
      continue;
    }
    awaiting_ = false;
    // A channel reports at most what it was asked for; one that reports more has still filled
    // no more than the scratch buffer, and no more may be copied.
    const std::size_t got = std::min(static_cast<std::size_t>(n), scratch_.size());
    const std::size_t copied = std::min(got, cap);
    if (copied > 0) std::memcpy(buf, scratch_.data(), copied);
    *size = copied;
    return Took::Answer;
  }
}

void PipeClient::Abandon() {
  if (!awaiting_) return;
  awaiting_ = false;
  ++owed_;
}

}  // namespace tool
