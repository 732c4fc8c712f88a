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

bool PipeClient::Send(const uint8_t* buf, std::size_t size, bool expectAnswer) {
  // While an answer is awaited nothing that has arrived is stale: it is taken as it comes.
  if (!awaiting_) {
    std::size_t ignored = 0;
    if (Take(scratch_.data(), 0, &ignored) == Took::Failed) return false;
  }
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
