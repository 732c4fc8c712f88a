#pragma once

#include <memory>
#include <optional>

#include "tool/core/Session.h"
#include "tool/link/Task.h"
#include "tool/operations/Emergency.h"

namespace tool::operations {

// The emergency panel `Emergencia`, reached from the parameter panel of a device whose
// DeviceType is 1: it reads eleven values of the unit, shows eight in StringGrid2, and starts or
// stops the unit's tests. "Close" leads back to the parameter panel. The reading and each test
// command are sequences on the session's runner.
class EmergencyPanel : public std::enable_shared_from_this<EmergencyPanel> {
 public:
  explicit EmergencyPanel(tool::core::Session& session);

  // Wires the handlers to the session's events; they hold the unit for the session's life.
  void Wire();

  void BotonEmergenciaClick();  // "Emergency Parameters"
  void Button22Click();         // "Start Function Test"
  void Button24Click();         // "Start Duration Test"
  void Button23Click();         // "Stop Test"
  void Button25Click();         // "Close"

  EmergencyReadings Readings;  // the last answers, of whichever unit answered them

 private:
  // The panel of the unit in `slot`, opened with what it reads now.
  tool::Task<void> Open(model::Slot slot);
  // Sends the test command and says on the panel that it went (button: its caption). The unit
  // is the selected device, online (else "Please connect first to bus") and still in the
  // project (else the panel closes and nothing is sent).
  void Test(const dali::DeviceCommand& test, std::string_view button);
  tool::Task<void> TestCommand(model::Slot slot, const dali::DeviceCommand& test,
                               std::string_view button);

  tool::core::Session& s_;
};

}  // namespace tool::operations
