#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tool/core/Session.h"
#include "tool/link/Task.h"
#include "tool/operations/DirectCommands.h"

namespace tool::operations {

// The one-shot commands of the window: the Localize box ("On", "Off", "Blink On" with its Timer5
// tick), the "Check Configuration" buttons and the scene recall list of the parameter panel, and
// the "Test Installation" broadcasts with the dimming slider. None of them changes the table.
//
// Each command is one sequence on the session's runner, entered with its preconditions
// (Session::Enter): while another sequence holds the line its control does nothing.
class DirectCommandHandlers : public std::enable_shared_from_this<DirectCommandHandlers> {
 public:
  explicit DirectCommandHandlers(tool::core::Session& session);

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
  // "On" / "Off" of the Localize box: the one frame to the selected device or group.
  void Localize(bool on);
  tool::Task<void> LocalizeFrame(bool on);
  // One command to the device the panel shows, then its line "Node " + n + logText.
  tool::Task<void> DeviceCommand(dali::Request command, model::Slot slot, std::string logText);
  // A broadcast of "Test Installation": its line, then the frame, one attempt.
  void Broadcast(tool::core::Control button, dali::Request request, std::string_view logLine);
  tool::Task<void> BroadcastFrame(dali::Request request, std::string logLine);
  // The dimming slider's level, sent until the level sent is the slider's: a position reached
  // while a frame is out goes out when that frame has returned, so the gear end at the level the
  // slider shows.
  tool::Task<void> Dim();
  void SetBlinking(bool on);

  tool::core::Session& s_;
  bool blinking_ = false;  // the caption of Button26 reads "Blink Off"
  int blinkTicks_ = 0;
};

}  // namespace tool::operations
