#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // The item that blinks (what was selected when the blink started).
  std::optional<model::Slot> blinkSlot() const {
    return blink_ ? std::optional(blink_->slot) : std::nullopt;
  }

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

  // The blink of one item leaves its lights as they were before it started: their levels are
  // read when it starts (QUERY ACTUAL LEVEL of each device; a group's devices as the table has
  // them) and set again when it ends, however it ends (Blink Off, another selection, the item
  // panel hidden, the tool closed). A level that did not come back is not known: that light is
  // left as the blink left it.
  struct LightLevel {
    uint8_t address = 0;
    std::optional<uint8_t> level;
  };
  struct Blink {
    model::Slot slot;
    std::vector<LightLevel> before;
  };
  void StartBlink();
  // Ends the blink; its lights go back to their levels now, or as soon as the line is free.
  void StopBlink();
  // The selection moved off the blinking item, or its panel is hidden.
  bool BlinkLeft() const;
  void OnSelectionShown();
  // The tool closes: the blink ends and its lights go back before the tool leaves the line.
  tool::Task<void> LeaveBlink();
  tool::Task<void> ReadLevels(model::Slot slot);
  tool::Task<void> RestoreLevels();
  // The devices of the item: the device itself, or the devices the table has in the group.
  std::vector<uint8_t> LightsOf(model::Slot slot) const;

  tool::core::Session& s_;
  bool blinking_ = false;  // the caption of Button26 reads "Blink Off"
  int blinkTicks_ = 0;
  std::optional<Blink> blink_;      // while blinking
  std::optional<Blink> toRestore_;  // ended, its levels not yet set again
};

}  // namespace tool::operations
