#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "tool/core/Session.h"
#include "tool/link/Task.h"
#include "tool/operations/DirectCommands.h"
#include "tool/operations/FrameSender.h"

namespace tool::operations {

// The one-shot commands of the window: the Localize box ("On", "Off", "Blink On" with its Timer5
// tick), the "Check Configuration" buttons and the scene recall list of the parameter panel, and
// the "Test Installation" broadcasts with the dimming slider. None of them changes the table.
class DirectCommandHandlers : public std::enable_shared_from_this<DirectCommandHandlers> {
 public:
  DirectCommandHandlers(tool::core::Session& session, std::shared_ptr<SequenceGuard> sequence);

  // Wires the handlers to the session's events; they hold the unit for the session's life.
  void Wire();

  void Button5Click();   // "On"
  void Button6Click();   // "Off"
  void Button26Click();  // "Blink On" / "Blink Off"
  void BlinkTick();      // Timer5
  void CheckButtonClick(const CheckButton& button);
  void ComboBox1Change();
  void Button20Click();  // "Broadcast Maximum Level"
  void Button21Click();  // "Broasdcast Off"
  void TrackBar2Change();

  bool blinking() const { return blinking_; }

 private:
  // The device the "Check Configuration" buttons and the scene list act on: online (else
  // "Please connect first to bus") and still in the project (else its panels close).
  std::optional<model::Slot> Target();
  // "On" / "Off" of the Localize box: the one frame to the selected device or group, as a
  // sequence on the runner (entered only while no other holds the line).
  void Localize(bool on);
  tool::Task<void> LocalizeFrame(bool on);
  void Broadcast(const dali::Request& request, std::string_view logLine, bool& guard);
  void SetBlinking(bool on);

  tool::core::Session& s_;
  std::shared_ptr<SequenceGuard> sequence_;
  FrameSender sender_;
  // Re-entry guards: a click or slider move handled between two exchanges of the same control's
  // action returns at once.
  bool guardBroadcastOn_ = false;
  bool guardBroadcastOff_ = false;
  bool guardDim_ = false;
  bool blinking_ = false;  // the caption of Button26 reads "Blink Off"
  int blinkTicks_ = 0;
};

}  // namespace tool::operations
