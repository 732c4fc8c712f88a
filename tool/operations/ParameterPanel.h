#pragma once

#include <array>
#include <memory>
#include <string>

#include "tool/core/Session.h"
#include "tool/link/Task.h"
#include "tool/operations/DeviceParameters.h"

namespace tool::operations {

// The device parameter panel `Dimmer`: opened for one device by a double click in the tree or by
// "Device DALI Parameters", it reads the status byte and six parameters, shows them in the Status
// box and the grid StringGrid1, and sends one new value at a time with the slider and "Send
// Command". "Close" leads back to the main panel and the log. The reading and "Send Command" are
// sequences on the session's runner.
class ParameterPanel : public std::enable_shared_from_this<ParameterPanel> {
 public:
  explicit ParameterPanel(tool::core::Session& session);

  // Wires the handlers to the session's events; they hold the unit for the session's life.
  void Wire();

  void TreeView1DblClick();
  void ButtonDALIParamsClick() { TreeView1DblClick(); }
  void CerrarClick();
  // A click on a cell of StringGrid1: rows 1..7 select a parameter.
  void StringGrid1Click(int row);
  void TrackBar1Change();
  void Button16Click();  // "Send Command"

  // The seven queries into Readings, then the Status box and column 1 of the grid.
  tool::Task<void> ReadDeviceParameters(model::Slot slot);

  DeviceReadings Readings;  // the last answers, of whichever device answered them
  int selectedRow() const { return selectedRow_; }

 private:
  // The panel of the device in `slot`, opened with what it reads now.
  tool::Task<void> Open(model::Slot slot);
  // "Send Command" to the device in `slot`.
  tool::Task<void> SendCommand(model::Slot slot);
  void ShowValue(int row, uint8_t value);

  tool::core::Session& s_;
  // The grid's selected row: row 1 until the user picks another.
  int selectedRow_ = 1;
  // Column 1 of the grid, rows 1..7, as shown.
  std::array<uint8_t, kParameterRows + 1> shown_{};
};

}  // namespace tool::operations
