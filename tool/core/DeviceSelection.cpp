#include "tool/core/DeviceSelection.h"

#include <string>

namespace tool::core {

std::optional<tool::model::Slot> SelectedDevice(Session& session) {
  const tool::model::Slot slot = session.model().SelectedSlot;
  if (!slot.isDevice()) return std::nullopt;
  if (session.model().record(slot).Address >= tool::model::kDeviceSlots) return std::nullopt;
  return slot;
}

void CloseDevicePanels(Session& session) {
  Form& form = session.form();
  if (!form.controlVisible(ctl::DeviceParametersPanel) && !form.controlVisible(ctl::EmergencyPanel))
    return;
  form.setVisible(ctl::EmergencyPanel, false);
  form.setVisible(ctl::DeviceParametersPanel, false);
  form.setVisible(ctl::TreePanel, true);
  form.setVisible(ctl::Log, true);
}

void LogNode(Session& session, tool::model::Slot slot, std::string_view text) {
  std::string line = "Node " + std::to_string(slot.index());
  line += text;
  session.Log(line);
}

}  // namespace tool::core
