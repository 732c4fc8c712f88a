#pragma once

// The one runner of every sequence that talks to the plugin: the long operations and the panel
// sequences (each a Task, Task.h), the connect, the KNX LED, the project load and save.
//
// Who may act is decided here and only here: while a sequence runs the runner is busy, the window
// shows it (every control that could put something on the line is disabled; only "Cancel
// Operation", the log and "Clear log" act), and a second sequence is not started. The sequence
// awaits what the runner gives it, and the runner resumes it from the window's event loop:
//
//   co_await runner.Exchange(request, answer)  one message on the channel and its answer; the
//                                              window's event loop runs meanwhile
//   co_await runner.Pause(ms)                  time on the clock (a retry's pause, a poll's wait)
//   co_await runner.SendFrame(frame, restore)  one gateway transaction (below)
//   runner.Post(message)                       a message that has no answer
//
// The transaction (SendFrame) is the gateway's exchange of the four fields with everything that
// goes with it: the refusal while a cancel is pending ("Communication operations cancelled.
// Please wait"), up to three attempts with 50 and 100 ms pauses and the request put back after a
// failed one (restore), the progress bar, the frame trace count, what the known gear forget, and
// the link to the gateway: the window the host leaves after a read that failed ("no answer read")
// within 150 ms is the lost ETS connection ("ETS connection lost. Re-Connecting", then the
// reconnection); three exchanges in a row without an answer read, or a reconnection that does not
// bring the tool back online, is the lost gateway (one line, offline, nothing more goes out until
// the next connect). Any answer that was read, however fast, is the gateway's answer.
//
// Driving it: the window watches readableHandle() (a socket notifier) and arms a single-shot
// timer to NextDeadline(); both call Advance(). Tests on a FakeClock call Advance() after each
// poll of the plugin and at each deadline. Advance() never waits.

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock/Clock.h"
#include "tool/core/ControlIds.h"
#include "tool/link/DaliCommands.h"
#include "tool/link/Link.h"
#include "tool/link/PipeClient.h"
#include "tool/link/Task.h"
#include "tool/link/Transaction.h"

namespace tool::core {

class Session;

// How one gateway transaction ended, as the sequence that sent it sees it.
struct FrameReply {
  enum class End : uint8_t {
    Answered,     // the gateway's status says answered (D1 = 0xFF): D2 holds the device's byte
    NoAnswer,     // the attempts ended without it; the fields hold what came back (or the request)
    Cancelled,    // "Cancel Operation": refused before it went out, or its wait given up
    GatewayLost,  // the link to the gateway is gone; the session has said so and is offline
  };
  End end = End::NoAnswer;
  GatewayFrame frame;  // the four fields as the transaction leaves them
  // The gateway's status (D1) of the last attempt whose answer was read, also when the restore
  // flag put the request back into the fields; the request's D1 when no answer was read.
  uint8_t status = 0;

  bool answered() const { return end == End::Answered; }
  // The operation is to end here (a cancel or a lost gateway).
  bool stopped() const { return end == End::Cancelled || end == End::GatewayLost; }
  // Several gear answered and their backward frames differed (on every attempt made): the
  // address is held by more than one gear, which the answer rule alone reads as silence.
  bool collided() const { return end == End::NoAnswer && status == gateway::kCollision; }
  // The device's byte of an answered query.
  uint8_t value() const { return frame.D2; }
  // Whether the fields say yes in the request's answer kind (a device answered, the gateway
  // searches by itself, its search has ended).
  bool affirmed(const dali::Request& request) const { return request.Affirmed(frame.D1, frame.D2); }
};

using tool::Exchanged;
using tool::Task;

class SequenceRunner final : public tool::Link {
 public:
  // After "Cancel Operation" the exchange in flight may still end; its answer is given up once
  // this much time has passed (a gateway gone silent takes many seconds per frame).
  static constexpr int64_t kCancelGraceMs = 1000;
  // Exchanges in a row without an answer read before the gateway counts as lost: as many as a
  // frame has attempts, so a repeated frame ends at its last attempt.
  static constexpr int kLinkFailuresLost = tool::Transaction::kAttempts;

  SequenceRunner(Session& session, tool::PipeClient& pipe, platform::Clock& clock);
  SequenceRunner(const SequenceRunner&) = delete;
  SequenceRunner& operator=(const SequenceRunner&) = delete;
  ~SequenceRunner();

