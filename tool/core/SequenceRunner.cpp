#include "tool/core/SequenceRunner.h"

#include <algorithm>
#include <array>
#include <utility>

#include "tool/core/Session.h"

namespace tool::core {

namespace {

constexpr std::string_view kRefusedText = "Communication operations cancelled. Please wait";
constexpr std::string_view kLostText = "ETS connection lost. Re-Connecting";

}  // namespace

SequenceRunner::SequenceRunner(Session& session, tool::PipeClient& pipe, platform::Clock& clock)
    : session_(session), pipe_(pipe), clock_(clock) {}

SequenceRunner::~SequenceRunner() {
  // A sequence still waiting is torn down with everything it awaited; nothing resumes it.
  waiter_ = {};
  root_.reset();
}

// ---- the one sequence -------------------------------------------------------------------------

bool SequenceRunner::Start(Task<void> sequence, std::string_view name,
                           std::optional<Control> usable) {
  if (busy() || !sequence.valid()) return false;
  root_ = std::move(sequence);
  name_ = name;
  usable_ = usable;
  if (busyListener_) busyListener_(true, usable_);
  begin();
  scheduleChanged();
  return true;
}

bool SequenceRunner::StartWhenIdle(Task<void> sequence, std::string_view name) {
  if (!busy()) return Start(std::move(sequence), name);
  if (next_.valid() || !sequence.valid()) return false;
  next_ = std::move(sequence);
  nextName_ = name;
  return true;
}

void SequenceRunner::begin() {
  // A new operation starts with a clean count of the link's failures.
  linkFailures_ = 0;
  stepping_ = true;
  root_.start();
  stepping_ = false;
  if (root_.done()) finished();
}

void SequenceRunner::resume(std::coroutine_handle<> h) {
  wait_ = Wait::None;
  waiter_ = {};
  abandonAtMs_.reset();
  stepping_ = true;
  h.resume();
  stepping_ = false;
  if (root_.valid() && root_.done()) finished();
}

void SequenceRunner::finished() {
  Task<void> ended = std::move(root_);
  wait_ = Wait::None;
  waiter_ = {};
  abandonAtMs_.reset();
  if (next_.valid()) {
    // The line goes straight to the sequence that waited for it: busy all along.
    root_ = std::move(next_);
    name_ = std::move(nextName_);
    usable_.reset();
    if (busyListener_) busyListener_(true, usable_);
    begin();
    ended.rethrowIfFailed();
    return;
  }
  name_.clear();
  usable_.reset();
  if (busyListener_) busyListener_(false, {});
  // An exception that escaped the sequence comes out here, the runner idle again.
  ended.rethrowIfFailed();
}

void SequenceRunner::scheduleChanged() {
  if (scheduleListener_) scheduleListener_();
}

// ---- what a sequence awaits -------------------------------------------------------------------

Task<Exchanged> SequenceRunner::Exchange(std::span<const uint8_t> request,
                                         std::span<uint8_t> answer) {
  co_return co_await AnswerAwaiter{*this, request, answer};
}

Task<void> SequenceRunner::Pause(int64_t ms) {
  co_await TimeAwaiter{*this, ms};
}

bool SequenceRunner::AnswerAwaiter::await_suspend(std::coroutine_handle<> h) {
  SequenceRunner& r = runner_;
  r.result_ = Exchanged{};
  if (!r.pipe_.Send(request_.data(), request_.size(), true)) {
    // The request did not go out: no answer will come, and nothing is waited for.
    r.result_.got = Exchanged::Got::Failed;
    return false;
  }
  r.wait_ = Wait::Answer;
  r.waiter_ = h;
  r.answer_ = answer_;
  return true;
}

void SequenceRunner::TimeAwaiter::await_suspend(std::coroutine_handle<> h) {
  runner_.wait_ = Wait::Pause;
  runner_.waiter_ = h;
  runner_.dueMs_ = runner_.clock_.nowMs() + ms_;
}

bool SequenceRunner::Post(std::span<const uint8_t> message) {
  return pipe_.Send(message.data(), message.size(), false);
}

void SequenceRunner::CancelRequested() {
  if (wait_ == Wait::Answer && !abandonAtMs_) {
    abandonAtMs_ = clock_.nowMs() + kCancelGraceMs;
    scheduleChanged();
  }
}

// ---- driving ----------------------------------------------------------------------------------

std::optional<int64_t> SequenceRunner::NextDeadline() const {
  if (wait_ == Wait::Pause) return dueMs_;
  if (wait_ == Wait::Answer && abandonAtMs_) return *abandonAtMs_;
  return std::nullopt;
}

void SequenceRunner::Advance() {
  if (stepping_) {
    // The sequence is in its own step (a question on the screen): nothing is awaited, so all
    // that has arrived is stale.
    std::size_t ignored = 0;
    if (wait_ == Wait::None) (void)pipe_.Take(nullptr, 0, &ignored);
    return;
  }
  for (;;) {
    if (wait_ == Wait::Answer) {
      std::size_t size = 0;
      const tool::PipeClient::Took took = pipe_.Take(answer_.data(), answer_.size(), &size);
      if (took == tool::PipeClient::Took::Nothing) {
        if (!abandonAtMs_ || clock_.nowMs() < *abandonAtMs_) break;
        pipe_.Abandon();
        result_.got = Exchanged::Got::Abandoned;
      } else {
        result_.got = took == tool::PipeClient::Took::Answer ? Exchanged::Got::Answer
                                                             : Exchanged::Got::Failed;
        result_.size = size;
      }
      result_.roundTripMs = clock_.nowMs() - pipe_.sentAtMs();
      resume(waiter_);
      continue;
    }
    if (wait_ == Wait::Pause) {
      if (clock_.nowMs() < dueMs_) break;
      resume(waiter_);
      continue;
    }
    // Idle, or a sequence that waits for nothing of ours: what arrives is stale.
    std::size_t ignored = 0;
    if (!pipe_.awaiting()) (void)pipe_.Take(nullptr, 0, &ignored);
    break;
  }
  scheduleChanged();
}

// ---- the gateway transaction ------------------------------------------------------------------

Task<FrameReply> SequenceRunner::SendFrame(GatewayFrame frame, bool restore) {
  tool::Transaction& t = session_.transaction();
  // The loss was told once; nothing more goes out until the tool is online again.
  if (t.GatewayLost) co_return FrameReply{FrameReply::End::GatewayLost, frame};
  const GatewayFrame saved = frame;
  FrameReply reply{FrameReply::End::NoAnswer, frame, frame.D1};
  uint8_t status = frame.D1;
  bool sent = false;
  for (int i = 0; i < tool::Transaction::kAttempts; ++i) {
    // A cancel pending before the attempt, or one that came during its pause, refuses it.
    if (i > 0 && t.FlagCancel == 0) co_await Pause(i * tool::Transaction::kRetryStepMs);
    if (t.FlagCancel != 0) {
      session_.Log(kRefusedText);
      reply = {FrameReply::End::Cancelled, frame};
      break;
    }
    const std::array<uint8_t, piping::kShortSize> request = tool::DaliFrameRequest(frame);
    // The answer comes into the same layout; bytes it does not reach keep the request's values.
    std::array<uint8_t, piping::kShortSize> answer = request;
    t.countExchange();
    sent = true;
    const Exchanged x = co_await Exchange(request, answer);
    if (x.got == Exchanged::Got::Abandoned) {
      reply = {FrameReply::End::Cancelled, frame};
      break;
    }
    bool ok = true;
    bool lost = false;
    if (x.got == Exchanged::Got::Failed || tool::NoAnswerRead(answer.data())) {
      // No answer was read: the fields stay as they were sent.
      ++linkFailures_;
      if (x.answered() && x.roundTripMs < tool::Transaction::kMinRoundTripMs) {
        // Back at once without the gateway's answer: the ETS link is lost.
        session_.Log(kLostText);
        ok = false;
        const bool online = co_await session_.Reconnect();
        lost = !online;
      } else {
        t.StepProgress();
      }
    } else {
      frame = tool::DaliFrameAnswer(answer.data());
      status = frame.D1;
      linkFailures_ = 0;
      t.StepProgress();
    }
    if (lost || linkFailures_ >= kLinkFailuresLost) {
      t.GatewayLost = true;
      reply = {FrameReply::End::GatewayLost, restore ? saved : frame};
      break;
    }
    const bool answered = ok && tool::DeviceAnswered(frame);
    if (!answered && restore) frame = saved;
    if (answered) {
      reply = {FrameReply::End::Answered, frame};
      break;
    }
    if (i == tool::Transaction::kAttempts - 1 || !restore) {
      reply = {FrameReply::End::NoAnswer, frame};
      break;
    }
  }
  // A frame that went out and stayed unanswered says nothing of what its gear holds now; a frame
  // refused before it went out changes nothing.
  if (sent && reply.end != FrameReply::End::Answered) session_.known().forgetAddressed(saved.D1);
  if (reply.end == FrameReply::End::GatewayLost) session_.EndOnLostGateway();
  reply.status = status;
  co_return reply;
}

}  // namespace tool::core
