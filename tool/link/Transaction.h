#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/pipe/PipeMessage.h"
#include "tool/link/DaliCommands.h"
#include "tool/link/ToolView.h"

namespace tool {

// The four fields of one gateway exchange. Callers fill all four before each call; the exchange
// writes the answer into the same fields.
struct GatewayFrame {
  int32_t D = gateway::kHeaderValue;  // header value; only its low byte travels
  uint8_t C = 0;                      // gateway command code
  uint8_t D1 = 0;                     // request: DALI address byte; answer: 0xFF = device answered
  uint8_t D2 = 0;                     // request: opcode or data; answer: the device's byte
};

// A frame with the header value of Edit2.
constexpr GatewayFrame MakeFrame(uint8_t c, uint8_t d1, uint8_t d2,
                                 int32_t d = gateway::kHeaderValue) {
  return GatewayFrame{d, c, d1, d2};
}

// Answer rule of every caller: D1 = 0xFF means the device answered and D2 holds its byte.
constexpr bool DeviceAnswered(const GatewayFrame& f) {
  return f.D1 == gateway::kAnswered;
}

// The trace line of a request: "-> D: 255-> C: 170 D1: 7 D2: 0".
std::string TraceLine(const GatewayFrame& f);

// The 30-byte DaliFrame message of a request: type 0, length 7, the header value's low byte
// (its high byte never travels), the marks 0xFF 0xFE, C, D1, D2, zeros.
std::array<uint8_t, piping::kShortSize> DaliFrameRequest(const GatewayFrame& f);
// The fields of an answer in the same layout: D from bytes 6 and 7, C, D1, D2 from 10, 11, 12.
GatewayFrame DaliFrameAnswer(const uint8_t* msg);
// The window the host leaves after a read of it that failed: no answer was read.
bool NoAnswerRead(const uint8_t* msg);

// The state of the gateway transaction on which every DALI action rests, with its rules: the
// cancel flag with its lapse (Timer5), the progress bar with its auto-hide (Timer4), the frame
// trace, the frames put on the line and the lost gateway. The tool's sequence runner
// (tool/core/SequenceRunner.h) makes the exchanges (attempts, pauses, the 150 ms rule) and keeps
// this state up to date; the operations read it.
class Transaction {
 public:
  // A read that came back faster than this without the gateway's answer: the ETS link is lost.
  static constexpr int64_t kMinRoundTripMs = 150;
  static constexpr int kAttempts = 3;
  static constexpr int64_t kRetryStepMs = 50;  // a pause of i x 50 ms before attempt i
  static constexpr int kProgressStep = 5;
  static constexpr int kProgressMax = 100;
  static constexpr int kCancelLapseTicks = 3;  // the tick that finds the count here clears it

  explicit Transaction(ToolView& view);

  // Round trips made so far (every attempt counts: each puts one frame on the line).
  uint64_t Exchanges() const { return exchanges_; }
  // One more frame on the line.
  void countExchange() { ++exchanges_; }

  // The gateway is lost: three exchanges in a row got no answer read (the host's read failed, the
  // channel failed), or the reconnection after a lost ETS link left the tool offline. From then on
  // the transaction refuses without a word until the session is online again and clears it; the
  // running operation ends at its next test.
  bool GatewayLost = false;

  // Cancel flag (1 = cancel requested). Long operations clear it when they start and test it in
  // their loops; the transaction refuses to send while it is set.
  uint8_t FlagCancel = 0;
  // "Cancel Operation": sets the flag and hides the button.
  void CancelOperation();
  // Timer5 (2000 ms): a cancel lapses on the fourth tick that finds it set.
  void Timer5Tick();
  int cancelTicks() const { return cancelTicks_; }

  // Frame trace switch, off; no control turns it on.
  bool FrameTrace = false;
  // Right before a frame goes out: logs the trace line of the request when FrameTrace is on,
  // nothing otherwise.
  void traceRequest(const GatewayFrame& frame);

  // Progress bar (ProgressBar1, 0..100): the state lives here and is shown through the view.
  void StepProgress();
  // Timer4 (500 ms): hides the bar 0.5 to 1 s after the last exchange.
  void Timer4Tick();
  int ProgressHold() const { return progressHold_; }
  bool progressVisible() const { return progressVisible_; }
  int progressPosition() const { return progressPosition_; }
  // Shows or hides the bar outside an exchange (O.K. shows it, connect hides it).
  void setProgressVisible(bool visible);
  // Sets the bar to 0 and hides it (the end of a search or a detection); the next exchange
  // starts it again from 0.
  void ResetProgress();

 private:
  ToolView& view_;
  uint64_t exchanges_ = 0;
  int cancelTicks_ = 0;
  int progressHold_ = 0;
  bool progressVisible_ = false;
  int progressPosition_ = 0;
};

}  // namespace tool