  // ---- the one sequence ---------------------------------------------------------------------
  // A sequence holds the line (from its start to its end, its questions included), or waits for
  // it.
  bool busy() const { return root_.valid() || next_.valid(); }
  // The name it was started with.
  std::string_view running() const { return name_; }
  // Starts the sequence and runs it to its first wait. False, and nothing done, while another
  // runs. `usable`: a control of its own that stays usable while it runs (the dimming slider
  // while its level goes out).
  bool Start(Task<void> sequence, std::string_view name = {},
             std::optional<Control> usable = std::nullopt);
  // A sequence whose time has come while another holds the line (a timer's: the connect) starts
  // as soon as the line is free; the runner stays busy until it has ended too. One waits at most:
  // false, and nothing done, when one already waits.
  bool StartWhenIdle(Task<void> sequence, std::string_view name = {});
  // Told whenever the runner becomes busy or idle (the window shows it).
  using BusyListener = std::function<void(bool busy, std::optional<Control> usable)>;
  void setBusyListener(BusyListener listener) { busyListener_ = std::move(listener); }

  // ---- what a sequence awaits (tool::Link) ----------------------------------------------------
  Task<Exchanged> Exchange(std::span<const uint8_t> request, std::span<uint8_t> answer) override;
  Task<void> Pause(int64_t ms) override;
  bool Post(std::span<const uint8_t> message) override;
  // One gateway transaction (see above). `frame` carries C, D1, D2 and D as the caller set them.
  Task<FrameReply> SendFrame(GatewayFrame frame, bool restore);

  // "Cancel Operation": FlagCancel is set (the transaction's); an exchange in flight may end
  // within kCancelGraceMs, then its wait is given up.
  void CancelRequested();

  // ---- driving ----------------------------------------------------------------------------------
  // Takes what has arrived on the channel, ends the pauses that are due, and resumes the sequence
  // as far as it goes without waiting. Inside a sequence's own step (a question on the screen)
  // it only takes the stale messages off the channel.
  void Advance();
  // When Advance() is due next without anything arriving (a pause, the end of a cancel's grace).
  std::optional<int64_t> NextDeadline() const;
  // Told whenever NextDeadline() may have changed.
  void setScheduleListener(std::function<void()> listener) {
    scheduleListener_ = std::move(listener);
  }
  int readableHandle() const { return pipe_.readableHandle(); }
  bool channelFailed() const { return pipe_.failed(); }

  // The waits themselves, which the tasks above await.
  class AnswerAwaiter {
   public:
    AnswerAwaiter(SequenceRunner& runner, std::span<const uint8_t> request,
                  std::span<uint8_t> answer)
        : runner_(runner), request_(request), answer_(answer) {}
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> h);
    Exchanged await_resume() const { return runner_.result_; }

   private:
    SequenceRunner& runner_;
    std::span<const uint8_t> request_;
    std::span<uint8_t> answer_;
  };
  class TimeAwaiter {
   public:
    TimeAwaiter(SequenceRunner& runner, int64_t ms) : runner_(runner), ms_(ms) {}
    bool await_ready() const noexcept { return ms_ <= 0; }
    void await_suspend(std::coroutine_handle<> h);
    void await_resume() const noexcept {}

   private:
    SequenceRunner& runner_;
    int64_t ms_;
  };

 private:
  enum class Wait : uint8_t { None, Answer, Pause };

  // Runs the waiting sequence on from where it waits.
  void resume(std::coroutine_handle<> h);
  // The outermost sequence has ended: idle again, or on with the one that waited.
  void finished();
  // Runs the outermost sequence to its first wait.
  void begin();
  void scheduleChanged();

  Session& session_;
  tool::PipeClient& pipe_;
  platform::Clock& clock_;
  Task<void> root_;
  std::string name_;
  Task<void> next_;  // starts when root_ ends
  std::string nextName_;
  std::optional<Control> usable_;
  BusyListener busyListener_;
  std::function<void()> scheduleListener_;
  bool stepping_ = false;  // the sequence is running its own step (not waiting)

  // What the sequence waits for.
  Wait wait_ = Wait::None;
  std::coroutine_handle<> waiter_;
  int64_t dueMs_ = 0;                   // the pause's end
  std::optional<int64_t> abandonAtMs_;  // a cancel came while an answer was awaited
  std::span<uint8_t> answer_;           // where the awaited answer goes
  Exchanged result_;
  int linkFailures_ = 0;  // exchanges in a row without an answer read
};

}  // namespace tool::core
