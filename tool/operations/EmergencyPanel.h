#pragma once

#include <memory>
#include <optional>

#include "tool/core/Session.h"
#include "tool/operations/Emergency.h"
#include "tool/operations/FrameSender.h"

namespace tool::operations {

// The emergency panel `Emergencia`, reached from the parameter panel of a device whose
// DeviceType is 1: it reads eleven values of the unit, shows eight in StringGrid2, and starts or
// stops the unit's tests. "Close" leads back to the parameter panel.
class EmergencyPanel : public std::enable_shared_from_this<EmergencyPanel> {
 public:
  EmergencyPanel(tool::core::Session& session, std::shared_ptr<SequenceGuard> sequence);

  // Wires the handlers to the session's events; they hold the unit for the session's life.
  void Wire();

  void BotonEmergenciaClick();  // "Emergency Parameters"
  void Button22Click();         // "Start Function Test"
  void Button24Click();         // "Start Duration Test"
  void Button23Click();         // "Stop Test"
  void Button25Click();         // "Close"

  EmergencyReadings Readings;  // the last answers, of whichever unit answered them

 private:
  // Sends the test command and says on the panel that it went (button: its caption).
  void Test(const dali::DeviceCommand& test, std::string_view button);
  // The unit a button acts on: online (else "Please connect first to bus") and the selected
  // device still in the project (else the panel closes); nullopt sends nothing.
  std::optional<model::Slot> Target();

  tool::core::Session& s_;
  std::shared_ptr<SequenceGuard> sequence_;
  FrameSender sender_;
};

}  // namespace tool::operations
